/*
 * Answers the ONVIF event operations for one camera and carries its motion state to the
 * subscribers. The operation name picks the handler; a created subscription gets a random path, by
 * which later requests find it again. Motion flows from watchMotion or motionEvent through
 * tellChange into each subscription's queue, and deliver then answers a waiting pull from that
 * queue. Because queuing for a listed subscription is followed by deliver, a pull that is left
 * waiting means an empty queue. The GLib timers hold raw pointers to the service and its
 * subscriptions, so a timer has to go before the object it points to.
 */
#include "EventService.h"

#include "Camera.h"
#include "MediaService.h"
#include "SoapFault.h"
#include "SoapRequest.h"
#include "SoapResponse.h"
#include "Trimmed.h"
#include "TruthFile.h"
#include "UtcText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>

#include <sys/random.h>

namespace {

// `bytes` random bytes from the system's source, in hex: an address no
// client can work out from one it was given.
std::string randomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    // getrandom may hand over fewer bytes than asked for, so the loop goes on from where the last
    // call stopped; a call interrupted by a signal is simply repeated.
    for (std::size_t got = 0; got < bytes;) {
        const ssize_t read = getrandom(raw.data() + got, bytes - got, 0);
        if (read > 0)
            got += static_cast<std::size_t>(read);
        else if (errno != EINTR)
            throw std::runtime_error("no random bytes for a subscription's address");
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The bytes are read as unsigned because a negative char would index before the start of
    // digits. Byte 0xA7 gives 'a' (10) and then '7', so 16 bytes become 32 characters.
    for (const unsigned char byte : raw)
        hex += {digits[byte >> 4], digits[byte & 15]};
    return hex;
}

constexpr const char* AlarmTopic = "tns1:VideoSource/MotionAlarm";
constexpr const char* CellTopic = "tns1:RuleEngine/CellMotionDetector/Motion";
constexpr const char* ConcreteSet = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
constexpr const char* AnalyticsToken = "analytics_config";
constexpr const char* RuleName = "MotionDetectorRule";

// Milliseconds from now to `when`, for a GLib timer; at least 1.
guint millisecondsUntil(std::chrono::nanoseconds left)
{
    // Rounded up so that a timer is not set short of its moment: 1.2 ms becomes 2. A time already
    // past gives 1, and the upper bound, about 24.8 days, keeps the value within guint.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<guint>(std::clamp<long long>(milliseconds, 1, G_MAXINT32));
}

// A termination time as given: a duration from now or a point in time.
std::optional<CamsimClock::Clock::time_point> readTermination(const pugi::xml_node& node,
                                                             CamsimClock::Clock::time_point now)
{
    const std::string given = text(node);
    // A leading 'P' marks an XML duration such as PT60S, which counts from `now`; other text is
    // read as a date and time. The test for empty text comes first because front() needs at least
    // one character. The result may lie in the past or too far ahead: create and renew check the
    // range.
    if (!given.empty() && given.front() == 'P') {
        const auto duration = parseDuration(given);
        if (!duration)
            return std::nullopt;
        return now + *duration;
    }
    return parseDateTime(given);
}

// Whether a topic expression of the filter names the topic: the exact
// topic, one above it ending in "//." (everything below), alternatives
// joined by '|'. Prefixes are taken as ONVIF's topic namespace.
bool expressionNames(const std::string& expression, std::string_view topic)
{
    // Cuts at the first colon, so just the prefix of the first path segment goes:
    // tns1:VideoSource/MotionAlarm becomes VideoSource/MotionAlarm, while a prefix on a later
    // segment stays and keeps the path from matching.
    const auto withoutPrefix = [](std::string_view path) {
        const auto colon = path.find(':');
        return colon == std::string_view::npos ? path : path.substr(colon + 1);
    };
    topic = withoutPrefix(topic);
    std::string_view rest = expression;
    while (true) {
        const auto bar = rest.find('|');
        std::string_view one = trimmed(rest.substr(0, bar), XmlBlanks);
        one = withoutPrefix(one);
        // The "//." has to come off before the comparison: "tns1:RuleEngine//." is by now
        // "RuleEngine//." and leaves "RuleEngine".
        const bool below = one.size() >= 3 && one.substr(one.size() - 3) == "//.";
        if (below)
            one.remove_suffix(3);
        // The character after the matched part must be a slash, so "RuleEngine//." names
        // RuleEngine/CellMotionDetector/Motion (topic[10] is '/') but "Rule//." does not. The size
        // is compared before that character is read, which keeps the index inside the topic.
        if (one == topic || (below && topic.substr(0, one.size()) == one && topic.size() > one.size()
                             && topic[one.size()] == '/'))
            return true;
        if (bar == std::string_view::npos)
            return false;
        rest.remove_prefix(bar + 1);
    }
}

void appendItem(pugi::xml_node parent, const char* name, const std::string& value)
{
    pugi::xml_node item = append(parent, "tt:SimpleItem");
    item.append_attribute("Name") = name;
    item.append_attribute("Value") = value.c_str();
}

void appendItemDescription(pugi::xml_node parent, const char* name, const char* type)
{
    pugi::xml_node item = append(parent, "tt:SimpleItemDescription");
    item.append_attribute("Name") = name;
    item.append_attribute("Type") = type;
}

} // namespace

