/*
 * Starts the jobsim program as a process of its own and checks over loopback HTTP what it answers,
 * stores and logs. A request is built as one message whose text is nested as a value inside
 * another, sent through RequestClient, and the reply is parsed back into a MessageDocument for the
 * checks. A fixture test calls start() before it sends, because the process pointer is null until
 * then. Presets and picture settings belong to a NodeKey, so tests use a second key to show that
 * nothing leaks across. A table of bad requests runs through one parameterised test, and the help
 * text is read from a separate run of the program.
 */
#include "JobsimProcess.h"

#include "MessageDocument.h"
#include "RequestClient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Builds a fresh message from the pairs in the order given and returns its XML text. SetValue
// replaces a value of the same name in place, so a name given twice keeps its first position and
// its last value. The text serves both as a whole request and as a value nested in an outer
// message.
std::string messageText(const Values& values)
{
    MessageDocument doc;
    for (const auto& [name, value] : values)
        doc.SetValue(name, value, 0);
    return doc.GetXml();
}

// Talks to one jobsim the way the console's wrappers do.
class Jobsim : public ::testing::Test {
protected:
    // SetUp does not start anything, so that each test can choose its own options. A second call
    // in the same test acts as a restart.
    void start(std::vector<std::string> options = {})
    {
        // The old object goes before the new one is constructed. A plain assignment would
        // construct first, and in the restart test two processes would then be given the same --db
        // file at once.
        jobsim_.reset();
        jobsim_ = std::make_unique<JobsimProcess>(options);
    }

    // Reads the port afresh for each request, so it still fits after a restart. It dereferences
    // jobsim_ and therefore needs start() first.
    std::string send(const std::string& text) { return client_.SendRequest("127.0.0.1", jobsim_->port(), text); }

    // Wraps a device command as an ExecParameter request: the command and its values form an inner
    // message that travels as the text of Parameter.
    std::string device(const std::string& nodeKey, const std::string& command, const Values& own = {})
    {
        Values values{{"NodeKey", nodeKey}, {"Command", command}, {"ServiceID", "V"}, {"DevicePassword", "pw"}};
        // The test's own values follow the four fixed ones; the log test compares the logged list
        // in exactly this order.
        values.insert(values.end(), own.begin(), own.end());
        return send(messageText({{"MsgType", "ExecParameter"}, {"Parameter", messageText(values)}}));
    }

    // Wraps a command on the stored preset table as a RunOnlineJob request, with the values as an
    // inner message in JobKovMsg. Unlike device() it adds no NodeKey, so the caller has to pass
    // one.
    std::string job(const std::string& command, const Values& values)
    {
        return send(messageText({{"MsgType", "RunOnlineJob"},
                                 {"JobProgID", "bs_Admin.Device"},
                                 {"JobCommand", command},
                                 {"JobKovMsg", messageText(values)}}));
    }

    // LoadXml throws on text that is not well formed, so a broken reply ends the test here instead
    // of reading as empty values later.
    static MessageDocument parsed(const std::string& reply)
    {
        MessageDocument doc;
        doc.LoadXml(reply);
        return doc;
    }

    // Members are destroyed in reverse order, so jobsim_ goes before the directory that holds its
    // database and log files is removed. Keep dir_ declared first.
    QTemporaryDir dir_;
    std::unique_ptr<JobsimProcess> jobsim_;
    RequestClient client_{30};
};

