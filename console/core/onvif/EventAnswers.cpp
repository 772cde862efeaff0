/*
 * Turns the event service's answers into subscription, pull and termination values. Each reader
 * asks the Answer for the response element it expects and picks the parts out of it; the
 * subscription's reference and address must be there, while missing times, items and messages
 * simply stay empty. motionOf() judges a message of the kind readPull() yields and relies on the
 * topics without prefixes that eventTopic() makes.
 */
#include "EventAnswers.h"

#include "AnswerParts.h"
#include "AsciiCase.h"
#include "TimeText.h"
#include "Trimmed.h"
#include "XmlNames.h"

namespace onvif {

namespace {

using namespace parts;

std::optional<CameraTime> timeOf(const pugi::xml_node& node)
{
    if (!node)
        return std::nullopt;
    return readXmlDateTime(text(node));
}

OnvifTermination terminationOf(const pugi::xml_node& response)
{
    return {timeOf(child(response, "CurrentTime")), timeOf(child(response, "TerminationTime"))};
}

// The SimpleItems of a Source or Data element.
OnvifEventMessage::Items itemsOf(const pugi::xml_node& parent)
{
    // Order and repeated names are kept as written; dataItem() returns the first match.
    OnvifEventMessage::Items items;
    for (const pugi::xml_node& item : parent.children())
        if (named(item, "SimpleItem"))
            items.emplace_back(attribute(item, "Name"), attribute(item, "Value"));
    return items;
}

OnvifEventMessage messageOf(const pugi::xml_node& notification)
{
    OnvifEventMessage message;
    message.topic = eventTopic(text(child(notification, "Topic")));
    // The notification's Message wraps the event's own Message.
    pugi::xml_node inner = child(notification, "Message");
    // When there is no nested Message, the outer one is read as the event itself.
    if (const pugi::xml_node nested = child(inner, "Message"))
        inner = nested;
    if (const std::string time = attribute(inner, "UtcTime"); !time.empty())
        message.time = readXmlDateTime(time);
    message.operation = attribute(inner, "PropertyOperation");
    message.source = itemsOf(child(inner, "Source"));
    message.data = itemsOf(child(inner, "Data"));
    return message;
}

} // namespace

OnvifSubscription readSubscription(const Answer& answer)
{
    const pugi::xml_node response = answer.response("CreatePullPointSubscriptionResponse");
    const pugi::xml_node reference = required(response, "SubscriptionReference");
    OnvifSubscription subscription;
    subscription.address = text(required(reference, "Address"));
    // required() shows that the element exists, not that it holds any text.
    if (subscription.address.empty())
        malformed("the SubscriptionReference's Address is empty");
    servicePath(subscription.address);
    // WS-Addressing has a client return these elements with its requests to the subscription, so
    // each is kept as XML that stands alone. Text and comments between them are skipped, and
    // without ReferenceParameters the string stays empty.
    for (const pugi::xml_node& parameter : child(reference, "ReferenceParameters").children())
        if (parameter.type() == pugi::node_element)
            subscription.referenceParameters += standalone(parameter);
    subscription.termination = terminationOf(response);
    return subscription;
}

OnvifPull readPull(const Answer& answer)
{
    const pugi::xml_node response = answer.response("PullMessagesResponse");
    OnvifPull pull;
    pull.termination = terminationOf(response);
    // A pull that brought no notification is a normal answer with an empty list.
    for (const pugi::xml_node& notification : response.children())
        if (named(notification, "NotificationMessage"))
            pull.messages.push_back(messageOf(notification));
    return pull;
}

OnvifTermination readRenewal(const Answer& answer)
{
    return terminationOf(answer.response("RenewResponse"));
}

std::string eventTopic(std::string_view written)
{
    std::string topic;
    // Takes one step of the path per turn: "tns1:VideoSource/MotionAlarm" first adds "VideoSource"
    // and a slash, then "MotionAlarm", and stops as no slash is left. Blanks around each step are
    // dropped; a slash at the end is kept.
    for (std::string_view rest = trimmed(written, XmlBlanks); !rest.empty();) {
        const auto slash = rest.find('/');
        topic += withoutPrefix(trimmed(rest.substr(0, slash), XmlBlanks));
        if (slash == std::string_view::npos)
            break;
        topic += '/';
        rest = rest.substr(slash + 1);
    }
    return topic;
}

} // namespace onvif

std::optional<std::string> OnvifEventMessage::dataItem(const std::string& name) const
{
    for (const auto& [key, value] : data)
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<bool> motionOf(const OnvifEventMessage& message)
{
    // No value means the message says nothing about motion: another topic, no such item, or a text
    // that is no boolean. Callers must not take that for "no motion".
    std::optional<std::string> value;
    if (message.topic == "VideoSource/MotionAlarm")
        value = message.dataItem("State");
    else if (message.topic == "RuleEngine/CellMotionDetector/Motion")
        value = message.dataItem("IsMotion");
    if (!value)
        return std::nullopt;
    // XML Schema writes a boolean as 1, 0, true or false; here "True" and the like count too.
    const std::string_view state = trimmed(*value, XmlBlanks);
    if (state == "1" || ascii::sameIgnoringCase(state, "true"))
        return true;
    if (state == "0" || ascii::sameIgnoringCase(state, "false"))
        return false;
    return std::nullopt;
}