EventService::EventService(Camera& camera, CamsimClock clock, CamsimLog& log)
    : camera_(camera), clock_(clock), log_(log)
{
    // The first look sets the starting state and plans the first timer. It reads the camera's
    // motion and faults, so these must be ready before the service is made. A scene already moving
    // counts as a change from the initial false and is logged, with no subscriber yet to tell.
    watchMotion();
}

EventService::~EventService()
{
    // The callbacks would otherwise run with pointers to a destroyed service or subscription. An
    // id of 0 means that no timer is set.
    if (motionTimer_)
        g_source_remove(motionTimer_);
    for (auto& [id, subscription] : subscriptions_) {
        if (subscription->endTimer)
            g_source_remove(subscription->endTimer);
        if (subscription->pull)
            g_source_remove(subscription->pull->timer);
    }
}

void EventService::capabilities(pugi::xml_node parent) const
{
    pugi::xml_node capabilities = append(parent, "tev:Capabilities");
    capabilities.append_attribute("WSSubscriptionPolicySupport") = "false";
    capabilities.append_attribute("WSPausableSubscriptionManagerInterfaceSupport") = "false";
    capabilities.append_attribute("MaxNotificationProducers") = 0;
    // The same constant that create enforces, so the announced limit and the real one stay equal.
    capabilities.append_attribute("MaxPullPoints") = MaximumSubscriptions;
    capabilities.append_attribute("PersistentNotificationStorage") = "false";
}