TEST_F(Jobsim, SavedPresetsOutliveARestartAndStayPerNode)
{
    const std::string db = dir_.filePath("presets.db").toStdString();
    start({"--db", db});
    // Number 3 is saved twice, so the later name wins: Gate, Door, Yard leave 3 Yard and 5 Door,
    // two rows rather than three. An absent msgtype attribute reads as "", which here means that
    // the save was accepted.
    for (const auto& [no, name] : Values{{"3", "Gate"}, {"5", "Door"}, {"3", "Yard"}})
        EXPECT_EQ(parsed(job("SavePreset", {{"NodeKey", "A3!B1"}, {"PresetNo", no}, {"PresetName", name}}))
                      .GetAttribute("/KovMSG", "msgtype"),
                  "");
    // A row under another key; it would raise the count of 2 below if loading ignored the NodeKey.
    job("SavePreset", {{"NodeKey", "Other"}, {"PresetNo", "1"}, {"PresetName", "Elsewhere"}});
    // The restart drops whatever jobsim held in memory, so the rows read from here on come from
    // the file.
    start({"--db", db});

    // SelectDocument gives the table as a document of its own with its first row current, so the
    // reads below need no MoveFirst.
    MessageDocument table =
        parsed(job("LoadPresetByNodeKey", {{"NodeKey", "A3!B1"}})).SelectDocument("/KovMSG/TblPresetConfig");
    // Stops the test on a wrong count, because reading a row that is not there throws.
    ASSERT_EQ(table.GetRecordCount("TblPresetConfig"), 2);
    EXPECT_EQ(table.GetIntValue("PresetNo"), 3);
    EXPECT_EQ(table.GetValue("PresetName"), "Yard");
    table.MoveNext();
    EXPECT_EQ(table.GetIntValue("PresetNo"), 5);
    EXPECT_EQ(table.GetValue("PresetName"), "Door");

    // If the key were pasted into the query text, its quote would end the literal and the OR would
    // match every row. A count of 0 shows that it is compared as one plain value.
    EXPECT_EQ(parsed(job("LoadPresetByNodeKey", {{"NodeKey", "x' OR '1'='1"}})).GetRecordCount("TblPresetConfig"), 0);
}

// The console writes each text escaped as its own document does, jobsim
// reads it with its own code and writes it back: both ends must keep every
// character, carriage returns and blanks included.
TEST_F(Jobsim, NamesComeBackAsTheConsoleSentThem)
{
    // The first half of each pair is just a label for the failure message; the second half is the
    // preset name sent.
    const Values names{{"markup", "a<b>&c\"d'e ]]"}, {"line ends", "one\r\ntwo\rthree\n"},
                       {"blanks only", "   "}, {"blanks around", " Gate 1 "}, {"empty", ""},
                       {"not ASCII", "\xE5\xA4\xA7\xE9\x96\x80 \xC3\xA9"}};
    start();
    // Numbers run from 1 to 6 in the order of the list, and the rows are expected back in that
    // order, so the second loop can walk names and rows in step.
    int number = 0;
    for (const auto& [row, name] : names)
        job("SavePreset", {{"NodeKey", "N1"}, {"PresetNo", std::to_string(++number)}, {"PresetName", name}});
    MessageDocument table =
        parsed(job("LoadPresetByNodeKey", {{"NodeKey", "N1"}})).SelectDocument("/KovMSG/TblPresetConfig");
    ASSERT_EQ(table.GetRecordCount("TblPresetConfig"), static_cast<std::int32_t>(names.size()));
    // After the last name MoveNext steps just past the last row, which is allowed once; one more
    // step would throw.
    for (const auto& [row, name] : names) {
        EXPECT_EQ(table.GetValue("PresetName"), name) << row;
        table.MoveNext();
    }
    // Makes the same demand on the device route: the reply to SetPatrolList repeats the list, with
    // its line end and markup characters intact.
    EXPECT_EQ(parsed(device("N1", "SetPatrolList", {{"PatrolList", "1,2\r\n3 <&>"}})).GetValue("PatrolList"),
              "1,2\r\n3 <&>");
}

