/*
 * Shows the console's trace in a table and saves it to files. A new entry reaches the window
 * through the trace's listener, which queues one entryAdded() on the window's own thread; the
 * model then compares the trace's entries with its rows and reports the difference as row changes,
 * and the table shows those rows through a filter on the kind. The detail pane and the clipboard
 * both take the selected entry as readable() writes it. A hidden window does not follow the trace;
 * showEvent() catches up. Both ways of saving go by the model's rows, so they write what the last
 * refresh brought.
 */
#include "TraceWindow.h"

#include "Trace.h"
#include "TraceScenario.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <unordered_set>

namespace {

// Columns is the count, not a column: it sizes the header titles and ends the range in
// dataChanged. The titles in headerData() follow this order.
enum Column { Time, Kind, What, Outcome, Duration, Columns };

// "0.4", "12.5", "10004": a tenth of a millisecond where it tells something.
QString milliseconds(std::chrono::microseconds duration)
{
    // 400 us gives "0.4", 3000 us gives "3.0" and so "3", and 10004000 us is past the limit and
    // gives "10004". Just below the limit, 99960 us rounds to "100.0" and is cut to "100".
    const double ms = static_cast<double>(duration.count()) / 1000.0;
    if (ms >= 100)
        return QString::number(std::llround(ms));
    QString text = QString::number(ms, 'f', 1);
    if (text.endsWith(".0"))
        text.chop(2);
    return text;
}

QString localTime(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    // Zone offsets are whole seconds, so the milliseconds can come from the time since the epoch.
    // They are padded to three digits: 7 ms reads ".007".
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    return QString("%1.%2").arg(text).arg(millis, 3, 10, QChar('0'));
}

// An XML document indented, one element a line; text that is no XML
// document, or not a whole one, as it is.
QString indentedXml(const QString& text)
{
    // Each token read is written straight back, and the writer adds the line breaks. A document
    // that breaks off early ends in a reader error too, so the half-written result is dropped and
    // the caller gets the text unchanged.
    QXmlStreamReader reader(text);
    QString indented;
    QXmlStreamWriter writer(&indented);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    while (!reader.atEnd()) {
        reader.readNext();
        // Blanks between elements give way to the writer's own; a document
        // without a declaration gets none.
        const bool undeclared = reader.isStartDocument() && reader.documentVersion().isEmpty();
        if (!reader.isWhitespace() && !undeclared && !reader.hasError())
            writer.writeCurrentToken(reader);
    }
    return reader.hasError() ? text : indented.trimmed();
}

// The detail with each XML document in it indented: a job's request and
// reply are two documents, a blank line apart.
QString readableDetail(const std::string& detail)
{
    // Splitting and joining use the same separator, so parts that do not start with '<' come back
    // exactly as they were.
    QStringList parts = QString::fromStdString(detail).split("\n\n");
    for (QString& part : parts)
        if (part.trimmed().startsWith('<'))
            part = indentedXml(part.trimmed());
    return parts.join("\n\n");
}

// The whole entry as a person reads it, for the detail pane and the clipboard.
QString readable(const TraceEntry& entry)
{
    // All four values go in with one arg() call: a "%1" inside an entry's own text is then not
    // taken for a placeholder.
    QString text = QString("%1  %2  %3\n%4\n")
                       .arg(localTime(entry.time), kindName(entry.kind), QString::fromStdString(entry.what),
                            entry.ended ? QString::fromStdString(entry.outcome) : QString("under way"));
    for (const auto& [name, value] : entry.fields)
        text += QString::fromStdString(name) + ": " + QString::fromStdString(value) + "\n";
    if (!entry.detail.empty())
        text += "\n" + readableDetail(entry.detail);
    return text;
}

} // namespace

TraceTableModel::TraceTableModel(Trace& trace, QObject* parent) : QAbstractTableModel(parent), trace_(trace) {}