bool EventService::answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                          const OnvifContext& context)
{
    if (operation == "GetServiceCapabilities")
        capabilities(append(body, "tev:GetServiceCapabilitiesResponse"));
    else if (operation == "GetEventProperties") {
        pugi::xml_node answer = append(body, "tev:GetEventPropertiesResponse");
        append(answer, "tev:TopicNamespaceLocation", "http://www.onvif.org/onvif/ver10/topics/topicns.xml");
        append(answer, "wsnt:FixedTopicSet", "true");
        pugi::xml_node topics = append(answer, "wstop:TopicSet");
        // Describes one topic's message. The item names here must agree with those appendMessage
        // writes, since a client reads the messages by this description. The node is a pugixml
        // handle, so passing it by value still changes the document.
        const auto describe = [](pugi::xml_node topic, bool alarm) {
            topic.append_attribute("wstop:topic") = "true";
            pugi::xml_node description = append(topic, "tt:MessageDescription");
            description.append_attribute("IsProperty") = "true";
            pugi::xml_node source = append(description, "tt:Source");
            if (alarm)
                appendItemDescription(source, "Source", "tt:ReferenceToken");
            else {
                appendItemDescription(source, "VideoSourceConfigurationToken", "tt:ReferenceToken");
                appendItemDescription(source, "VideoAnalyticsConfigurationToken", "tt:ReferenceToken");
                appendItemDescription(source, "Rule", "xs:string");
            }
            appendItemDescription(append(description, "tt:Data"), alarm ? "State" : "IsMotion", "xs:boolean");
        };
        describe(append(append(topics, "tns1:VideoSource"), "MotionAlarm"), true);
        describe(append(append(append(topics, "tns1:RuleEngine"), "CellMotionDetector"), "Motion"), false);
        append(answer, "wsnt:TopicExpressionDialect", "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet");
        append(answer, "wsnt:TopicExpressionDialect", "http://docs.oasis-open.org/wsn/t-1/TopicExpression/Concrete");
        append(answer, "tev:MessageContentFilterDialect", "http://www.onvif.org/ver10/tev/messageContentFilter/ItemFilter");
        append(answer, "tev:MessageContentSchemaLocation", "http://www.onvif.org/onvif/ver10/schema/onvif.xsd");
    } else if (operation == "CreatePullPointSubscription")
        create(request, append(body, "tev:CreatePullPointSubscriptionResponse"), context);
    else if (operation == "PullMessages")
        pull(subscriptionAt(context), request, context);
    else if (operation == "Renew")
        renew(subscriptionAt(context), request, append(body, "wsnt:RenewResponse"));
    else if (operation == "Unsubscribe") {
        // end also answers a pull still waiting on this subscription and destroys it, so the
        // subscription must not be used afterwards.
        end(subscriptionAt(context).id, "unsubscribed");
        append(body, "wsnt:UnsubscribeResponse");
    } else if (operation == "SetSynchronizationPoint") {
        Subscription& subscription = subscriptionAt(context);
        // Queues the present state again as Initialized for the topics the filter wants. A waiting
        // pull gets it at once; otherwise it stays queued for the next pull.
        queueState(subscription, true, clock_.now());
        deliver(subscription, false);
        append(body, "tev:SetSynchronizationPointResponse");
    } else
        return false;
    return true;
}

// Searches by path because the map is keyed by id; with at most 16 entries a linear search is
// enough. The reference holds until end erases the subscription, whatever else is added or
// removed, because the map owns each one through a pointer.
EventService::Subscription& EventService::subscriptionAt(const OnvifContext& context)
{
    // Another client's subscription is as unknown as one never made.
    const auto found = std::find_if(subscriptions_.begin(), subscriptions_.end(), [&](const auto& entry) {
        return entry.second->path == context.path && entry.second->maker == context.client;
    });
    if (found == subscriptions_.end())
        throw SoapFault(400, "env:Sender", {"ter:InvalidArgVal", "ter:ResourceUnknown"}, "no such subscription");
    return *found->second;
}

void EventService::create(const pugi::xml_node& request, pugi::xml_node answer, const OnvifContext& context)
{
    if (static_cast<int>(subscriptions_.size()) >= MaximumSubscriptions)
        throw faults::actionFailed("ter:TooManySubscriptions", "the camera keeps at most "
                                                                   + std::to_string(MaximumSubscriptions)
                                                                   + " subscriptions");
    const Time now = clock_.now();
    Time termination = now + DefaultTermination;
    if (const pugi::xml_node given = child(request, "InitialTerminationTime")) {
        const auto read = readTermination(given, now);
        // The end must lie after now and may be exactly a day away: a duration of 86400 seconds is
        // accepted, 86401 is refused.
        if (!read || *read <= now || *read > now + LongestTermination)
            throw SoapFault(400, "env:Sender", {"ter:InvalidArgVal", "wsrf-rw:UnacceptableInitialTerminationTimeFault"},
                            "InitialTerminationTime must lie ahead, at most a day");
        termination = *read;
    }
    auto subscription = std::make_unique<Subscription>();
    subscription->service = this;
    // The number is taken before the filter is checked, so a request refused for its topics uses
    // one up and the ids in the log can have gaps.
    subscription->id = nextId_++;
    subscription->path = SubscriptionPathPrefix + randomHex(16);
    subscription->maker = context.client;
    subscription->termination = termination;
    // Without a topic expression both topics are wanted. With one, each topic is matched
    // separately, and a filter that names neither is refused.
    subscription->alarmTopic = subscription->cellTopic = true;
    if (const pugi::xml_node expression = child(child(request, "Filter"), "TopicExpression")) {
        subscription->alarmTopic = expressionNames(text(expression), AlarmTopic);
        subscription->cellTopic = expressionNames(text(expression), CellTopic);
        if (!subscription->alarmTopic && !subscription->cellTopic)
            throw SoapFault(400, "env:Sender", {"ter:InvalidArgVal", "wsnt:TopicNotSupportedFault"},
                            "the camera has no topic " + text(expression));
    }
    // Queued before the subscription is listed, so the first pull finds the starting state at once
    // instead of waiting for a change.
    queueState(*subscription, true, now);
    pugi::xml_node reference = append(answer, "tev:SubscriptionReference");
    append(reference, "wsa:Address", context.url(subscription->path));
    append(answer, "wsnt:CurrentTime", utcSecondsText(now));
    append(answer, "wsnt:TerminationTime", utcSecondsText(termination));
    // Taken before the pointer is moved into the map. The move leaves the object where it is, so
    // this reference, and the address planEnd gives to the timer, stay valid.
    Subscription& made = *subscription;
    subscriptions_.emplace(made.id, std::move(subscription));
    planEnd(made);
    log_.write(CamsimLog::Subscription{camera_.number, made.id, "created", utcSecondsText(termination), made.path});
}

