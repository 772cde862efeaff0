// The trace window's table following a trace that keeps few entries: the
// oldest rows go as the trace drops them, with the selection kept on its
// entry, and a window shown again after the trace moved past all it showed
// starts afresh. Rows stand in the order their calls began, a call's row from
// its start with its end filled in when it comes; the player's calls are
// named by what they do; the detail shows XML indented; durations in ms.
#include "PlayerControl.h"
#include "RecordingPlayer.h"
#include "Trace.h"
#include "TraceWindow.h"
#include "TracingPlayer.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Whats = std::vector<std::string>;
using namespace std::chrono_literals;

// Gives each test a trace that holds three entries and a window following it, so a fourth entry
// already pushes out the first. The helpers read the model for the rows, but the table and the
// detail pane for the selection, as a user would see them.
class TraceWindowRows : public ::testing::Test {
protected:
    // Adds the entries, each with a detail of its own, and lets the window catch up.
    void add(std::initializer_list<const char*> whats)
    {
        // The whole batch is added before events run, so a window that defers its update meets all
        // the changes at once, drops included.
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

    // Found by object name, so the window has to keep the names "traceTable" and "traceDetail"; a
    // missing child would be a null pointer dereferenced here.
    QTableView& table() { return *window.findChild<QTableView*>("traceTable"); }
    std::string detail() { return window.findChild<QPlainTextEdit*>("traceDetail")->toPlainText().toStdString(); }

    // Sets the current row by the entry's text. Without a match the selection stays as it was and
    // the assertion reports it; with duplicates the last match wins. A failed assertion leaves
    // this helper only, not the calling test.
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
        // Column 2 is the one that shows an entry's what, whichever column the current index is
        // in.
        return current.isValid() ? table().model()->index(current.row(), 2).data().toString().toStdString() : "";
    }

    // Declared before the window, so it is built first and destroyed last, and the window never
    // outlives the trace it was given.
    Trace trace{3};
    TraceWindow window{trace};
};

TEST_F(TraceWindowRows, AFullTraceDropsTheOldestRowsAndTheSelectionStaysOnItsEntry)
{
    window.toggle();
    add({"a", "b", "c"});
    ASSERT_EQ(rows(), (Whats{"a", "b", "c"}));
    select("b");
    // The spies start after the first fill, so they count only the signals caused by the entries
    // that follow.
    QSignalSpy removed(&window.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&window.model(), &QAbstractItemModel::modelReset);

    // A fourth entry in a trace of three drops "a", and "b" moves from row 1 to row 0. The
    // selection has to follow the entry, not the row number.
    add({"d"});
    EXPECT_EQ(rows(), (Whats{"b", "c", "d"}));
    EXPECT_EQ(removed.size(), 1) << "the dropped row is removed as such";
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(selected(), "b");
    EXPECT_NE(detail().find("detail of b"), std::string::npos) << detail();

    // Once the selected entry is dropped too, no row shows it, nor does the detail.
    add({"e", "f"});
    EXPECT_EQ(rows(), (Whats{"d", "e", "f"}));
    // Only that the selection has left "b" is required; whether another row becomes current is
    // left open.
    EXPECT_NE(selected(), "b");
    EXPECT_EQ(detail().find("detail of b"), std::string::npos) << detail();
}

TEST_F(TraceWindowRows, AWindowShownAgainAfterTheTraceMovedPastAllItShowedStartsAfresh)
{
    window.toggle();
    add({"a", "b", "c"});
    select("c");
    // The second toggle hides the window, so the next entries arrive while it is not shown.
    window.toggle();
    ASSERT_FALSE(window.isVisible());
    // Four entries in a trace of three: "a", "b" and "c" go, and so does "d", which the window
    // never showed. Nothing it had is left among "e", "f" and "g".
    add({"d", "e", "f", "g"});
    // Created just before the window is shown again, so the one reset counted below belongs to
    // that showing.
    QSignalSpy reset(&window.model(), &QAbstractItemModel::modelReset);

    window.toggle();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), (Whats{"e", "f", "g"}));
    EXPECT_EQ(reset.size(), 1) << "none of the rows it had is left to keep";
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(detail(), "") << "the detail of an entry no longer shown";

    // After the fresh start the window follows step by step again: "h" pushes out "e".
    add({"h"});
    EXPECT_EQ(rows(), (Whats{"f", "g", "h"}));
}

