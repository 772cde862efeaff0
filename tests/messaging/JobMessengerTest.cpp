#include "JobsimProcess.h"
#include "RawServer.h"
#include "FailureOf.h"
#include "RecordingDialogs.h"
#include "RecordingPlayer.h"

#include "form/Failure.h"
#include "form/FormState.h"
#include "messaging/JobMessenger.h"
#include "player/PlayerBinding.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <ostream>
#include <string>

namespace {

// The form's job operations wired to recorders, the server fields pointing
// at a jobsim that logs what it receives.
class JobMessengerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        player.camera = "Camera 1";
        serverIP.setText("127.0.0.1");
        serveFrom(jobsim);
    }

    void serveFrom(const JobsimProcess& server) { serverPort.setText(QString::number(server.port())); }

    std::vector<QJsonObject> logged(const QString& file) const
    {
        QFile log(file);
        std::vector<QJsonObject> lines;
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n'))
                if (!line.isEmpty())
                    lines.push_back(QJsonDocument::fromJson(line).object());
        return lines;
    }

    static QJsonArray pairs(const char* json) { return QJsonDocument::fromJson(json).array(); }

    QTemporaryDir dir;
    QString logFile = dir.filePath("jobsim.log");
    JobsimProcess jobsim{{"--log", logFile.toStdString()}};
    FormState state;
    RecordingPlayer player;
    PlayerBinding binding{player};
    RecordingDialogs dialogs;
    QLineEdit serverIP;
    QLineEdit serverPort;
    JobMessenger messenger{state, binding, dialogs, &serverIP, &serverPort};
};

TEST_F(JobMessengerTest, RunOnlineJobCarriesTheUserOnItsRootAndTheLocaleInside)
{
    MessageDocument inner;
    inner.SetValue("NodeKey", "A3!B1!C1!D1", 0);
    EXPECT_FALSE(state.jobClient);
    const std::string reply = messenger.SubmitRequest("bs_Admin.Device", "LoadPresetByNodeKey", inner.GetXml());
    EXPECT_TRUE(state.jobClient);
    EXPECT_NE(reply.find("<TblPresetConfig>"), std::string::npos) << reply;

    const auto lines = logged(logFile);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["attributes"].toArray(), pairs(R"([["Userid","Admin"],["Locale","ENG"]])"));
    const QJsonArray values = lines[0]["values"].toArray();
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[0].toArray(), pairs(R"(["MsgType","RunOnlineJob"])"));
    EXPECT_EQ(values[1].toArray(), pairs(R"(["JobProgID","bs_Admin.Device"])"));
    EXPECT_EQ(values[2].toArray(), pairs(R"(["JobCommand","LoadPresetByNodeKey"])"));
    EXPECT_EQ(values[3].toArray()[0].toString(), "JobKovMsg");
    const QJsonObject nested = values[3].toArray()[1].toObject();
    EXPECT_EQ(nested["attributes"].toArray(), QJsonArray());
    EXPECT_EQ(nested["values"].toArray(), pairs(R"([["NodeKey","A3!B1!C1!D1"],["NLSLocale","ENG"]])"));

    // commandDoc keeps the wrapper until the next Clear.
    EXPECT_EQ(state.commandDoc->GetAttribute("/KovMSG", "Userid"), "Admin");
    EXPECT_EQ(state.commandDoc->GetValue("JobCommand"), "LoadPresetByNodeKey");
}

TEST_F(JobMessengerTest, ExecParameterCarriesTheParameterTextUnchangedAndNoAttributes)
{
    const std::string parameter = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KovMSG><NodeKey>A3!B1!C1!D3</NodeKey>"
                                  "<Command>SetDOon</Command><DevicePassword>pw</DevicePassword></KovMSG>";
    messenger.SubmitParameter(parameter);
    EXPECT_EQ(state.commandDoc->GetValue("Parameter"), parameter);
    EXPECT_EQ(state.commandDoc->ListAttributes().size(), 0u);

    const auto lines = logged(logFile);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["attributes"].toArray(), QJsonArray());
    const QJsonArray values = lines[0]["values"].toArray();
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].toArray(), pairs(R"(["MsgType","ExecParameter"])"));
    EXPECT_EQ(values[1].toArray()[1].toObject()["values"].toArray(),
              pairs(R"([["NodeKey","A3!B1!C1!D3"],["Command","SetDOon"],["DevicePassword","***"]])"));
}

