/*
 * Checks how MessageDocument builds, escapes, parses and walks KovMSG messages, without any other
 * process. Documents come from SetValue calls or from loaded(), and several tests read the text of
 * one document back through another to show that no character changes. A document also carries a
 * current row: AddNew and Update shift it while writing, MoveFirst and MoveNext while reading, and
 * GetValue answers from it. Failures are caught with failureOf(), which gives their text, so that
 * the tests can look for the name or place at fault.
 */
#include "Failure.h"
#include "FailureOf.h"
#include "MessageDocument.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Parses the text into a new document; a text that is not well formed throws out of here, so
// callers that expect failure wrap the call in failureOf().
MessageDocument loaded(const std::string& xml)
{
    MessageDocument doc;
    doc.LoadXml(xml);
    return doc;
}

TEST(MessageDocument, NamedValuesKeepTheirOrderAndReplaceInPlace)
{
    MessageDocument doc;
    doc.SetValue("MsgType", "ExecParameter", 0);
    doc.SetValue("Parameter", "one", 0);
    // Setting MsgType again changes the value where it stands and does not append it behind
    // Parameter.
    doc.SetValue("MsgType", "RunOnlineJob", 0);
    EXPECT_EQ(doc.GetMessageText(),
              "<KovMSG><MsgType>RunOnlineJob</MsgType><Parameter>one</Parameter></KovMSG>");
    EXPECT_EQ(doc.GetXml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doc.GetMessageText());
}

TEST(MessageDocument, ValuesAndAttributesSurviveARoundTripUnchanged)
{
    // Holds the five characters XML reserves, CR LF line ends and blanks at the end. A parser
    // turns a raw CR LF into LF, and line ends and tabs in attributes into blanks, so they survive
    // only if the writer escapes them.
    const std::string awkward = "a < b & \"c\" > 'd'\r\nline two\r\n  ";
    MessageDocument doc;
    doc.SetValue("Text", awkward, 0);
    doc.SetValue("Blank", " ", 0);
    doc.SetValue("Empty", "", 0);
    doc.SetValue("Name", "Tor \xE5\x8D\x97 gate", 0);
    doc.SetAttribute("KovMSG", "Errcontent", awkward + "\t", 0);

    // Runs both forms, with and without the XML declaration, since nested messages travel without
    // it.
    for (const std::string& text : {doc.GetXml(), doc.GetMessageText()}) {
        const MessageDocument back = loaded(text);
        EXPECT_EQ(back.GetValue("Text"), awkward);
        EXPECT_EQ(back.GetValue("Blank"), " ");
        EXPECT_EQ(back.GetValue("Empty"), "");
        EXPECT_EQ(back.GetValue("Name"), "Tor \xE5\x8D\x97 gate");
        EXPECT_EQ(back.GetAttribute("/KovMSG", "Errcontent"), awkward + "\t");
        // Writing what was read must give the same text again, which also covers order and
        // escaping.
        EXPECT_EQ(back.GetXml(), doc.GetXml());
    }
}

TEST(MessageDocument, ANestedMessageTravelsAsEscapedText)
{
    MessageDocument inner;
    inner.SetValue("NodeKey", "A3!B1!C1!D1", 0);
    MessageDocument outer;
    outer.SetValue("JobKovMsg", inner.GetMessageText(), 0);
    EXPECT_NE(outer.GetMessageText().find("&lt;KovMSG&gt;&lt;NodeKey&gt;A3!B1!C1!D1"), std::string::npos);
    // GetValue on the outer document undoes one level of escaping, and the text it gives is parsed
    // as a message of its own.
    EXPECT_EQ(loaded(loaded(outer.GetXml()).GetValue("JobKovMsg")).GetValue("NodeKey"), "A3!B1!C1!D1");
}

TEST(MessageDocument, CarriageReturnsInAReplyAreKept)
{
    // The carriage returns stand here raw, both in character data and in plain text. XML's line
    // end rule would drop them, so the loader has to keep them itself.
    const std::string reply = "<?xml version=\"1.0\"?>\r\n<KovMSG><Config><![CDATA[<presets>\r\n{0,0},Gate\r\n\r\n</presets>]]>"
                              "</Config><Plain>a\r\nb\rc</Plain></KovMSG>";
    const MessageDocument doc = loaded(reply);
    EXPECT_EQ(doc.GetValue("Config"), "<presets>\r\n{0,0},Gate\r\n\r\n</presets>");
    EXPECT_EQ(doc.GetValue("Plain"), "a\r\nb\rc");
    // A second pass through the writer shows that they are also kept on the way out.
    EXPECT_EQ(loaded(doc.GetXml()).GetValue("Plain"), "a\r\nb\rc");
}

