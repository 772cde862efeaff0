#pragma once
#include <QAbstractTableModel>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QPlainTextEdit;
class QSortFilterProxyModel;
class QTableView;
class Trace;
struct TraceEntry;

// The trace's entries as rows, in the order they began: time, kind, what,
// outcome, duration in ms (both empty while the call is under way).
class TraceTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TraceTableModel(Trace& trace, QObject* parent = nullptr);

    // Catches up with the entries the trace holds now.
    void refresh();
    const TraceEntry* entryAt(int row) const;
    const std::vector<std::shared_ptr<const TraceEntry>>& entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void showAfresh(std::vector<std::shared_ptr<const TraceEntry>> entries);

    Trace& trace_;
    std::vector<std::shared_ptr<const TraceEntry>> entries_;
};

// "Orvane trace": what the console sent and received, newest last. Filters
// by kind, shows the selected entry whole, copies it, and saves the whole
// trace as JSON lines. It follows the trace while it is shown.
class TraceWindow : public QWidget {
    Q_OBJECT
public:
    explicit TraceWindow(Trace& trace, QWidget* parent = nullptr);
    ~TraceWindow() override;

    // Shows the window, or closes it when shown.
    void toggle();
    // Writes every entry the window holds, whatever the filter, as one JSON
    // line each; false when the file cannot be written.
    bool saveTo(const QString& file) const;
    // Writes the steps of the console's actions among those entries as a
    // scenario for orvane-run; false when the file cannot be written.
    bool saveScenarioTo(const QString& file) const;

    TraceTableModel& model() { return model_; }
    // Puts a button of the window's owner in the window's bar, before Save.
    void addTool(QWidget* tool);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void entryAdded();
    void showSelected();
    void copySelected() const;
    void save();
    void saveScenario();
    const TraceEntry* selected() const;

    Trace& trace_;
    TraceTableModel model_;
    QSortFilterProxyModel* filtered_;
    QComboBox* kind_;
    QHBoxLayout* bar_;
    QTableView* table_;
    QPlainTextEdit* detail_;
    std::atomic<bool> refreshPending_{false};
};
