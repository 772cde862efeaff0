#pragma once
#include "OnvifClient.h"
#include "Worker.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// Reads one camera's events on a worker of its own: a PullPoint subscription
// (CreatePullPointSubscription), PullMessages in a loop, each waiting up to
// PullTimeout on the camera, the subscription renewed halfway to its
// termination time. What the camera sends is bounded: at most MessageLimit
// messages a pull, renewals and quick pulls floored (RenewalFloor, PullFloor). A subscription lost (a fault, the camera gone) is made
// again after the growing delays of a lost stream (RetryDelay); a camera
// without an event service is told once, and the thread ends.
//
// What it has to tell goes to the window's thread through toWindow, until
// the events end: from then on nothing reaches the hooks.
class CameraEvents {
public:
    using ToWindow = Worker::ToWindow;

    struct Hooks {
        ToWindow toWindow;
        std::function<void(const OnvifEventMessage&)> message; // on the window's thread
        // A change of the subscription: "events subscribed", "events renewed",
        // "events lost", "events refused" (lost to an answer too large),
        // "events dropped" (messages past the limit), "no events", with its
        // outcome; on the window's thread.
        std::function<void(const std::string& what, const std::string& outcome)> told;
        std::function<void(const OnvifExchange&)> observer; // on the events' thread; may be empty
    };
    struct Timing {
        std::chrono::seconds termination{60}; // asked of each subscription and renewal
        std::chrono::seconds callTimeout{10}; // each call but the pulls
    };

    static constexpr std::chrono::seconds PullTimeout{10};
    // Asked of each pull; messages past it in an answer are dropped.
    static constexpr int MessageLimit = 100;
    // The least time between renewals, and between pulls whose answer came
    // at once empty or past MessageLimit.
    static constexpr std::chrono::seconds RenewalFloor{1};
    static constexpr std::chrono::seconds PullFloor{1};
    // `client` is the loop's own, cancelled apart from the camera's commands.
    CameraEvents(OnvifClient client, Timing timing, Hooks hooks);
    // stop(), then waits for the thread until Worker::JoinLimit has passed
    // since stop(); a thread still busy (its Unsubscribe unanswered) is left
    // to end by itself within its own limit. The subscription's Unsubscribe
    // goes within that second, from the ending thread.
    ~CameraEvents() = default;
    CameraEvents(const CameraEvents&) = delete;
    CameraEvents& operator=(const CameraEvents&) = delete;

    // Ends the pull under way at once; the thread unsubscribes and ends.
    // Returns without waiting, so the camera's other parts can end meanwhile.
    void stop() { worker_.stop(); }

private:
    // Subscribes, pulls and renews until the events end; `standing` is the
    // subscription standing then, for the Unsubscribe.
    static void follow(OnvifClient& client, const Timing& timing, const Hooks& hooks, Worker::Turn& turn,
                       std::optional<OnvifSubscription>& standing);
    static void serve(OnvifClient& client, const Timing& timing, const Hooks& hooks, Worker::Turn& turn);

    OnvifClient canceller_; // a copy: cancelling it cancels the loop's client
    Worker worker_;
};