TEST_F(Jobsim, ConfigReportsTheTwentyDevicePositionsInCrLfLines)
{
    start();
    // SetPreset counts from 1 while the configuration lists positions from 0, so number 3 shows up
    // as position 2 and number 20 as position 19.
    device("N1", "SetPreset", {{"PresetNo", "3"}, {"PresetName", "Gate"}});
    device("N1", "SetPreset", {{"PresetNo", "1"}, {"PresetName", "Yard"}});
    device("N1", "SetPreset", {{"PresetNo", "20"}, {"PresetName", "Last"}});
    // RemovePreset counts from 0, so this clears position 0, which was set above as number 1 with
    // the name Yard. The expected block therefore has no Yard.
    device("N1", "RemovePreset", {{"PresetNo", "0"}, {"PresetName", "ignored"}});
    device("N2", "SetPreset", {{"PresetNo", "2"}, {"PresetName", "Other node"}});

    std::string expected = "<presets>\r\n";
    // Empty positions are listed too, so there are 20 lines whatever is set. Position 2 gives
    // "{2,0,0,0},Gate" and position 0 gives "{0,0,0,0}," with nothing after the comma.
    for (int position = 0; position < 20; ++position)
        expected += "{" + std::to_string(position) + ",0,0,0},"
            + (position == 2 ? "Gate" : position == 19 ? "Last" : "") + "\r\n";
    // The last position already ends in a CR LF, so this one makes an empty line before the
    // closing tag.
    expected += "\r\n</presets>";
    const std::string reply = device("N1", "GetConfig");
    // Searches the raw reply and not the parsed value, so the block has to stand there unescaped.
    EXPECT_NE(reply.find(expected), std::string::npos) << reply;
}

// The block travels raw as character data, which "]]>" would end: such a
// name is refused, never stored in pieces.
TEST_F(Jobsim, PresetNameHoldingTheEndOfCharacterDataIsRefused)
{
    start();
    // Tries both ways a name can get in, the device position and the preset table; the two checks
    // at the end look at each store in turn.
    const std::vector<std::string> replies{
        device("N1", "SetPreset", {{"PresetNo", "1"}, {"PresetName", "a]]>b"}}),
        job("SavePreset", {{"NodeKey", "N1"}, {"PresetNo", "1"}, {"PresetName", "a]]>b"}})};
    for (const std::string& reply : replies) {
        const MessageDocument refused = parsed(reply);
        EXPECT_EQ(refused.GetAttribute("/KovMSG", "msgtype"), "E") << reply;
        EXPECT_NE(refused.GetAttribute("/KovMSG", "Errcontent").find("]]>"), std::string::npos) << reply;
    }
    // Position 0, which PresetNo 1 would have filled, still has nothing between its comma and the
    // line end.
    EXPECT_NE(parsed(device("N1", "GetConfig")).GetValue("Config").find("{0,0,0,0},\r\n"), std::string::npos);
    EXPECT_EQ(parsed(job("LoadPresetByNodeKey", {{"NodeKey", "N1"}})).GetRecordCount("TblPresetConfig"), 0);
}

TEST_F(Jobsim, PictureSettingsAreKeptPerDeviceAndQueried)
{
    start();
    device("N1", "SetQuality", {{"Contrast", "-5"}, {"Hue", "10"}, {"Bright", "20"}, {"Saturation", "30"},
                                {"Compression", "3"}, {"Rotation", "2"}});
    // SetVideo carries two of the six settings. Compression goes from 3 to 4 and Rotation from 2
    // to -1, while the other four keep what SetQuality stored.
    device("N1", "SetVideo", {{"Compression", "4"}, {"Rotation", "-1"}});
    const MessageDocument n1 = parsed(device("N1", "QueryQuality", {{"CameraType", "12"}}));
    const MessageDocument n2 = parsed(device("N2", "QueryQuality"));
    const Values expected{{"Contrast", "-5"}, {"Hue", "10"}, {"Bright", "20"}, {"Saturation", "30"},
                          {"Compression", "4"}, {"Rotation", "-1"}};
    // Comparing the whole list also fixes the order of the values and shows that the CameraType
    // sent with the query is not echoed.
    EXPECT_EQ(n1.ListValues(), expected);
    // N2 was never set, so it answers with the starting values and not with those of N1.
    EXPECT_EQ(n2.GetValue("Compression"), "5");
    EXPECT_EQ(n2.GetValue("Contrast"), "0");
}

