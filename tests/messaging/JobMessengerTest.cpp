/*
 * Drives a JobMessenger whose player and dialogs are recorders and whose server address comes from
 * two line edits. The sending tests point those fields at a jobsim or at a faulty peer, then
 * compare the log the jobsim wrote, the messenger's command document and the failure thrown. The
 * ShowMessage table needs no server: it passes in reply texts and looks at the recorded boxes and
 * the returned flag. A camera and a valid port must be set before SubmitParameter can send, which
 * the server fixture does in SetUp.
 */
#include "FailureOf.h"
#include "JobMessenger.h"
#include "JobsimLog.h"
#include "Peers.h"
#include "PlayerBinding.h"
#include "RecordingDialogs.h"
#include "RecordingPlayer.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using Values = LoggedRequest::Values;

// The form's job operations wired to recorders and two server fields.
struct MessengerParts {
    RecordingPlayer player;
    PlayerBinding binding{player};
    RecordingDialogs dialogs;
    QLineEdit serverIP;
    QLineEdit serverPort;
    // Comes last because it is given the members above: it is built after them and destroyed
    // before them. The 30 is the timeout in seconds, the argument that the send faults vary.
    JobMessenger messenger{binding, dialogs, &serverIP, &serverPort, 30};
};

// The server fields pointing at a jobsim that logs what it receives.
class JobMessengerTest : public ::testing::Test, protected MessengerParts {
protected:
    // The camera name must not be empty, or SubmitParameter would send nothing. The jobsim is a
    // member and therefore already has its port when this runs.
    void SetUp() override
    {
        player.camera = "Camera 1";
        serverIP.setText("127.0.0.1");
        serveFrom(jobsim.port());
    }

    // Changes nothing but the field's text; the messenger picks it up at its next send.
    void serveFrom(int port) { serverPort.setText(QString::number(port)); }
    // Reads the file anew at each call, so the result holds all requests logged up to then, not
    // just those since the last call.
    std::vector<LoggedRequest> logged() const { return readJobsimLog(logFile); }

    // The order of these three matters: the log path needs the folder, and the jobsim needs the
    // log path. Destruction runs backwards, so the jobsim is gone before its folder is removed.
    QTemporaryDir dir;
    std::string logFile = dir.filePath("jobsim.log").toStdString();
    JobsimProcess jobsim{{"--log", logFile}};
};

// Follows one request from the call to the log. The client does not exist until the first send,
// which holdsClient shows before and after.
TEST_F(JobMessengerTest, RunOnlineJobCarriesTheUserOnItsRootAndTheLocaleInside)
{
    MessageDocument inner;
    inner.SetValue("NodeKey", "A3!B1!C1!D1", 0);
    EXPECT_FALSE(messenger.holdsClient());
    const std::string reply = messenger.SubmitRequest("bs_Admin.Device", "LoadPresetByNodeKey", inner.GetXml());
    EXPECT_TRUE(messenger.holdsClient());
    EXPECT_NE(reply.find("<TblPresetConfig>"), std::string::npos) << reply;

    const auto requests = logged();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].attributes, (Values{{"Userid", "Admin"}, {"Locale", "ENG"}}));
    // The log reader puts the NestedMessage marker in place of the inner document and returns its
    // fields separately in inner.
    EXPECT_EQ(requests[0].values, (Values{{"MsgType", "RunOnlineJob"}, {"JobProgID", "bs_Admin.Device"},
                                          {"JobCommand", "LoadPresetByNodeKey"}, {"JobKovMsg", NestedMessage}}));
    EXPECT_EQ(requests[0].innerAttributes, Values{});
    // The caller's message had just the NodeKey; NLSLocale was added to it on the way, as an
    // element and not as an attribute.
    EXPECT_EQ(requests[0].inner, (Values{{"NodeKey", "A3!B1!C1!D1"}, {"NLSLocale", "ENG"}}));

    // The command document keeps the wrapper until the next Clear.
    EXPECT_EQ(messenger.commandDocument().GetAttribute("/KovMSG", "Userid"), "Admin");
    EXPECT_EQ(messenger.commandDocument().GetValue("JobCommand"), "LoadPresetByNodeKey");
}

