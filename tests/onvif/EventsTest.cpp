// Camera events through a PullPoint subscription, against a scripted camera:
// the subscription made at the event service's path with WS-Addressing,
// messages of both motion topics and another pulled from the
// subscription's path at the typed host, renewed and ended; a pull that
// takes its whole time is not cut; messages as cameras write them.
#include "CameraAnswers.h"
#include "CameraRequests.h"
#include "EventAnswers.h"
#include "OnvifClient.h"
#include "RawServer.h"
#include "UtcText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Cause = OnvifFailure::Cause;

// Used twice over: as the namespace expected on the event operations and as the stem of their
// WS-Addressing actions.
constexpr const char* Events = "http://www.onvif.org/ver10/events/wsdl";
// Ends in a slash because the action's name is appended directly, as in "RenewRequest".
constexpr const char* Subscriptions = "http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/";
// Reported at a host the bench never talks to: requests go to the typed one.
constexpr const char* SubscriptionAddress = "http://127.0.0.2:9/onvif/Subscription?Idx=7";
// Namespace of the reference parameter the scripted camera hands out, which must come back
// unchanged in the later requests.
constexpr const char* AxisEvents = "http://www.axis.com/2009/event";

// Gives an absent time a word of its own, so one string comparison covers both whether a time was
// read and its value to the millisecond.
std::string timeText(const std::optional<CameraTime>& time)
{
    return time ? utcMillisecondsText(*time) : "none";
}

// Joins the items in the order they were read, so a changed order or a lost duplicate shows up in
// the comparison. No items give an empty string.
std::string words(const OnvifEventMessage::Items& items)
{
    std::string text;
    for (const auto& [name, value] : items)
        text += "[" + name + "=" + value + "]";
    return text;
}

// "topic time operation [source items] [data items] motion=..."
std::string words(const OnvifEventMessage& message)
{
    // Three outcomes: motion, no motion, or nothing to tell. The optional has to be tested before
    // its value is, or "none" and "no" would look alike.
    const std::optional<bool> motion = motionOf(message);
    return message.topic + " " + timeText(message.time) + " " + message.operation + " " + words(message.source) + " "
        + words(message.data) + " motion=" + (motion ? (*motion ? "yes" : "no") : "none");
}

// Builds the wrapped form, where the event's own Message sits inside the notification's Message.
// The topic goes in as given, blanks and prefixes included.
std::string notification(const std::string& topic, const std::string& message)
{
    return "<wsnt:NotificationMessage><wsnt:Topic Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/"
           "ConcreteSet\">"
        + topic + "</wsnt:Topic><wsnt:Message>" + message + "</wsnt:Message></wsnt:NotificationMessage>";
}

// The attributes are pasted raw into the tag, so callers write their own quotes; an empty string
// gives a message with neither time nor operation.
std::string message(const std::string& attributes, const std::string& source, const std::string& data)
{
    return "<tt:Message " + attributes + "><tt:Source>" + source + "</tt:Source><tt:Data>" + data
        + "</tt:Data></tt:Message>";
}

// Values are not escaped, so they must hold no XML special characters.
std::string item(const std::string& name, const std::string& value)
{
    return "<tt:SimpleItem Name=\"" + name + "\" Value=\"" + value + "\"/>";
}

// Each message tests something of its own: the first is plain; the second has blanks around its
// topic, half a second in its time and two source items; the third has a prefix inside the topic
// path and a time with an offset, where 13:00:05+01:00 has to read as 12:00:05Z.
const std::string ThreeMessages =
    notification("tns1:VideoSource/MotionAlarm",
                 message("UtcTime=\"2026-03-01T12:00:03Z\" PropertyOperation=\"Changed\"", item("Source", "vs0"),
                         item("State", "true")))
    + notification(" tns1:RuleEngine/CellMotionDetector/Motion ",
                   message("UtcTime=\"2026-03-01T12:00:04.5Z\" PropertyOperation=\"Changed\"",
                           item("VideoSourceConfigurationToken", "vsc") + item("Rule", "MyMotionDetectorRule"),
                           item("IsMotion", "false")))
    + notification("tns1:Device/tnsvendor:Trigger/DigitalInput",
                   message("UtcTime=\"2026-03-01T13:00:05+01:00\" PropertyOperation=\"Initialized\"",
                           item("InputToken", "DI_0"), item("LogicalState", "true")));