TEST_F(Jobsim, RefusesAsToldAndCarriesOutConfirmedCommands)
{
    // Each --refuse option pairs a command with the msgtype its reply must carry.
    start({"--refuse", "SetVideo=W", "--refuse", "SavePreset=E", "--refuse", "SetQuality=M"});
    const MessageDocument video = parsed(device("N1", "SetVideo", {{"Compression", "1"}, {"Rotation", "0"}}));
    EXPECT_EQ(video.GetAttribute("/KovMSG", "msgtype"), "W");
    EXPECT_NE(video.GetAttribute("/KovMSG", "Errcontent").find("SetVideo"), std::string::npos);
    EXPECT_EQ(parsed(job("SavePreset", {{"NodeKey", "N1"}, {"PresetNo", "1"}, {"PresetName", "A"}}))
                  .GetAttribute("/KovMSG", "msgtype"),
              "E");
    EXPECT_EQ(parsed(device("N1", "SetQuality", {{"Contrast", "7"}, {"Hue", "0"}, {"Bright", "0"},
                                                 {"Saturation", "0"}, {"Compression", "2"}, {"Rotation", "0"}}))
                  .GetAttribute("/KovMSG", "msgtype"),
              "M");

    // Type M is an answer to a command that was still carried out, so Contrast 7 and Compression 2
    // are in force. The save answered with E left no row behind.
    const MessageDocument state = parsed(device("N1", "QueryQuality"));
    EXPECT_EQ(state.GetValue("Contrast"), "7");
    EXPECT_EQ(state.GetValue("Compression"), "2");
    EXPECT_EQ(parsed(job("LoadPresetByNodeKey", {{"NodeKey", "N1"}})).GetRecordCount("TblPresetConfig"), 0);
}

