#pragma once
#include "OnvifClient.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Reads one camera's events on a thread of its own: a PullPoint subscription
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
    // Hands a function to the window's thread to run there; never runs it.
    using ToWindow = std::function<void(std::function<void()>)>;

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
    // The longest the window waits for the thread once the events end; the
    // subscription's Unsubscribe goes within it, from the ending thread.
    static constexpr std::chrono::seconds JoinLimit{1};

    // `client` is the loop's own, cancelled apart from the camera's commands.
    CameraEvents(OnvifClient client, Timing timing, Hooks hooks);
    // stop(), then waits for the thread until JoinLimit has passed since
    // stop(); a thread still busy (its Unsubscribe unanswered) is left to
    // end by itself within its own limit.
    ~CameraEvents();
    CameraEvents(const CameraEvents&) = delete;
    CameraEvents& operator=(const CameraEvents&) = delete;

    // Ends the pull under way at once; the thread unsubscribes and ends.
    // Returns without waiting, so the camera's other parts can end meanwhile.
    void stop();

private:
    struct Shared;
    static void serve(const std::shared_ptr<Shared>& shared);
    static void follow(Shared& shared);

    std::shared_ptr<Shared> shared_;
    OnvifClient canceller_; // a copy: cancelling it cancels the loop's client
    std::chrono::steady_clock::time_point stopped_;
    bool stopping_ = false;
    std::thread thread_;
};