// Walks one subscription through its whole life against five scripted answers, then looks back at
// the requests the camera received. The calls below must keep the order of the answers.
TEST(Events, SubscribesPullsRenewsAndUnsubscribes)
{
    RawServer camera(std::vector<RawServer::Answer>{
        [](const std::string&) {
            // Two services are listed so that the client has to pick by namespace. The event
            // address carries a query, which must survive into the request's path.
            return ok("<tds:GetServicesResponse><tds:Service><tds:Namespace>http://www.onvif.org/ver10/media/wsdl"
                      "</tds:Namespace><tds:XAddr>http://127.0.0.2:9/onvif/media</tds:XAddr></tds:Service>"
                      "<tds:Service><tds:Namespace>http://www.onvif.org/ver10/events/wsdl</tds:Namespace><tds:XAddr>"
                      "http://127.0.0.2:9/onvif/events?x=1</tds:XAddr></tds:Service></tds:GetServicesResponse>");
        },
        [](const std::string&) {
            // The reference holds an address with its own query and a parameter in a foreign
            // namespace. Both are needed later: the address for the path and To, the parameter as
            // a header of each request to the subscription.
            return ok(std::string("<tev:CreatePullPointSubscriptionResponse><tev:SubscriptionReference><wsa:Address>")
                      + SubscriptionAddress + "</wsa:Address><wsa:ReferenceParameters><dom0:SubscriptionId xmlns:dom0=\""
                      + AxisEvents + "\">7</dom0:SubscriptionId></wsa:ReferenceParameters></tev:SubscriptionReference>"
                      "<wsnt:CurrentTime>2026-03-01T12:00:00Z</wsnt:CurrentTime><wsnt:TerminationTime>"
                      "2026-03-01T12:01:00Z</wsnt:TerminationTime></tev:CreatePullPointSubscriptionResponse>");
        },
        // Answered as the pull's time runs out: later than the time it gave
        // the camera, within the margin.
        [](const std::string&) {
            // The pull below asks for 1 s, so a client that allowed exactly that long would give
            // up 300 ms before this answer.
            std::this_thread::sleep_for(1300ms);
            return ok("<tev:PullMessagesResponse><tev:CurrentTime>2026-03-01T12:00:06Z</tev:CurrentTime>"
                      "<tev:TerminationTime>2026-03-01T12:01:06Z</tev:TerminationTime>"
                      + ThreeMessages + "</tev:PullMessagesResponse>");
        },
        [](const std::string&) {
            return ok("<wsnt:RenewResponse><wsnt:TerminationTime>2026-03-01T12:02:00Z</wsnt:TerminationTime>"
                      "<wsnt:CurrentTime>2026-03-01T12:01:00Z</wsnt:CurrentTime></wsnt:RenewResponse>");
        },
        [](const std::string&) { return ok("<wsnt:UnsubscribeResponse/>"); }});
    OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});

    // The address is kept as reported, foreign host and all; only the connection goes to the typed
    // host.
    EXPECT_EQ(client.services().events, "http://127.0.0.2:9/onvif/events?x=1");
    const OnvifSubscription subscription = client.createPullPointSubscription(60s);
    EXPECT_EQ(subscription.address, SubscriptionAddress);
    EXPECT_EQ(timeText(subscription.termination.currentTime), "2026-03-01T12:00:00.000Z");
    EXPECT_EQ(timeText(subscription.termination.terminationTime), "2026-03-01T12:01:00.000Z");

    // The 1 s and the 10 come back in the request checks as PT1S and MessageLimit 10.
    const OnvifPull pull = client.pullMessages(subscription, 1s, 10);
    // A pull moves the subscription's end too: 12:01:00 at creation, 12:01:06 here.
    EXPECT_EQ(timeText(pull.termination.terminationTime), "2026-03-01T12:01:06.000Z");
    std::vector<std::string> messages;
    for (const OnvifEventMessage& each : pull.messages)
        messages.push_back(words(each));
    // Topics are compared without prefixes in any segment:
    // "tns1:Device/tnsvendor:Trigger/DigitalInput" becomes "Device/Trigger/DigitalInput". That one
    // is no motion topic, so its true LogicalState still gives motion=none.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "VideoSource/MotionAlarm 2026-03-01T12:00:03.000Z Changed [Source=vs0] [State=true] "
                            "motion=yes",
                            "RuleEngine/CellMotionDetector/Motion 2026-03-01T12:00:04.500Z Changed "
                            "[VideoSourceConfigurationToken=vsc][Rule=MyMotionDetectorRule] [IsMotion=false] motion=no",
                            "Device/Trigger/DigitalInput 2026-03-01T12:00:05.000Z Initialized [InputToken=DI_0] "
                            "[LogicalState=true] motion=none"}));

    // The renewal answer lists its two times in the opposite order to the creation answer, so they
    // must be read by name and not by position.
    const OnvifTermination renewed = client.renew(subscription, 60s);
    EXPECT_EQ(timeText(renewed.terminationTime), "2026-03-01T12:02:00.000Z");
    EXPECT_EQ(timeText(renewed.currentTime), "2026-03-01T12:01:00.000Z");
    client.unsubscribe(subscription);

    // What each request carried: the path of the address it is for, at the
    // typed host; WS-Addressing; the subscription's reference parameter.
    const std::vector<std::string> requests = camera.requests();
    // An ASSERT, because the loop below indexes the requests and would run past the end if one
    // were missing.
    ASSERT_EQ(requests.size(), 5u);
    // One row for each request after GetServices, in the order sent. The first goes to the event
    // service and carries no reference parameter, since no subscription exists yet; the other
    // three go to the subscription's own address.
    const struct {
        std::string path, to, action, operation, space;
        std::vector<std::pair<std::string, std::string>> values;
        bool referenced;
    } sent[] = {
        {"/onvif/events?x=1", "http://127.0.0.2:9/onvif/events?x=1",
         std::string(Events) + "/EventPortType/CreatePullPointSubscriptionRequest", "CreatePullPointSubscription",
         Events, {{"InitialTerminationTime", "PT60S"}}, false},
        {"/onvif/Subscription?Idx=7", SubscriptionAddress,
         std::string(Events) + "/PullPointSubscription/PullMessagesRequest", "PullMessages", Events,
         {{"Timeout", "PT1S"}, {"MessageLimit", "10"}}, true},
        {"/onvif/Subscription?Idx=7", SubscriptionAddress, std::string(Subscriptions) + "RenewRequest", "Renew",
         "http://docs.oasis-open.org/wsn/b-2", {{"TerminationTime", "PT60S"}}, true},
        {"/onvif/Subscription?Idx=7", SubscriptionAddress, std::string(Subscriptions) + "UnsubscribeRequest",
         "Unsubscribe", "http://docs.oasis-open.org/wsn/b-2", {}, true},
    };
    std::vector<std::string> messageIds;
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        SCOPED_TRACE(sent[i].operation);
        // Request 0 is GetServices, so row i describes request i + 1.
        const std::string& request = requests[i + 1];
        EXPECT_EQ(requestLine(request), "POST " + sent[i].path + " HTTP/1.1");
        // SOAP 1.2 carries the action as a parameter of Content-Type; the same text must stand in
        // the Action header checked below.
        EXPECT_NE(headerOf(request, "Content-Type").find("action=\"" + sent[i].action + "\""), std::string::npos);
        const SoapRequest soap = soapOf(request);
        EXPECT_EQ(soap.operationName, sent[i].operation);
        EXPECT_EQ(namespaceOf(soap.operation), sent[i].space);
        // Unsubscribe has no values, so nothing is compared for it here.
        for (const auto& [name, value] : sent[i].values)
            EXPECT_EQ(text(child(soap.operation, name)), value) << name;
        const pugi::xml_node to = child(soap.header, "To"), action = child(soap.header, "Action");
        EXPECT_EQ(namespaceOf(to), "http://www.w3.org/2005/08/addressing");
        // To names the address as the camera reported it, while the request line above holds just
        // its path and query.
        EXPECT_EQ(text(to), sent[i].to);
        EXPECT_EQ(text(action), sent[i].action);
        const std::string id = text(child(soap.header, "MessageID"));
        EXPECT_EQ(id.rfind("urn:uuid:", 0), 0u) << id;
        // 9 characters of "urn:uuid:" and 36 of the UUID with its hyphens make 45.
        EXPECT_EQ(id.size(), 45u) << id;
        messageIds.push_back(id);
        EXPECT_TRUE(child(child(soap.header, "Security"), "UsernameToken"));
        const pugi::xml_node reference = child(soap.header, "SubscriptionId");
        // Checked both ways: the parameter must be there for the subscription's requests and
        // absent from the one that creates it.
        EXPECT_EQ(bool(reference), sent[i].referenced);
        if (reference) {
            EXPECT_EQ(namespaceOf(reference), AxisEvents);
            EXPECT_EQ(text(reference), "7");
            // WS-Addressing wants an echoed reference parameter marked with this attribute, which
            // tells it from an ordinary header.
            EXPECT_STREQ(attribute(reference, "IsReferenceParameter").value(), "true");
        }
    }
    // unique only drops neighbours that are equal, so the ids are sorted first; its result is the
    // end of the list exactly when no two are the same.
    std::sort(messageIds.begin(), messageIds.end());
    EXPECT_EQ(std::unique(messageIds.begin(), messageIds.end()), messageIds.end()) << "message ids repeat";
}