// Merges the trace's entries into the rows by serial. With rows 1 2 3 4 and a trace of 3 5 4 6,
// rows 1 and 2 are removed, 3 stays, 5 is inserted before 4, and 6 is appended. Where the
// difference does not fit this pattern, showAfresh() replaces everything, at the cost of the
// selection.
void TraceTableModel::refresh()
{
    std::vector<std::shared_ptr<const TraceEntry>> now = trace_.entries();
    // The trace drops its oldest entries, puts new ones in the order they
    // began (near its end) and fills in the end of a call in place: rows are
    // removed, inserted and changed as such, so the selection stays on its
    // entry.
    std::unordered_set<std::uint64_t> kept;
    for (const auto& entry : now)
        kept.insert(entry->serial);
    std::size_t dropped = 0;
    // Only a leading run counts as dropped; the first row still in the trace ends it.
    while (dropped < entries_.size() && !kept.contains(entries_[dropped]->serial))
        ++dropped;
    // Moved past every row shown: nothing to keep.
    if (dropped > 0 && dropped == entries_.size())
        return showAfresh(std::move(now));
    if (dropped > 0) {
        // Qt takes the last row as included, hence the minus one. The begin call has to come
        // before the vector changes and the end call after it, or the views and the filter lose
        // track of their rows.
        beginRemoveRows({}, 0, static_cast<int>(dropped) - 1);
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(dropped));
        endRemoveRows();
    }
    std::size_t row = 0;
    std::size_t at = 0;
    for (; at < now.size() && row < entries_.size(); ++at, ++row) {
        const int place = static_cast<int>(row);
        if (entries_[row]->serial == now[at]->serial) {
            // This compares pointers, not contents: the same serial with another object means the
            // trace has replaced the entry, as when a call ends.
            if (entries_[row] != now[at]) {
                entries_[row] = now[at];
                emit dataChanged(index(place, 0), index(place, Columns - 1));
            }
            continue;
        }
        // The new entry goes before this row if the row's own entry still follows later in the
        // trace. If it does not, the row has gone from the middle, and without this check all
        // remaining entries would be inserted ahead of it. The search runs just on a mismatch.
        if (!std::any_of(now.begin() + static_cast<std::ptrdiff_t>(at), now.end(),
                         [&](const auto& e) { return e->serial == entries_[row]->serial; }))
            return showAfresh(std::move(now));
        beginInsertRows({}, place, place);
        // The row shown here moves down by one, and the loop's step moves along with it, so the
        // next round compares the same row with the next entry.
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(row), now[at]);
        endInsertRows();
    }
    // Rows the trace no longer has past the first ones: not its order any more.
    if (row < entries_.size())
        return showAfresh(std::move(now));
    // What is left of the trace is newer than every row and goes in as one block. Starting from an
    // empty table, this is the whole trace.
    if (at < now.size()) {
        const int first = static_cast<int>(entries_.size());
        beginInsertRows({}, first, first + static_cast<int>(now.size() - at) - 1);
        entries_.insert(entries_.end(), now.begin() + static_cast<std::ptrdiff_t>(at), now.end());
        endInsertRows();
    }
}

