#pragma once
#include "CamsimClock.h"
#include "CamsimLog.h"
#include "OnvifService.h"

#include <glib.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct Camera;

// The event service: pull-point subscriptions to the camera's two motion
// topics, tns1:VideoSource/MotionAlarm (State) and
// tns1:RuleEngine/CellMotionDetector/Motion (IsMotion). A subscription
// starts with each topic's state (Initialized), then gets every change of
// the scene's motion (Changed); PullMessages waits, up to its timeout, until
// there is something to hand over, without holding up anything else. A
// subscription ends when unsubscribed or at its termination time. Its
// address is random, and only the address that made it may use it. Runs on
// the main context: its timers are GLib sources, none while nothing is due.
class EventService : public OnvifService {
public:
    static constexpr int MaximumSubscriptions = 16;
    static constexpr std::size_t MaximumQueued = 100; // older messages are dropped
    static constexpr std::chrono::seconds DefaultTermination{60};
    static constexpr std::chrono::seconds LongestTermination{86400};
    static constexpr std::chrono::seconds LongestPull{600};

    EventService(Camera& camera, CamsimClock clock, CamsimLog& log);
    ~EventService() override;
    EventService(const EventService&) = delete;
    EventService& operator=(const EventService&) = delete;

    bool answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                const OnvifContext& context) override;
    void capabilities(pugi::xml_node parent) const override;

    // Looks at the scene's motion now (after a trigger, or when a change was
    // due), tells the subscriptions of a change, and plans the next look.
    void watchMotion();
    // Every subscription ends at once, as a camera that lost them.
    void endAll();
    // One motion event (the state turned over) to every subscriber, outside the scene's own motion.
    void motionEvent();

private:
    using Time = CamsimClock::Clock::time_point;
    struct Message {
        bool alarmTopic; // MotionAlarm, else CellMotionDetector
        bool initialized;
        bool moving;
        Time time;
    };
    struct Pull {
        LaterAnswer answer;
        std::size_t limit;
        guint timer;
    };
    struct Subscription {
        EventService* service;
        int id;           // in order of making, for the log
        std::string path; // its address: random, not guessed from another
        std::string maker; // the client address that made it
        Time termination;
        bool alarmTopic;  // wanted by the filter
        bool cellTopic;
        std::deque<Message> queue;
        std::optional<Pull> pull;
        guint endTimer = 0;
    };

    void create(const pugi::xml_node& request, pugi::xml_node answer, const OnvifContext& context);
    Subscription& subscriptionAt(const OnvifContext& context);
    void pull(Subscription& subscription, const pugi::xml_node& request, const OnvifContext& context);
    void renew(Subscription& subscription, const pugi::xml_node& request, pugi::xml_node answer);
    void planEnd(Subscription& subscription);
    void end(int id, const char* change);
    void queueState(Subscription& subscription, bool initialized, Time time);
    // Hands queued messages to a waiting pull, or nothing at all to it when
    // `evenEmpty`.
    void deliver(Subscription& subscription, bool evenEmpty);
    // Queues the motion state now to every subscription and hands it over.
    void tellChange();
    void writePull(pugi::xml_node body, Subscription& subscription, std::size_t limit);
    void appendMessage(pugi::xml_node parent, const Message& message) const;
    static gboolean pullTimedOut(gpointer subscription);
    static gboolean terminationReached(gpointer subscription);
    static gboolean motionDue(gpointer service);

    Camera& camera_;
    const CamsimClock clock_;
    CamsimLog& log_;
    std::map<int, std::unique_ptr<Subscription>> subscriptions_;
    int nextId_ = 1;
    bool moving_ = false;
    guint motionTimer_ = 0;
};