// The camera lists a media service and nothing for events, so creating a subscription has to fail
// on the client's side.
TEST(Events, ACameraWithoutAnEventServiceSaysSo)
{
    RawServer camera(ok("<tds:GetServicesResponse><tds:Service><tds:Namespace>http://www.onvif.org/ver10/media/wsdl"
                        "</tds:Namespace><tds:XAddr>/media</tds:XAddr></tds:Service></tds:GetServicesResponse>"));
    OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
    // Asked for beforehand, so that the one request counted at the end is this one and the failing
    // call is shown to send none.
    client.services();
    try {
        client.createPullPointSubscription(60s);
        ADD_FAILURE() << "no failure";
    } catch (const OnvifFailure& failure) {
        EXPECT_EQ(failure.cause(), Cause::NoService);
        EXPECT_EQ(std::string(failure.what()), "ONVIF CreatePullPointSubscription at 127.0.0.1:"
                                                   + std::to_string(camera.port())
                                                   + " failed: the camera offers no event service");
    }
    EXPECT_EQ(camera.requests().size(), 1u);
}

// Messages as cameras write them, read without a camera.
TEST(EventMessages, AreReadWhateverTheirShape)
{
    // The expected texts have runs of blanks where a part is empty: without operation and source,
    // three blanks stand between the time and the data; with an operation but no source, two
    // follow the operation.
    const struct {
        const char* name;
        std::string notification;
        std::string expected;
    } rows[] = {
        {"the event's Message not wrapped",
         "<wsnt:NotificationMessage><wsnt:Topic>tns1:VideoSource/MotionAlarm</wsnt:Topic>"
             + message("UtcTime=\"2026-03-01T12:00:03Z\"", "", item("State", "1")) + "</wsnt:NotificationMessage>",
         "VideoSource/MotionAlarm 2026-03-01T12:00:03.000Z   [State=1] motion=yes"},
        {"no time", notification("tns1:VideoSource/MotionAlarm", message("", "", item("State", "FALSE"))),
         "VideoSource/MotionAlarm none   [State=FALSE] motion=no"},
        {"a time that is none",
         notification("tns1:VideoSource/MotionAlarm", message("UtcTime=\"yesterday\"", "", item("State", "maybe"))),
         "VideoSource/MotionAlarm none   [State=maybe] motion=none"},
        {"a motion topic without its item",
         notification("tns1:RuleEngine/CellMotionDetector/Motion", message("", "", item("State", "true"))),
         "RuleEngine/CellMotionDetector/Motion none   [State=true] motion=none"},
        {"a default namespace and no prefix",
         "<NotificationMessage xmlns=\"http://docs.oasis-open.org/wsn/b-2\"><Topic>VideoSource/MotionAlarm</Topic>"
         "<Message><Message xmlns=\"http://www.onvif.org/ver10/schema\" UtcTime=\"2026-03-01T12:00:03.25Z\" "
         "PropertyOperation=\"Deleted\"><Data><SimpleItem Name=\"State\" Value=\"false\"/></Data></Message></Message>"
         "</NotificationMessage>",
         "VideoSource/MotionAlarm 2026-03-01T12:00:03.250Z Deleted  [State=false] motion=no"},
    };
    // The rows cover both outcomes of a value: "1" and "FALSE" are understood, while "maybe" gives
    // no motion state. An unreadable time leaves the message readable, merely without a time.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string body = soap12("<tev:PullMessagesResponse>" + row.notification + "</tev:PullMessagesResponse>");
        // The answer is built from a status and a body, so the reader is tested with no server or
        // subscription.
        const OnvifPull pull = onvif::readPull(onvif::Answer(200, body));
        ASSERT_EQ(pull.messages.size(), 1u);
        EXPECT_EQ(words(pull.messages[0]), row.expected);
        // The body carries no TerminationTime, and that must give an empty optional rather than a
        // failure.
        EXPECT_FALSE(pull.termination.terminationTime);
    }
}

} // namespace