TEST(MessageDocument, AValueSplitIntoPiecesReadsWhole)
{
    // A comment, a border between two CDATA sections and a processing instruction each split the
    // text into "Ga" and "te". Reading just the first piece would give "Ga".
    for (const std::string value : {"<V>Ga<!-- note -->te</V>", "<V><![CDATA[Ga]]><![CDATA[te]]></V>",
                                    "<V>Ga<?pi x?><![CDATA[te]]></V>"}) {
        const MessageDocument doc = loaded("<KovMSG>" + value + "</KovMSG>");
        EXPECT_EQ(doc.GetValue("V"), "Gate") << value;
        EXPECT_EQ(doc.ListValues().at(0).second, "Gate") << value;
    }
}

TEST(MessageDocument, AttributesReadEmptyWhenAbsentAndSetReplaces)
{
    MessageDocument doc;
    EXPECT_EQ(doc.GetAttribute("/KovMSG", "msgtype"), "");
    // Reading from an element that does not exist gives "" as well, while setting an attribute on
    // one fails, as the last check shows.
    EXPECT_EQ(doc.GetAttribute("/KovMSG/Nothing", "msgtype"), "");
    doc.SetAttribute("KovMSG", "Userid", "Admin", 0);
    doc.SetAttribute("KovMSG", "Locale", "ENG", 0);
    doc.SetAttribute("KovMSG", "Userid", "Other", 0);
    // Userid keeps its first place although it was set again after Locale.
    EXPECT_EQ(doc.GetMessageText(), "<KovMSG Userid=\"Other\" Locale=\"ENG\"></KovMSG>");
    EXPECT_NE(failureOf([&] { doc.SetAttribute("Missing", "a", "b", 0); }).find("Missing"), std::string::npos);
}

TEST(MessageDocument, ClearEmptiesTheDocument)
{
    MessageDocument doc = loaded("<KovMSG msgtype=\"S\"><A>1</A><T><Row><B>2</B></Row></T></KovMSG>");
    doc.Clear();
    // Clear leaves the root element, without its attributes, so the document can be filled again.
    EXPECT_EQ(doc.GetMessageText(), "<KovMSG></KovMSG>");
    EXPECT_EQ(doc.GetAttribute("/KovMSG", "msgtype"), "");
    EXPECT_EQ(doc.GetRecordCount("T"), 0);
}

TEST(MessageDocument, EmptyTextLoadsAsAnEmptyDocument)
{
    MessageDocument doc;
    doc.SetValue("A", "1", 0);
    // Empty text is no failure, but it leaves no root at all: GetXml gives "" and reading a value
    // throws, unlike after Clear.
    doc.SetXml("");
    EXPECT_EQ(doc.GetAttribute("/KovMSG", "msgtype"), "");
    EXPECT_EQ(doc.GetXml(), "");
    EXPECT_THROW(doc.GetValue("A"), Failure);
}

TEST(MessageDocument, RowsAddedOutsideATableFormTheRowsTable)
{
    MessageDocument doc;
    doc.SetValue("Before", "x", 0);
    for (const char* name : {"Gate", "Yard"}) {
        // The first AddNew outside a table opens Rows, and the second must go on in the same Rows.
        // Update ends the row, so After lands behind the table and not inside the last row.
        doc.AddNew();
        doc.SetValue("PresetName", name, 0);
        doc.Update();
    }
    doc.SetValue("After", "y", 0);
    EXPECT_EQ(doc.GetMessageText(),
              "<KovMSG><Before>x</Before><Rows><Row><PresetName>Gate</PresetName></Row>"
              "<Row><PresetName>Yard</PresetName></Row></Rows><After>y</After></KovMSG>");
    EXPECT_EQ(doc.GetRecordCount("Rows"), 2);

    MessageDocument back = loaded(doc.GetXml());
    // A loaded document starts on its first row without a call to MoveFirst.
    EXPECT_EQ(back.GetValue("PresetName"), "Gate");
    back.MoveNext();
    EXPECT_EQ(back.GetValue("PresetName"), "Yard");
    back.MoveFirst();
    EXPECT_EQ(back.GetValue("PresetName"), "Gate");
}

// The preset reply read as the preset list reads it.
class SelectedTable : public ::testing::Test {
protected:
    // Three rows for three cases: a complete one, one without a name, and one whose number is no
    // number. The line end and blanks between the first two must not count as a row.
    MessageDocument reply = loaded("<KovMSG msgtype=\"M\"><NLSLocale>ENG</NLSLocale><TblPresetConfig>"
                                   "<Row><PresetNo>3</PresetNo><PresetName>Gate</PresetName></Row>\n  "
                                   "<Row><PresetNo>21</PresetNo></Row>"
                                   "<Row><PresetNo>x</PresetNo><PresetName>Yard</PresetName></Row>"
                                   "</TblPresetConfig></KovMSG>");
    // Declared after reply because its initialiser reads it; members are initialised in the order
    // of declaration.
    MessageDocument table = reply.SelectDocument("/KovMSG/TblPresetConfig");
};