// Rows as the table shows them: what, outcome, ms.
std::vector<std::vector<std::string>> shown(TraceWindow& window)
{
    std::vector<std::vector<std::string>> rows;
    const QAbstractItemModel& model = window.model();
    for (int row = 0; row < model.rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int column : {2, 3, 4})
            cells.push_back(model.index(row, column).data().toString().toStdString());
        rows.push_back(cells);
    }
    return rows;
}

TEST(TraceWindowOrder, RowsStandInTheOrderTheirCallsBeganAndACallsEndIsFilledIn)
{
    Trace trace;
    TraceWindow window(trace);
    window.toggle();
    // One base time for all entries, so their order depends only on the offsets given, not on how
    // fast the test runs.
    const auto t0 = std::chrono::system_clock::now();
    const auto entry = [&](const char* what, std::chrono::milliseconds at) {
        TraceEntry e;
        e.what = what;
        e.time = t0 + at;
        return e;
    };
    // A call that runs long (an add waiting on its camera) and what happens
    // meanwhile: a camera call told at its end, which began before it.
    const std::uint64_t add = trace.begin(entry("Add camera 127.0.0.1:8080", 10ms));
    // Added after the long call was begun but stamped 5 ms against its 10 ms, so its row has to be
    // inserted above a row that already exists.
    TraceEntry earlier = entry("GetSystemDateAndTime", 5ms);
    earlier.outcome = "ok";
    earlier.duration = 2400us;
    trace.add(earlier);
    TraceEntry during = entry("GetProfiles", 20ms);
    during.outcome = "ok";
    during.duration = 12049us;
    trace.add(during);
    QCoreApplication::processEvents();
    // The order is by start time: 5, 10, 20 ms. The call still running shows an ellipsis as its
    // outcome and no duration; 2400 µs reads 2.4 and 12049 µs reads 12.
    EXPECT_EQ(shown(window), (std::vector<std::vector<std::string>>{{"GetSystemDateAndTime", "ok", "2.4"},
                                                                     {"Add camera 127.0.0.1:8080", "…", ""},
                                                                     {"GetProfiles", "ok", "12"}}));

    QTableView& table = *window.findChild<QTableView*>("traceTable");
    // Row 1 is the call still running, so the selection is on the very row that is about to
    // change.
    table.setCurrentIndex(table.model()->index(1, 0));
    QSignalSpy reset(&window.model(), &QAbstractItemModel::modelReset);
    TraceEntry ended = entry("Add camera 127.0.0.1:8080", 10ms);
    ended.outcome = "ok";
    ended.duration = 10004049us;
    // The number that begin returned ties this end to its row. The entry repeats the start's text
    // and time, so the row keeps its place, and 10004049 µs becomes 10004.
    trace.end(add, ended);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(window), (std::vector<std::vector<std::string>>{{"GetSystemDateAndTime", "ok", "2.4"},
                                                                     {"Add camera 127.0.0.1:8080", "ok", "10004"},
                                                                     {"GetProfiles", "ok", "12"}}));
    EXPECT_EQ(reset.size(), 0) << "the row is filled in, not the table rebuilt";
    EXPECT_EQ(table.currentIndex().row(), 1) << "the selection stays on its entry";
    // No detail was set on this entry, so the text found comes from what the pane itself shows of
    // the call. indexOf gives -1 when it is absent.
    EXPECT_NE(window.findChild<QPlainTextEdit*>("traceDetail")->toPlainText().indexOf("Add camera"), -1);
}

TEST(TraceWindowDurations, InMillisecondsWithAtMostOneDecimal)
{
    // The expected texts fit rounding to one decimal and leaving out a zero one: 49 µs is 0.049 ms
    // and gives 0, 99940 µs gives 99.9, while 99960 µs rounds up to 100.0 and gives 100.
    const std::pair<std::chrono::microseconds, const char*> cases[] = {
        {0us, "0"}, {49us, "0"}, {400us, "0.4"}, {3000us, "3"}, {12049us, "12"}, {99940us, "99.9"},
        {99960us, "100"}, {10004049us, "10004"},
    };
    Trace trace;
    TraceWindow window(trace);
    for (const auto& [duration, text] : cases) {
        TraceEntry entry;
        entry.duration = duration;
        trace.add(entry);
    }
    // Shown only after all entries were added, so the rows come from what the trace already holds.
    window.toggle();
    const QAbstractItemModel& model = window.model();
    // Asserted before the loop because each row number is also an index into the cases; rows must
    // stand in the order the entries were added.
    ASSERT_EQ(model.rowCount(), static_cast<int>(std::size(cases)));
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.index(row, 4).data().toString().toStdString(), cases[row].second)
            << cases[row].first.count() << " µs";
}

