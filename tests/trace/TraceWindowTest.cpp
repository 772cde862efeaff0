// The trace window's table following a trace that keeps few entries: the
// oldest rows go as the trace drops them, with the selection kept on its
// entry, and a window shown again after the trace moved past all it showed
// starts afresh.
#include "Trace.h"
#include "TraceWindow.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Whats = std::vector<std::string>;

class TraceWindowRows : public ::testing::Test {
protected:
    // Adds the entries, each with a detail of its own, and lets the window catch up.
    void add(std::initializer_list<const char*> whats)
    {
        for (const char* what : whats) {
            TraceEntry entry;
            entry.what = what;
            entry.detail = std::string("detail of ") + what;
            trace.add(std::move(entry));
        }
        QCoreApplication::processEvents();
    }

    Whats rows()
    {
        Whats whats;
        for (int row = 0; row < window.model().rowCount(); ++row)
            whats.push_back(window.model().entryAt(row)->what);
        return whats;
    }

    QTableView& table() { return *window.findChild<QTableView*>("traceTable"); }
    std::string detail() { return window.findChild<QPlainTextEdit*>("traceDetail")->toPlainText().toStdString(); }

    void select(const std::string& what)
    {
        for (int row = 0; row < window.model().rowCount(); ++row)
            if (window.model().entryAt(row)->what == what)
                table().setCurrentIndex(table().model()->index(row, 0));
        ASSERT_EQ(selected(), what);
    }

    // The entry of the table's current row; empty when there is none.
    std::string selected()
    {
        const QModelIndex current = table().currentIndex();
        return current.isValid() ? table().model()->index(current.row(), 2).data().toString().toStdString() : "";
    }

    Trace trace{3};
    TraceWindow window{trace};
};

TEST_F(TraceWindowRows, AFullTraceDropsTheOldestRowsAndTheSelectionStaysOnItsEntry)
{
    window.toggle();
    add({"a", "b", "c"});
    ASSERT_EQ(rows(), (Whats{"a", "b", "c"}));
    select("b");
    QSignalSpy removed(&window.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&window.model(), &QAbstractItemModel::modelReset);

    add({"d"});
    EXPECT_EQ(rows(), (Whats{"b", "c", "d"}));
    EXPECT_EQ(removed.size(), 1) << "the dropped row is removed as such";
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(selected(), "b");
    EXPECT_NE(detail().find("detail of b"), std::string::npos) << detail();

    // Once the selected entry is dropped too, no row shows it, nor does the detail.
    add({"e", "f"});
    EXPECT_EQ(rows(), (Whats{"d", "e", "f"}));
    EXPECT_NE(selected(), "b");
    EXPECT_EQ(detail().find("detail of b"), std::string::npos) << detail();
}

TEST_F(TraceWindowRows, AWindowShownAgainAfterTheTraceMovedPastAllItShowedStartsAfresh)
{
    window.toggle();
    add({"a", "b", "c"});
    select("c");
    window.toggle();
    ASSERT_FALSE(window.isVisible());
    add({"d", "e", "f", "g"});
    QSignalSpy reset(&window.model(), &QAbstractItemModel::modelReset);

    window.toggle();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), (Whats{"e", "f", "g"}));
    EXPECT_EQ(reset.size(), 1) << "none of the rows it had is left to keep";
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(detail(), "") << "the detail of an entry no longer shown";

    add({"h"});
    EXPECT_EQ(rows(), (Whats{"f", "g", "h"}));
}

} // namespace