void EventService::pull(Subscription& subscription, const pugi::xml_node& request, const OnvifContext& context)
{
    const auto timeout = parseDuration(text(child(request, "Timeout")));
    if (!timeout)
        throw faults::invalidArgument("ter:InvalidArgs", "Timeout is no duration: " + text(child(request, "Timeout")));
    const pugi::xml_node limitNode = child(request, "MessageLimit");
    // Comparing with floor refuses fractions: 2.5 differs from 2. A missing element is refused as
    // well, since the limit has no default.
    const auto limit = parseNumber(text(limitNode));
    if (!limitNode || !limit || *limit < 1 || *limit != std::floor(*limit))
        throw faults::invalidArgument("ter:InvalidArgs", "MessageLimit must be a whole number from 1");
    // A newer pull replaces one still waiting, which is answered at once;
    // the log tells the client did not wait for its answer.
    if (subscription.pull)
        log_.write(CamsimLog::Subscription{camera_.number, subscription.id, "pull_overlapped",
                                           utcSecondsText(subscription.termination), subscription.path});
    // Must come before the new pull is stored, which would overwrite the old one and leave its
    // timer running. Without an older pull this does nothing and the queue is kept.
    deliver(subscription, true);
    // The response is written later through this object, so `pull` returns without filling the
    // body it was called for.
    const LaterAnswer later = context.defer();
    // Bounded while still a floating-point number, because converting a huge value straight to
    // size_t would be undefined. The bound takes nothing from a client, as a queue holds at most
    // 100 messages.
    const std::size_t most = static_cast<std::size_t>(std::min(*limit, 1000.0));
    // A longer timeout is cut to 600 seconds rather than refused. A timeout of zero still goes
    // through the timer, which then fires after about 1 ms.
    const auto wait = std::min<std::chrono::milliseconds>(*timeout, LongestPull);
    subscription.pull = Pull{later, most, g_timeout_add(millisecondsUntil(wait), pullTimedOut, &subscription)};
    // Messages queued earlier are handed over now. The pull is stored first so that deliver can
    // answer it like one that had waited, and take down the timer just made.
    if (!subscription.queue.empty())
        deliver(subscription, false);
}

void EventService::renew(Subscription& subscription, const pugi::xml_node& request, pugi::xml_node answer)
{
    const Time now = clock_.now();
    const auto read = readTermination(child(request, "TerminationTime"), now);
    // A refused renewal throws before anything is changed, so the earlier termination time and its
    // timer stay in force.
    if (!read || *read <= now || *read > now + LongestTermination)
        throw SoapFault(400, "env:Sender", {"ter:InvalidArgVal", "wsrf-rw:UnacceptableTerminationTimeFault"},
                        "TerminationTime must lie ahead, at most a day");
    subscription.termination = *read;
    planEnd(subscription);
    append(answer, "wsnt:TerminationTime", utcSecondsText(*read));
    append(answer, "wsnt:CurrentTime", utcSecondsText(now));
    log_.write(CamsimLog::Subscription{camera_.number, subscription.id, "renewed", utcSecondsText(*read), subscription.path});
}