TEST(TraceWindowNames, PlayerCallsAreNamedByWhatTheyDoAndTheDetailKeepsTheCall)
{
    struct Case {
        const char* name;
        DispId id;
        InvokeKind kind;
        VariantList args;
        const char* what;
        const char* call; // in the detail, with the dispatch id
    };
    // The sign of the argument picks the wording: -3 pans left, +3 zooms in, and a positive value
    // is written with its plus. An id without a name falls back to its number in both texts.
    const Case cases[] = {
        {"decoding", dispid::Decoding, InvokeKind::Put, {true}, "Decoding on", "Decoding = true\ndispatch id 37, put"},
        {"pause", dispid::Playing, InvokeKind::Put, {false}, "Pause", "Playing = false\ndispatch id 3, put"},
        {"an option", dispid::Property24, InvokeKind::Put, {true}, "Option 24 on", "dispatch id 24, put"},
        {"pan", dispid::Pan, InvokeKind::Call, {std::int16_t{-3}}, "Pan left (-3)", "Pan(-3)\ndispatch id 43, call"},
        {"zoom", dispid::Zoom, InvokeKind::Call, {std::int16_t{3}}, "Zoom in (+3)", "dispatch id 45, call"},
        {"talk", dispid::Talk, InvokeKind::Call, {false}, "Talk off", "dispatch id 60, call"},
        {"an unknown id", 99, InvokeKind::Call, {}, "dispatch id 99", "dispatch id 99, call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        RecordingPlayer player;
        TracingPlayer traced(player, trace);
        // The call gets a copy of its own, so the constant table of cases stays untouched.
        VariantList args = c.args;
        // A call that throws, as one with an unknown id may, must still leave exactly one entry
        // that is marked as ended; the checks below hold for both outcomes.
        try {
            traced.invoke(c.id, c.kind, args);
        } catch (const std::exception&) {
        }
        const auto entries = trace.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]->what, c.what);
        EXPECT_NE(entries[0]->detail.find(c.call), std::string::npos) << entries[0]->detail;
        EXPECT_TRUE(entries[0]->ended);
    }
}

TEST(TraceWindowDetail, XmlIsIndentedAndOtherTextStaysAsItIs)
{
    Trace trace;
    TraceEntry job;
    job.what = "ExecParameter SetDOon";
    // Two documents separated by an empty line, the first with escaped markup inside an element.
    // Each is to be indented on its own, and the escaped markup stays one piece of text.
    job.detail = "<?xml version=\"1.0\"?><KovMSG Userid=\"Admin\"><MsgType>ExecParameter</MsgType>"
                 "<Parameter>&lt;KovMSG&gt;&lt;Command&gt;SetDOon&lt;/Command&gt;</Parameter></KovMSG>"
                 "\n\n<KovMSG msgtype=\"M\"><DigitalOutput>1</DigitalOutput></KovMSG>";
    trace.add(job);
    TraceEntry broken;
    broken.what = "refused";
    // Neither element is closed, so this cannot be parsed as XML and has to appear unchanged.
    broken.detail = "<KovMSG><MsgType>cut short";
    trace.add(broken);
    TraceWindow window(trace);
    window.toggle();
    QTableView& table = *window.findChild<QTableView*>("traceTable");
    // Making a row current is what fills the detail pane, so the text is read straight after.
    const auto detailOf = [&](int row) {
        table.setCurrentIndex(table.model()->index(row, 0));
        return window.findChild<QPlainTextEdit*>("traceDetail")->toPlainText().toStdString();
    };
    const std::string shownJob = detailOf(0);
    // The line breaks around each piece are part of the match: they prove that an element starts
    // its own line with two spaces of indent per level.
    for (const char* line : {"\n<KovMSG Userid=\"Admin\">\n  <MsgType>ExecParameter</MsgType>\n",
                             "\n  <Parameter>&lt;KovMSG&gt;&lt;Command&gt;SetDOon&lt;/Command&gt;</Parameter>\n",
                             "\n\n<KovMSG msgtype=\"M\">\n  <DigitalOutput>1</DigitalOutput>\n</KovMSG>"})
        EXPECT_NE(shownJob.find(line), std::string::npos) << line << " in\n" << shownJob;
    EXPECT_NE(detailOf(1).find("\n<KovMSG><MsgType>cut short"), std::string::npos) << "no whole document: as it came";
}

} // namespace