TEST_F(JobMessengerTest, ExecParameterCarriesTheParameterTextUnchangedAndNoAttributes)
{
    // The XML declaration and the line break are there on purpose: they would be the first things
    // to change if the text were parsed and written again instead of being carried as it is.
    const std::string parameter = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KovMSG><NodeKey>A3!B1!C1!D3</NodeKey>"
                                  "<Command>SetDOon</Command><DevicePassword>pw</DevicePassword></KovMSG>";
    messenger.SubmitParameter(parameter);
    EXPECT_EQ(messenger.commandDocument().GetValue("Parameter"), parameter);
    EXPECT_EQ(messenger.commandDocument().ListAttributes().size(), 0u);

    const auto requests = logged();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].attributes, Values{});
    EXPECT_EQ(requests[0].values, (Values{{"MsgType", "ExecParameter"}, {"Parameter", NestedMessage}}));
    // The password appears as *** in the log, although the command document compared above still
    // carries it as pw.
    EXPECT_EQ(requests[0].inner,
              (Values{{"NodeKey", "A3!B1!C1!D3"}, {"Command", "SetDOon"}, {"DevicePassword", "***"}}));
}

TEST_F(JobMessengerTest, WithoutACameraNothingIsComposedOrSent)
{
    // Puts a recognisable value into the command document, so that composing a new message, even
    // without sending it, would show as a difference from the copy taken next.
    messenger.compose().SetValue("Composed", "by the caller", 0);
    const std::string before = messenger.commandDocument().GetXml();
    player.camera.clear();
    EXPECT_EQ(messenger.SubmitParameter("<KovMSG/>"), "");
    EXPECT_EQ(messenger.commandDocument().GetXml(), before);
    EXPECT_FALSE(messenger.holdsClient());

    // SubmitRequest has no such test.
    messenger.SubmitRequest("bs_Admin.Device", "LoadPresetByNodeKey", "<KovMSG><NodeKey>N</NodeKey></KovMSG>");
    // The log holds the one request from SubmitRequest, which also proves that the SubmitParameter
    // call before it sent nothing.
    const auto requests = logged();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].msgtype, "RunOnlineJob");
}

// Three sends with one messenger: to the first jobsim, to the second after the port changed, and
// to the second again under another host name. A client kept from an earlier send must not stay
// bound to the old address.
TEST_F(JobMessengerTest, AnEditedServerFieldTakesEffectAtTheNextSend)
{
    const std::string otherLog = dir.filePath("other.log").toStdString();
    JobsimProcess other({"--log", otherLog});
    messenger.SubmitParameter("<KovMSG><Command>SetDOon</Command><NodeKey>N</NodeKey></KovMSG>");
    serveFrom(other.port());
    messenger.SubmitParameter("<KovMSG><Command>SetDOoff</Command><NodeKey>N</NodeKey></KovMSG>");
    serverIP.setText("localhost");
    messenger.SubmitParameter("<KovMSG><Command>GetConfig</Command><NodeKey>N</NodeKey></KovMSG>");

    ASSERT_EQ(logged().size(), 1u);
    EXPECT_EQ(logged()[0].command, "SetDOon");
    const auto requests = readJobsimLog(otherLog);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, "SetDOoff");
    EXPECT_EQ(requests[1].command, "GetConfig");
}

TEST_F(JobMessengerTest, APortThatIsNoNumberSendsNothing)
{
    // A number followed by a letter, an empty field, and a number too large for an int.
    for (const char* port : {"80a", "", "99999999999"}) {
        serverPort.setText(port);
        EXPECT_THROW(messenger.SubmitParameter("<KovMSG/>"), Failure) << port;
        // The busy pointer must be taken back on the way out of a failure as well, or the
        // application would keep showing it.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << port;
    }
    // The field still holds the last port of the loop, 99999999999, so this names the failure for
    // the number that is too large.
    EXPECT_EQ(failureOf([&] { messenger.SubmitParameter("<KovMSG/>"); }), "Overflow");
    EXPECT_TRUE(logged().empty());
}

TEST_F(JobMessengerTest, AnUnloadableInnerMessageSendsNothing)
{
    // The root element is not closed, so the inner message cannot be loaded and the request fails
    // before it reaches the server.
    EXPECT_THROW(messenger.SubmitRequest("bs_Admin.Device", "SavePreset", "<KovMSG>"), Failure);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(logged().empty());
}