void EventService::planEnd(Subscription& subscription)
{
    // The old timer must go first, or after a renewal it would still end the subscription at the
    // earlier time.
    if (subscription.endTimer)
        g_source_remove(subscription.endTimer);
    subscription.endTimer =
        g_timeout_add(millisecondsUntil(subscription.termination - clock_.now()), terminationReached, &subscription);
}

// Common way out for unsubscribing, expiry and endAll; `change` is the word the log gets. An
// unknown id is ignored.
void EventService::end(int id, const char* change)
{
    const auto found = subscriptions_.find(id);
    if (found == subscriptions_.end())
        return;
    Subscription& subscription = *found->second;
    if (subscription.endTimer)
        g_source_remove(subscription.endTimer);
    // A pull still waiting hears that nothing came.
    deliver(subscription, true);
    // Logged before the erase, which destroys the subscription that the time and path are read
    // from.
    log_.write(CamsimLog::Subscription{camera_.number, id, change, utcSecondsText(subscription.termination), subscription.path});
    subscriptions_.erase(found);
}

void EventService::queueState(Subscription& subscription, bool initialized, Time time)
{
    // Adds one message for each wanted topic, the alarm topic first, with the state held in
    // moving_; callers must set moving_ beforehand. A full queue loses its oldest message for each
    // one added, so a subscriber to both topics keeps the last 50 changes.
    for (const bool alarm : {true, false}) {
        if (!(alarm ? subscription.alarmTopic : subscription.cellTopic))
            continue;
        if (subscription.queue.size() >= MaximumQueued)
            subscription.queue.pop_front();
        subscription.queue.push_back({alarm, initialized, moving_, time});
    }
}

void EventService::deliver(Subscription& subscription, bool evenEmpty)
{
    if (!subscription.pull || (subscription.queue.empty() && !evenEmpty))
        return;
    // The pull is taken out and its slot cleared before it is answered, so the same pull cannot be
    // answered twice. Its timer goes too, as pullTimedOut expects a pull to be there. The callback
    // refers to `waiting` by reference and so has to run before this method returns.
    Pull waiting = std::move(*subscription.pull);
    subscription.pull.reset();
    g_source_remove(waiting.timer);
    waiting.answer([&](pugi::xml_node body) { writePull(body, subscription, waiting.limit); });
}

void EventService::writePull(pugi::xml_node body, Subscription& subscription, std::size_t limit)
{
    pugi::xml_node answer = append(body, "tev:PullMessagesResponse");
    append(answer, "tev:CurrentTime", utcSecondsText(clock_.now() + camera_.faults.clockShift()));
    append(answer, "tev:TerminationTime", utcSecondsText(subscription.termination));
    std::size_t handed = 0;
    // Hands over the oldest first and leaves the rest queued. With a limit of 1 and both topics
    // queued, this pull gets MotionAlarm and the next one gets CellMotionDetector. With an empty
    // queue the response holds just the two times.
    for (; handed < limit && !subscription.queue.empty(); ++handed) {
        appendMessage(answer, subscription.queue.front());
        subscription.queue.pop_front();
    }
    // Empty answers are not recorded; the truth file gets the number of messages written into the
    // response.
    if (handed > 0 && camera_.faults.truth)
        camera_.faults.truth->event(camera_.index, subscription.id, handed);
}