TEST_F(SelectedTable, RowsReadFromTheFirstOnAndNeverPastTheEnd)
{
    EXPECT_EQ(reply.GetRecordCount("TblPresetConfig"), 3);
    ASSERT_EQ(table.GetRecordCount("TblPresetConfig"), 3);
    EXPECT_EQ(table.GetIntValue("PresetNo"), 3);
    EXPECT_EQ(table.GetValue("PresetName"), "Gate");
    table.MoveNext();
    EXPECT_EQ(table.GetIntValue("PresetNo"), 21);
    // The second row lacks a name, and the read must fail instead of falling back on a
    // neighbouring row.
    EXPECT_NE(failureOf([&] { table.GetValue("PresetName"); }).find("PresetName"), std::string::npos);
    table.MoveNext();
    EXPECT_EQ(failureOf([&] { table.GetIntValue("PresetNo"); }), "Type mismatch");
    // Stepping past the last row is allowed once and leaves no current row. From there both a read
    // and another step fail, until MoveFirst goes back to the start.
    table.MoveNext();
    EXPECT_NE(failureOf([&] { table.GetValue("PresetNo"); }).find("No current row"), std::string::npos);
    EXPECT_THROW(table.MoveNext(), Failure);
    table.MoveFirst();
    EXPECT_EQ(table.GetValue("PresetName"), "Gate");
}

TEST_F(SelectedTable, MissingPartsFail)
{
    EXPECT_NE(failureOf([&] { reply.SelectDocument("/KovMSG/TblOther"); }).find("/KovMSG/TblOther"), std::string::npos);
    // Counting the rows of a table that is not there gives 0, whereas selecting it fails and names
    // the path.
    EXPECT_EQ(reply.GetRecordCount("TblOther"), 0);
    EXPECT_NE(failureOf([&] { loaded("<KovMSG><A>1</A></KovMSG>").GetValue("B"); }).find("\"B\""), std::string::npos);
}

TEST(MessageDocument, AnEmptyTableHasNoCurrentRow)
{
    MessageDocument table = loaded("<KovMSG><TblPresetConfig></TblPresetConfig></KovMSG>")
                                .SelectDocument("/KovMSG/TblPresetConfig");
    EXPECT_EQ(table.GetRecordCount("TblPresetConfig"), 0);
    EXPECT_THROW(table.GetValue("PresetNo"), Failure);
}

// A text that must not load, with a piece of the description expected for it.
struct BadXml {
    const char* name;
    const char* xml;
    const char* described; // part of the description
};

void PrintTo(const BadXml& row, std::ostream* out) { *out << row.name; }

class NotWellFormed : public ::testing::TestWithParam<BadXml> {};

TEST_P(NotWellFormed, FailsWithADescriptionAndLeavesNothingBehind)
{
    MessageDocument doc;
    doc.SetValue("Old", "1", 0);
    const std::string description = failureOf([&] { doc.LoadXml(GetParam().xml); });
    EXPECT_NE(description.find("Not well-formed XML"), std::string::npos) << description;
    EXPECT_NE(description.find(GetParam().described), std::string::npos) << description;
    // The failed load also drops the earlier content, so a caller cannot go on reading old values
    // by mistake.
    EXPECT_THROW(doc.GetValue("Old"), Failure);
}

INSTANTIATE_TEST_SUITE_P(MessageDocument, NotWellFormed,
                         ::testing::Values(BadXml{"MismatchedTag", "<KovMSG>\n<A>1</B></KovMSG>", "line 2"},
                                           BadXml{"Unclosed", "<KovMSG><A>1</A>", "offset"},
                                           BadXml{"PlainText", "hello", "No document element"},
                                           BadXml{"TwoRoots", "<A/><B/>", "outside the root"},
                                           BadXml{"BadAttribute", "<KovMSG a=1/>", "attribute"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageDocument, NamesThatAreNoXmlNamesAreRefused)
{
    MessageDocument doc;
    // An empty name, a leading digit, a blank and markup characters. Such a name would break the
    // text written from the document.
    for (const char* name : {"", "1st", "a b", "a<b", "x/>"}) {
        EXPECT_THROW(doc.SetValue(name, "v", 0), Failure) << name;
        EXPECT_THROW(doc.SetAttribute("KovMSG", name, "v", 0), Failure) << name;
    }
    // None of the refused calls left anything behind.
    EXPECT_EQ(doc.GetMessageText(), "<KovMSG></KovMSG>");
}

} // namespace