// A server that goes wrong in one way. The start function sets up the peer and its port, and cause
// is a part of the expected description, not the whole of it.
struct SendFault {
    const char* name;
    StartPeer start;
    int timeoutSeconds;
    const char* cause;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; otherwise the parameter would be printed as raw bytes.
void PrintTo(const SendFault& row, std::ostream* out) { *out << row.name; }

class JobMessengerSendFault : public JobMessengerTest, public ::testing::WithParamInterface<SendFault> {};

TEST_P(JobMessengerSendFault, EndsWithAReadableFailureAndThePointerBack)
{
    Peer peer;
    GetParam().start(peer);
    serveFrom(peer.port);
    // A messenger of its own, because the fixture's timeout is fixed at 30 seconds. It shares the
    // server fields, so the port set just above applies to it.
    JobMessenger timed(binding, dialogs, &serverIP, &serverPort, GetParam().timeoutSeconds);
    const std::string description = failureOf([&] { timed.SubmitParameter("<KovMSG/>"); });
    // The description must name the address tried as well as the cause, so that a wrong entry in
    // the fields can be recognised.
    EXPECT_NE(description.find("127.0.0.1:" + std::to_string(peer.port)), std::string::npos) << description;
    EXPECT_NE(description.find(GetParam().cause), std::string::npos) << description;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The late answer takes 8 seconds against a timeout of 1, so the timeout comes first by a wide
// margin. The other two keep 30 seconds, so that their own cause is reported and not the timeout.
INSTANTIATE_TEST_SUITE_P(
    JobMessenger, JobMessengerSendFault,
    ::testing::Values(SendFault{"Refused", nobodyListening(), 30, "refused"},
                      SendFault{"TimedOut", jobsimWith({"--delay-ms", "8000"}), 1, "timed out"},
                      SendFault{"Broken", answering([] { return std::string("HTTP/9 nonsense\r\n\r\n"); }), 30,
                                "broken answer"}),
    [](const auto& info) { return std::string(info.param.name); });

// A reply and the box it should lead to. The icon, title and body are compared when shown is true;
// result is what ShowMessage returns, true for the refusing types W, E and S.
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

class ShowMessageTable : public ::testing::TestWithParam<ReplyCase>, protected MessengerParts {};

TEST_P(ShowMessageTable, ShowsTheBoxOfTheTypeAndReportsRefusals)
{
    const ReplyCase& c = GetParam();
    EXPECT_EQ(messenger.ShowMessage(c.reply, c.showInformation, "", ""), c.result);
    // Has to be an ASSERT, since boxes[0] is read next.
    ASSERT_EQ(dialogs.boxes.size(), c.shown ? 1u : 0u);
    if (c.shown) {
        EXPECT_EQ(dialogs.boxes[0].icon, c.icon);
        EXPECT_EQ(dialogs.boxes[0].title, c.title);
        EXPECT_EQ(dialogs.boxes[0].text, c.body);
    }
    // The reply stays loaded for the caller to read further.
    EXPECT_EQ(messenger.commandDocument().GetXml().empty(), c.reply.empty());
}

// Begins with a blank because it is appended directly behind the msgtype attribute.
const std::string Fields = R"( Errmsgno="42" ErrSource="bs_Admin.Device" Errcontent="No such node")";

// The type is matched with its case, so a small w shows nothing. showInformation decides about M
// alone: the Warning row passes false and still expects its box. For M, W and E the Errcontent
// replaces the standard sentence; S lists code, source and content on three lines, which stay with
// empty values when the fields are absent. A confirmation returns false even when its box is
// shown.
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

// The tag is cut off before its end. The S in it must not lead to a box: the reply fails to load
// before its type can count.
TEST_F(JobMessengerTest, AReplyThatIsNoXmlShowsNoBoxAndFails)
{
    EXPECT_THROW(messenger.ShowMessage("<KovMSG msgtype=\"S\"", true, "", ""), Failure);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// Joins the two halves tested separately above: a refusal produced by a running jobsim goes
// through SubmitParameter into ShowMessage. SetVideo=W makes the jobsim answer that command with a
// warning, and the box text has to name the command refused.
TEST_F(JobMessengerTest, ARefusalFromJobsimShowsItsBox)
{
    JobsimProcess refusing({"--refuse", "SetVideo=W"});
    serveFrom(refusing.port());
    const std::string reply = messenger.SubmitParameter(
        "<KovMSG><NodeKey>N</NodeKey><Command>SetVideo</Command><Compression>3</Compression><Rotation>0</Rotation></KovMSG>");
    EXPECT_TRUE(messenger.ShowMessage(reply, true, "", ""));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Warning Message");
    EXPECT_NE(dialogs.boxes[0].text.find("SetVideo"), std::string::npos);
}

} // namespace