void EventService::appendMessage(pugi::xml_node parent, const Message& message) const
{
    pugi::xml_node notification = append(parent, "wsnt:NotificationMessage");
    pugi::xml_node topic = append(notification, "wsnt:Topic", message.alarmTopic ? AlarmTopic : CellTopic);
    topic.append_attribute("Dialect") = ConcreteSet;
    pugi::xml_node content = append(append(notification, "wsnt:Message"), "tt:Message");
    content.append_attribute("UtcTime") = utcMillisecondsText(message.time).c_str();
    content.append_attribute("PropertyOperation") = message.initialized ? "Initialized" : "Changed";
    pugi::xml_node source = append(content, "tt:Source");
    // Each topic has its own source items and its own name for the state, as GetEventProperties
    // describes them.
    if (message.alarmTopic)
        appendItem(source, "Source", media::SourceToken);
    else {
        appendItem(source, "VideoSourceConfigurationToken", media::SourceConfigurationToken);
        appendItem(source, "VideoAnalyticsConfigurationToken", AnalyticsToken);
        appendItem(source, "Rule", RuleName);
    }
    appendItem(append(content, "tt:Data"), message.alarmTopic ? "State" : "IsMotion", message.moving ? "true" : "false");
}

void EventService::watchMotion()
{
    // A look can come while a timer is still pending, for instance after a trigger. Removing that
    // timer keeps a single one planned.
    if (motionTimer_) {
        g_source_remove(motionTimer_);
        motionTimer_ = 0;
    }
    // One moment serves both questions, so a change cannot fall unnoticed between reading the
    // state and asking for the next change.
    const auto now = SceneMotion::Clock::now();
    const bool moving = camera_.motion.moving(now);
    if (moving != moving_) {
        // Set before tellChange, because queueState copies moving_ into the messages.
        moving_ = moving;
        log_.write(CamsimLog::Motion{camera_.number, moving});
        if (camera_.faults.truth)
            camera_.faults.truth->motion(camera_.index, moving);
        tellChange();
    }
    // If the scene has no further change ahead, no timer is set, and the next look comes when
    // watchMotion is called again.
    if (const auto next = camera_.motion.nextChange(now))
        motionTimer_ = g_timeout_add(millisecondsUntil(*next - now), motionDue, this);
}

gboolean EventService::pullTimedOut(gpointer data)
{
    auto& subscription = *static_cast<Subscription*>(data);
    // The timer is this source, about to go: deliver must not remove it.
    subscription.pull->timer = 0;
    Pull waiting = std::move(*subscription.pull);
    subscription.pull.reset();
    // The queue is empty while a pull waits, so the client gets the current and termination times
    // without a message.
    waiting.answer([&](pugi::xml_node body) { subscription.service->writePull(body, subscription, waiting.limit); });
    return G_SOURCE_REMOVE;
}

gboolean EventService::terminationReached(gpointer data)
{
    auto& subscription = *static_cast<Subscription*>(data);
    // This source removes itself by its return value, so the id is cleared to keep end from
    // removing it as well. After end the subscription is gone and must not be touched.
    subscription.endTimer = 0;
    subscription.service->end(subscription.id, "ended");
    return G_SOURCE_REMOVE;
}

gboolean EventService::motionDue(gpointer data)
{
    auto& service = *static_cast<EventService*>(data);
    // Cleared before the look, since watchMotion would otherwise remove the source that is running
    // now. watchMotion may store a new timer here, so clearing it afterwards would lose that id.
    service.motionTimer_ = 0;
    service.watchMotion();
    return G_SOURCE_REMOVE;
}

void EventService::tellChange()
{
    // Read once, so all messages about one change carry the same time. Both topics are queued
    // before deliver, which lets a waiting pull with room for two get them in one response.
    const Time time = clock_.now() + camera_.faults.clockShift();
    for (auto& [id, subscription] : subscriptions_) {
        queueState(*subscription, false, time);
        deliver(*subscription, false);
    }
}

void EventService::endAll()
{
    // end erases the entry it is given, so taking the first one each time empties the map without
    // holding an iterator across an erase.
    while (!subscriptions_.empty())
        end(subscriptions_.begin()->first, "ended");
}

void EventService::motionEvent()
{
    // The turned state stays until the next look at the scene. If the scene is still, this sends
    // true, and the next watchMotion finds false and sends that as a further change.
    moving_ = !moving_;
    tellChange();
}