TEST_F(JobMessengerTest, WithoutACameraNothingIsComposedOrSent)
{
    state.commandDocument().SetValue("Composed", "by the caller", 0);
    const std::string before = state.commandDoc->GetXml();
    player.camera.clear();
    EXPECT_EQ(messenger.SubmitParameter("<KovMSG/>"), "");
    EXPECT_EQ(state.commandDoc->GetXml(), before);
    EXPECT_FALSE(state.jobClient);

    // SubmitRequest has no such test.
    messenger.SubmitRequest("bs_Admin.Device", "LoadPresetByNodeKey", "<KovMSG><NodeKey>N</NodeKey></KovMSG>");
    const auto lines = logged(logFile);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["msgtype"].toString(), "RunOnlineJob");
}

TEST_F(JobMessengerTest, AnEditedServerFieldTakesEffectAtTheNextSend)
{
    const QString otherLog = dir.filePath("other.log");
    JobsimProcess other({"--log", otherLog.toStdString()});
    messenger.SubmitParameter("<KovMSG><Command>SetDOon</Command><NodeKey>N</NodeKey></KovMSG>");
    serveFrom(other);
    messenger.SubmitParameter("<KovMSG><Command>SetDOoff</Command><NodeKey>N</NodeKey></KovMSG>");
    serverIP.setText("localhost");
    messenger.SubmitParameter("<KovMSG><Command>GetConfig</Command><NodeKey>N</NodeKey></KovMSG>");

    ASSERT_EQ(logged(logFile).size(), 1u);
    EXPECT_EQ(logged(logFile)[0]["command"].toString(), "SetDOon");
    const auto lines = logged(otherLog);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["command"].toString(), "SetDOoff");
    EXPECT_EQ(lines[1]["command"].toString(), "GetConfig");
}

TEST_F(JobMessengerTest, APortThatIsNoNumberSendsNothing)
{
    for (const char* port : {"80a", "", "99999999999"}) {
        serverPort.setText(port);
        EXPECT_THROW(messenger.SubmitParameter("<KovMSG/>"), Failure) << port;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << port;
    }
    EXPECT_EQ(failureOf([&] { messenger.SubmitParameter("<KovMSG/>"); }), "Overflow");
    EXPECT_TRUE(logged(logFile).empty());
}

TEST_F(JobMessengerTest, AnUnloadableInnerMessageSendsNothing)
{
    EXPECT_THROW(messenger.SubmitRequest("bs_Admin.Device", "SavePreset", "<KovMSG>"), Failure);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(logged(logFile).empty());
}

struct SendFault {
    const char* name;
    const char* cause;
};

void PrintTo(const SendFault& row, std::ostream* out) { *out << row.name; }

class JobMessengerSendFault : public JobMessengerTest, public ::testing::WithParamInterface<SendFault> {};

