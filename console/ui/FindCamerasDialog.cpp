/*
 * Searches for cameras and copies the chosen one's host and port into two line edits given by the
 * caller. Each search makes a new discovery object and a notifier on its descriptor; answers
 * arrive through the event loop and become rows until a one-shot timer ends the search. The table
 * and found_ grow together, so a row number is also an index into found_.
 */
#include "FindCamerasDialog.h"

#include "Failure.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QVBoxLayout>

// The plan is kept as a member because "Search again" builds a new discovery from it.
FindCamerasDialog::FindCamerasDialog(DiscoveryPlan plan, Trace& trace, QLineEdit* ip, QLineEdit* port,
                                     QWidget* parent)
    : QDialog(parent),
      plan_(std::move(plan)),
      trace_(trace),
      ip_(ip),
      port_(port),
      list_(new QTableWidget(0, 4, this)),
      state_(new QLabel(this)),
      again_(new QPushButton("Search again", this)),
      use_(new QPushButton("Use", this))
{
    setObjectName("FindCameras");
    setWindowTitle("Find cameras");
    list_->setObjectName("lstCameras");
    list_->setAccessibleName("Cameras found");
    list_->setHorizontalHeaderLabels({"Name", "Location", "Hardware", "Address"});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    state_->setObjectName("lblFindState");
    again_->setObjectName("cmdSearchAgain");
    use_->setObjectName("cmdUseCamera");
    use_->setEnabled(false);
    auto* close = new QPushButton("Close", this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(state_, 1);
    buttons->addWidget(again_);
    buttons->addWidget(use_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(640, 280);

    waiting_.setSingleShot(true);
    connect(&waiting_, &QTimer::timeout, this, [this] { searchEnded(); });
    connect(again_, &QPushButton::clicked, this, [this] { search(); });
    connect(use_, &QPushButton::clicked, this, [this] { choose(list_->currentRow()); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Both tests are needed: a table can keep a current row after its selection was cleared.
    connect(list_, &QTableWidget::itemSelectionChanged, this,
            [this] { use_->setEnabled(list_->currentRow() >= 0 && !list_->selectedItems().isEmpty()); });
    // Activating a cell, by double click or Enter depending on the platform, chooses its row just
    // as the Use button does.
    connect(list_, &QTableWidget::cellActivated, this, [this](int row, int) { choose(row); });
}

FindCamerasDialog::~FindCamerasDialog() = default;

void FindCamerasDialog::search()
{
    // The notifier goes before the discovery whose descriptor it watches, so it never watches a
    // closed one. searchEnded() keeps the same order.
    answers_.reset();
    discovery_.reset();
    found_.clear();
    list_->setRowCount(0);
    use_->setEnabled(false);
    // Shown before the discovery is tried, so that the text of a failure below can be read in the
    // dialog.
    show();
    raise();
    try {
        discovery_ = std::make_unique<CameraDiscovery>(plan_, &trace_);
    } catch (const Failure& failure) {
        state_->setText(failure.what());
        return;
    }
    // Listening is set up before the probe is sent, so that answers are read as they come in.
    answers_ = std::make_unique<QSocketNotifier>(discovery_->descriptor(), QSocketNotifier::Read);
    connect(answers_.get(), &QSocketNotifier::activated, this, [this] { readAnswers(); });
    discovery_->probe();
    state_->setText("Searching…");
    // Starting a running timer restarts it, so a repeated search gets the full waiting time.
    waiting_.start(wait_);
}

void FindCamerasDialog::readAnswers()
{
    for (const FoundCamera& camera : discovery_->read())
        addRow(camera);
}

void FindCamerasDialog::addRow(const FoundCamera& camera)
{
    // Appended here and inserted as the last row below: the first camera is row 0 and found_[0].
    // Sorting the table would break this match, and choose() would then fill in the wrong camera.
    found_.push_back(camera);
    const int row = list_->rowCount();
    list_->insertRow(row);
    const std::string texts[] = {camera.name, camera.location, camera.hardware, camera.address};
    for (int column = 0; column < 4; ++column)
        list_->setItem(row, column, new QTableWidgetItem(QString::fromStdString(texts[column])));
    state_->setText(QString("Searching… %1 found").arg(found_.size()));
}

void FindCamerasDialog::searchEnded()
{
    // Takes the answers that arrived but were not yet read, before the descriptor goes; the
    // "Searching…" text this may set is replaced below.
    readAnswers();
    answers_.reset();
    discovery_.reset();
    // Converted to a double so that a wait of, say, 2500 ms reads as 2.5 s.
    const double seconds = std::chrono::duration<double>(wait_).count();
    if (found_.empty())
        state_->setText(QString("No camera answered within %1 s.").arg(seconds));
    else
        state_->setText(QString(found_.size() == 1 ? "1 camera found." : "%1 cameras found.").arg(found_.size()));
}

void FindCamerasDialog::choose(int row)
{
    // The current row is -1 when there is none. With three cameras found, rows 0 to 2 pass and 3
    // is ignored.
    if (row < 0 || row >= static_cast<int>(found_.size()))
        return;
    const FoundCamera& camera = found_[static_cast<std::size_t>(row)];
    // The fields take the separate host and port, not the address text shown in the list.
    ip_->setText(QString::fromStdString(camera.host));
    port_->setText(QString::number(camera.port));
    close();
}