// One request that jobsim must turn down. The name becomes part of the test's name, so it has to
// be unique and made of letters and digits; the text is sent as it stands.
struct BadRequest {
    const char* name;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadRequest. Without it a failure would print the row as raw bytes.
void PrintTo(const BadRequest& row, std::ostream* out) { *out << row.name; }

// Adds the parameter through WithParamInterface, because TestWithParam would bring in a second
// Test base beside the one of Jobsim.
class JobsimBadInput : public Jobsim, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(JobsimBadInput, AnswersTypeSAndGoesOn)
{
    start();
    const MessageDocument reply = parsed(send(GetParam().text));
    EXPECT_EQ(reply.GetAttribute("/KovMSG", "msgtype"), "S");
    EXPECT_FALSE(reply.GetAttribute("/KovMSG", "Errmsgno").empty());
    EXPECT_EQ(reply.GetAttribute("/KovMSG", "ErrSource"), "jobsim");
    EXPECT_FALSE(reply.GetAttribute("/KovMSG", "Errcontent").empty());
    // A good command after the bad one shows that the process is still running and still answers
    // properly.
    EXPECT_EQ(parsed(device("N1", "SetDOon")).GetValue("DigitalOutput"), "1");
}

// Gives the outer pairs rather than text, with NodeKey as the one fixed inner value. Since
// device() would add a Command, the row that lacks one has to be built here.
Values parameter(const Values& own)
{
    Values values{{"NodeKey", "N1"}};
    values.insert(values.end(), own.begin(), own.end());
    return {{"MsgType", "ExecParameter"}, {"Parameter", messageText(values)}};
}

// The two preset rows sit just past the end of each range: SetPreset takes 1 to 20, so 21 is
// refused, and RemovePreset takes 0 to 19, so 20 is refused. UnreadableParameter is sound outside
// and broken only in its nested message.
INSTANTIATE_TEST_SUITE_P(
    Jobsim, JobsimBadInput,
    ::testing::Values(
        BadRequest{"NotXml", "<KovMSG><MsgType>"}, BadRequest{"Empty", ""},
        BadRequest{"NoMsgType", messageText({{"Parameter", "x"}})},
        BadRequest{"UnknownMsgType", messageText({{"MsgType", "Other"}})},
        BadRequest{"UnreadableParameter", messageText({{"MsgType", "ExecParameter"}, {"Parameter", "<a>"}})},
        BadRequest{"NoCommand", messageText(parameter({}))},
        BadRequest{"UnknownCommand", messageText(parameter({{"Command", "Explode"}}))},
        BadRequest{"PresetNoOutOfRange", messageText(parameter({{"Command", "SetPreset"}, {"PresetNo", "21"},
                                                                {"PresetName", "x"}}))},
        BadRequest{"RemovePresetCountsFromZero",
                   messageText(parameter({{"Command", "RemovePreset"}, {"PresetNo", "20"}}))},
        BadRequest{"NotANumber", messageText(parameter({{"Command", "SetVideo"}, {"Compression", "high"},
                                                        {"Rotation", "0"}}))},
        BadRequest{"UnknownJob", messageText({{"MsgType", "RunOnlineJob"}, {"JobProgID", "bs_Other"},
                                              {"JobCommand", "SavePreset"},
                                              {"JobKovMsg", messageText({{"NodeKey", "N"}})}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Jobsim, LogRecordsEveryValueInOrderWithPasswordsHidden)
{
    const QString log = dir_.filePath("requests.log");
    start({"--log", log.toStdString()});
    device("A3!B1!C1!D3", "SetDOon", {{"DeviceNode", "1"}});
    // Text that breaks off must still get its own log line, which is checked below as an entry
    // with an error.
    send("<broken");
    // AdminPassword is not one of the fixed values, so this shows that hiding is not limited to
    // DevicePassword.
    job("SavePreset", {{"NodeKey", "N1"}, {"PresetNo", "2"}, {"AdminPassword", "secret"}});

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The closing quote makes the search match a logged JSON string that ends in the password.
    EXPECT_FALSE(content.contains("pw\"")) << content.toStdString();
    EXPECT_FALSE(content.contains("secret")) << content.toStdString();
    // Without trimming, the final line end would give a fourth, empty piece.
    const QList<QByteArray> lines = content.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);

    const QJsonObject exec = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(exec["msgtype"].toString(), "ExecParameter");
    EXPECT_EQ(exec["command"].toString(), "SetDOon");
    // Values are logged as an array of name and value pairs, because a QJsonObject would not keep
    // their order.
    const QJsonArray values = exec["values"].toArray();
    ASSERT_EQ(values.size(), 2);
    // Entry 1 is the Parameter pair, and its second element is an object, since a nested message
    // is logged unpacked with a values list of its own.
    const QJsonArray inner = values[1].toArray()[1].toObject()["values"].toArray();
    const QJsonArray expected = QJsonDocument::fromJson(R"([["NodeKey","A3!B1!C1!D3"],["Command","SetDOon"],
        ["ServiceID","V"],["DevicePassword","***"],["DeviceNode","1"]])").array();
    EXPECT_EQ(inner, expected);

    EXPECT_TRUE(QJsonDocument::fromJson(lines[1]).object().contains("error"));
    const QJsonObject run = QJsonDocument::fromJson(lines[2]).object();
    EXPECT_EQ(run["job"].toString(), "bs_Admin.Device");
    EXPECT_EQ(run["command"].toString(), "SavePreset");
}

TEST(JobsimCommandLine, HelpDescribesEveryOption)
{
    // JOBSIM_PATH is a string literal that the compiler joins to the option text.
    FILE* help = popen(JOBSIM_PATH " --help", "r");
    ASSERT_NE(help, nullptr);
    std::string text;
    char buffer[512];
    // Reads in pieces of at most 511 characters up to the end of the output, before pclose waits
    // for the program.
    while (std::fgets(buffer, sizeof buffer, help))
        text += buffer;
    // pclose returns the wait status, so 0 means a normal exit with code 0.
    EXPECT_EQ(pclose(help), 0);
    for (const char* option :
         {"--port", "--db", "--log", "--refuse", "--delay-ms", "--alarm-port", "--alarm-timeout-ms", "--help"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

} // namespace