// The reset makes the views forget their selection and current row; the window answers the
// filter's modelReset by emptying the detail pane.
void TraceTableModel::showAfresh(std::vector<std::shared_ptr<const TraceEntry>> entries)
{
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

// The entry belongs to the model and may go with the next refresh(), so callers use the pointer at
// once and do not store it. Rows out of range, such as the -1 of an invalid index, give null.
const TraceEntry* TraceTableModel::entryAt(int row) const
{
    return row >= 0 && row < rowCount() ? entries_[static_cast<std::size_t>(row)].get() : nullptr;
}

int TraceTableModel::rowCount(const QModelIndex& parent) const
{
    // A table has no rows below a cell, so a valid parent has none; the same holds for the
    // columns.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int TraceTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns; }

QVariant TraceTableModel::data(const QModelIndex& index, int role) const
{
    const TraceEntry* entry = entryAt(index.row());
    // The tool tip repeats the cell's text, which helps where the column is too narrow for it. The
    // filter matches on the display text too, so the Kind column has to show the same names as the
    // window's list.
    if (!entry || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    switch (index.column()) {
    case Time: return localTime(entry->time);
    case Kind: return kindName(entry->kind);
    case What: return QString::fromStdString(entry->what);
    // A call under way shows an ellipsis here and an empty duration, since neither value is final
    // before it has ended.
    case Outcome: return entry->ended ? QString::fromStdString(entry->outcome) : QString("…");
    case Duration: return entry->ended ? milliseconds(entry->duration) : QString();
    }
    return {};
}

QVariant TraceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const titles[Columns] = {"Time", "Kind", "What", "Outcome", "ms"};
    return titles[section];
}

// Builds the widgets, then the connections, and sets the listener last, when everything a refresh
// touches exists. Qt::Window keeps it a window of its own even with a parent.
TraceWindow::TraceWindow(Trace& trace, QWidget* parent)
    : QWidget(parent, Qt::Window), trace_(trace), model_(trace, this)
{
    setObjectName("TraceWindow");
    setWindowTitle("Orvane trace");
    resize(900, 560);

    kind_ = new QComboBox;
    kind_->setObjectName("traceKind");
    // The item's data is what the filter uses, and an empty string stands for no filter.
    kind_->addItem("All kinds", QString());
    for (const auto kind : {TraceEntry::Kind::Job, TraceEntry::Kind::Player, TraceEntry::Kind::Camera,
                            TraceEntry::Kind::Stream, TraceEntry::Kind::Event})
        kind_->addItem(kindName(kind), QString(kindName(kind)));
    auto* kindLabel = new QLabel("Show:");
    kindLabel->setBuddy(kind_);
    auto* copy = new QPushButton("Copy entry");
    copy->setObjectName("traceCopy");
    auto* saveButton = new QPushButton("Save trace...");
    saveButton->setObjectName("traceSave");
    auto* scenarioButton = new QPushButton("Save as scenario…");
    scenarioButton->setObjectName("traceSaveScenario");

    filtered_ = new QSortFilterProxyModel(this);
    filtered_->setSourceModel(&model_);
    filtered_->setFilterKeyColumn(Kind);
    table_ = new QTableView;
    table_->setObjectName("traceTable");
    table_->setModel(filtered_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(What, QHeaderView::Stretch);
    detail_ = new QPlainTextEdit;
    detail_->setObjectName("traceDetail");
    detail_->setReadOnly(true);
    detail_->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* bar = bar_ = new QHBoxLayout;
    bar->addWidget(kindLabel);
    bar->addWidget(kind_);
    bar->addStretch();
    bar->addWidget(copy);
    bar->addWidget(scenarioButton);
    // Save has to stay the last item in the bar, because addTool() inserts just before the last
    // one.
    bar->addWidget(saveButton);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(table_);
    splitter->addWidget(detail_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter);

    connect(kind_, &QComboBox::currentIndexChanged, this, [this] {
        const QString kind = kind_->currentData().toString();
        // The anchors make the whole name match, so a kind whose name is part of another's does
        // not bring in both. An empty pattern lets all rows through.
        filtered_->setFilterRegularExpression(kind.isEmpty() ? QString() : "^" + kind + "$");
    });
    // The selection model comes into being with setModel(), so this connection has to follow it.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showSelected(); });
    // A reset clears the selection without a word: the detail would go on
    // showing an entry that is no longer in the table.
    connect(filtered_, &QAbstractItemModel::modelReset, this, [this] { showSelected(); });
    connect(copy, &QPushButton::clicked, this, [this] { copySelected(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(scenarioButton, &QPushButton::clicked, this, [this] { saveScenario(); });
    auto* copyKeys = new QShortcut(QKeySequence::Copy, table_);
    connect(copyKeys, &QShortcut::activated, this, [this] { copySelected(); });
    auto* close = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(close, &QShortcut::activated, this, [this] { toggle(); });

    // Entries come from any thread; the table catches up on this one, at
    // most once for all that arrived meanwhile.
    trace_.setListener([this] {
        // The thread that finds the flag clear queues the call, and the others leave it at that:
        // fifty entries arriving before this thread is free cost one refresh.
        if (!refreshPending_.exchange(true))
            QMetaObject::invokeMethod(this, [this] { entryAdded(); }, Qt::QueuedConnection);
    });
}

// The listener holds a pointer to this window, so it is taken off the trace before the members go.
// A call still queued for the window is discarded by Qt.
TraceWindow::~TraceWindow() { trace_.setListener({}); }

void TraceWindow::addTool(QWidget* tool)
{
    bar_->insertWidget(bar_->count() - 1, tool);
}

void TraceWindow::toggle()
{
    // A window hidden behind others still counts as visible, so it is closed rather than brought
    // forward.
    if (isVisible()) {
        close();
        return;
    }
    show();
    raise();
    activateWindow();
}

void TraceWindow::showEvent(QShowEvent* event)
{
    // Entries that came while the window was hidden were skipped by entryAdded() and are fetched
    // here. The table opens at the newest ones.
    model_.refresh();
    table_->scrollToBottom();
    QWidget::showEvent(event);
}

void TraceWindow::entryAdded()
{
    // Cleared before the refresh, so an entry arriving during it queues another call, and before
    // the visibility check, so a hidden window does not block later notices.
    refreshPending_ = false;
    if (!isVisible())
        return;
    // Taken before the refresh and afterwards just tested for null, as the entry itself may be
    // gone by then. With an entry selected the table keeps its place; without one it follows the
    // newest rows.
    const TraceEntry* current = selected();
    model_.refresh();
    if (!current)
        table_->scrollToBottom();
}

const TraceEntry* TraceWindow::selected() const
{
    const QModelIndex index = table_->currentIndex();
    // The table counts filtered rows and the model counts all of them, so the index has to be
    // mapped back first.
    return index.isValid() ? model_.entryAt(filtered_->mapToSource(index).row()) : nullptr;
}

void TraceWindow::showSelected()
{
    const TraceEntry* entry = selected();
    detail_->setPlainText(entry ? readable(*entry) : QString());
}

void TraceWindow::copySelected() const
{
    // Without a selection the clipboard keeps what it had.
    if (const TraceEntry* entry = selected())
        QApplication::clipboard()->setText(readable(*entry));
}

bool TraceWindow::saveTo(const QString& file) const
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int row = 0; row < model_.rowCount(); ++row) {
        const std::string line = model_.entryAt(row)->toJson() + "\n";
        if (out.write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size()))
            return false;
    }
    // QFile buffers its writes, so an error such as a full disk may not show before the flush.
    return out.flush();
}

void TraceWindow::save()
{
    const QString file =
        QFileDialog::getSaveFileName(this, "Save trace", "orvane-trace.jsonl", "JSON lines (*.jsonl);;All files (*)");
    // An empty name means the dialog was cancelled, which is no error.
    if (!file.isEmpty() && !saveTo(file))
        QMessageBox::warning(this, "Orvane trace", "Cannot write " + file);
}

bool TraceWindow::saveScenarioTo(const QString& file) const
{
    // The text is finished before the file is opened, so an existing file is not emptied until
    // there is something to put in it.
    const std::string text =
        scenarioText(stepsOfTrace(model_.entries()), "Saved from the console's trace", "traced session");
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           out.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) && out.flush();
}

void TraceWindow::saveScenario()
{
    const QString file = QFileDialog::getSaveFileName(this, "Save as scenario", "orvane-scenario.yaml",
                                                      "Scenarios (*.yaml);;All files (*)");
    if (!file.isEmpty() && !saveScenarioTo(file))
        QMessageBox::warning(this, "Orvane trace", "Cannot write " + file);
}