TEST_P(JobMessengerSendFault, EndsWithAReadableFailureAndThePointerBack)
{
    const std::string fault = GetParam().name;
    std::unique_ptr<RawServer> raw;
    std::unique_ptr<JobsimProcess> slow;
    int port = JobsimProcess::unusedPort();
    if (fault == "Broken") {
        raw = std::make_unique<RawServer>("HTTP/9 nonsense\r\n\r\n");
        port = raw->port();
    } else if (fault == "TimedOut") {
        state.jobTimeoutSeconds = 1;
        slow = std::make_unique<JobsimProcess>(std::vector<std::string>{"--delay-ms", "8000"});
        port = slow->port();
    }
    serverPort.setText(QString::number(port));
    const std::string description = failureOf([&] { messenger.SubmitParameter("<KovMSG/>"); });
    EXPECT_NE(description.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << description;
    EXPECT_NE(description.find(GetParam().cause), std::string::npos) << description;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(JobMessenger, JobMessengerSendFault,
                         ::testing::Values(SendFault{"Refused", "refused"}, SendFault{"TimedOut", "timed out"},
                                           SendFault{"Broken", "broken answer"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReplyCase {
    const char* name;
    std::string reply;
    bool showInformation;
    bool shown;
    BoxIcon icon;
    std::string title;
    std::string body;
    bool result;
};

void PrintTo(const ReplyCase& row, std::ostream* out) { *out << row.name; }

class ShowMessageTable : public ::testing::TestWithParam<ReplyCase> {
protected:
    FormState state;
    RecordingPlayer player;
    PlayerBinding binding{player};
    RecordingDialogs dialogs;
    QLineEdit serverIP;
    QLineEdit serverPort;
    JobMessenger messenger{state, binding, dialogs, &serverIP, &serverPort};
};

TEST_P(ShowMessageTable, ShowsTheBoxOfTheTypeAndReportsRefusals)
{
    const ReplyCase& c = GetParam();
    EXPECT_EQ(messenger.ShowMessage(c.reply, c.showInformation, "", ""), c.result);
    ASSERT_EQ(dialogs.boxes.size(), c.shown ? 1u : 0u);
    if (c.shown) {
        EXPECT_EQ(dialogs.boxes[0].icon, c.icon);
        EXPECT_EQ(dialogs.boxes[0].title, c.title);
        EXPECT_EQ(dialogs.boxes[0].text, c.body);
    }
    // The reply stays loaded for the caller to read further.
    EXPECT_EQ(state.commandDoc->GetXml().empty(), c.reply.empty());
}

const std::string Fields = R"( Errmsgno="42" ErrSource="bs_Admin.Device" Errcontent="No such node")";

INSTANTIATE_TEST_SUITE_P(
    JobMessenger, ShowMessageTable,
    ::testing::Values(
        ReplyCase{"NoType", "<KovMSG><A>1</A></KovMSG>", true, false, {}, "", "", false},
        ReplyCase{"EmptyReply", "", true, false, {}, "", "", false},
        ReplyCase{"LowerCase", "<KovMSG msgtype=\"w\"" + Fields + "/>", true, false, {}, "", "", false},
        ReplyCase{"OtherType", "<KovMSG msgtype=\"X\"/>", true, false, {}, "", "", false},
        ReplyCase{"InformationShown", "<KovMSG msgtype=\"M\"/>", true, true, BoxIcon::Information, "Confirm Message",
                  "The job server sent a confirmation.", false},
        ReplyCase{"InformationWithContent", "<KovMSG msgtype=\"M\"" + Fields + "/>", true, true, BoxIcon::Information,
                  "Confirm Message", "No such node", false},
        ReplyCase{"InformationNotShown", "<KovMSG msgtype=\"M\"" + Fields + "/>", false, false, {}, "", "", false},
        ReplyCase{"Warning", "<KovMSG msgtype=\"W\"/>", false, true, BoxIcon::Exclamation, "Warning Message",
                  "The job server answered with a warning.", true},
        ReplyCase{"WarningWithContent", "<KovMSG msgtype=\"W\"" + Fields + "/>", true, true, BoxIcon::Exclamation,
                  "Warning Message", "No such node", true},
        ReplyCase{"Error", "<KovMSG msgtype=\"E\"/>", true, true, BoxIcon::Critical, "Error Message",
                  "The job server reported an error.", true},
        ReplyCase{"ErrorWithContent", "<KovMSG msgtype=\"E\"" + Fields + "/>", true, true, BoxIcon::Critical,
                  "Error Message", "No such node", true},
        ReplyCase{"SystemError", "<KovMSG msgtype=\"S\"" + Fields + "/>", true, true, BoxIcon::Critical,
                  "Error Message", "Error Code:42\r\nError Source:bs_Admin.Device\r\nError Content:No such node", true},
        ReplyCase{"SystemErrorWithoutFields", "<KovMSG msgtype=\"S\"/>", false, true, BoxIcon::Critical,
                  "Error Message", "Error Code:\r\nError Source:\r\nError Content:", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobMessengerTest, AReplyThatIsNoXmlShowsNoBoxAndFails)
{
    EXPECT_THROW(messenger.ShowMessage("<KovMSG msgtype=\"S\"", true, "", ""), Failure);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(JobMessengerTest, ARefusalFromJobsimShowsItsBox)
{
    JobsimProcess refusing({"--refuse", "SetVideo=W"});
    serveFrom(refusing);
    const std::string reply = messenger.SubmitParameter(
        "<KovMSG><NodeKey>N</NodeKey><Command>SetVideo</Command><Compression>3</Compression><Rotation>0</Rotation></KovMSG>");
    EXPECT_TRUE(messenger.ShowMessage(reply, true, "", ""));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Warning Message");
    EXPECT_NE(dialogs.boxes[0].text.find("SetVideo"), std::string::npos);
}

} // namespace
