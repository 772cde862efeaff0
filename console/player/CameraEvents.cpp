#include "CameraEvents.h"

#include "CallGate.h"
#include "RetryDelay.h"
#include "UtcText.h"
#include "WorkerEnd.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

using namespace std::chrono;

namespace {

std::string secondsText(seconds value) { return std::to_string(value.count()) + " s"; }

std::string until(const OnvifTermination& termination)
{
    return termination.terminationTime ? "until " + utcMillisecondsText(*termination.terminationTime)
                                             + " (the camera's time)"
                                       : "ok";
}

// Halfway to the termination the camera gave (the time asked, when it gave
// none that reads): a pull under way has ended by then, and a renewal that
// fails leaves time to subscribe again. Never sooner than RenewalFloor, so
// a camera that gives a termination of now is not renewed in a loop.
steady_clock::time_point renewalDue(const OnvifTermination& termination, seconds asked)
{
    milliseconds span = asked;
    if (termination.currentTime && termination.terminationTime)
        span = std::max(milliseconds(0), *termination.terminationTime - *termination.currentTime);
    return steady_clock::now() + std::max<milliseconds>(span / 2, CameraEvents::RenewalFloor);
}

} // namespace

struct CameraEvents::Shared {
    Shared(OnvifClient client, Timing timing, Hooks hooks)
        : client(std::move(client)), timing(timing), hooks(std::move(hooks))
    {
    }

    void post(std::function<void()> function)
    {
        gate.pass([&] { hooks.toWindow(std::move(function)); });
    }
    void tell(std::string what, std::string outcome)
    {
        post([told = hooks.told, what = std::move(what), outcome = std::move(outcome)] { told(what, outcome); });
    }
    bool closingNow()
    {
        const std::lock_guard lock(guard);
        return closing;
    }
    // Waits out the delay; true when the events end first.
    bool pause(steady_clock::duration delay)
    {
        std::unique_lock lock(guard);
        return changed.wait_for(lock, delay, [this] { return closing; });
    }

    OnvifClient client; // the loop's own
    const Timing timing;
    const Hooks hooks;
    CallGate gate;
    std::mutex guard;
    std::condition_variable changed;
    std::optional<OnvifSubscription> subscription; // the one standing, for the Unsubscribe at the end
    bool closing = false;
    bool ended = false;
};

CameraEvents::CameraEvents(OnvifClient client, Timing timing, Hooks hooks)
    : shared_(std::make_shared<Shared>(std::move(client), timing, std::move(hooks))), canceller_(shared_->client)
{
    if (shared_->hooks.observer)
        shared_->client.setObserver([shared = shared_.get()](const OnvifExchange& exchange) {
            shared->gate.pass([&] { shared->hooks.observer(exchange); });
        });
    thread_ = std::thread([shared = shared_] { serve(shared); });
}

void CameraEvents::stop()
{
    if (stopping_)
        return;
    stopping_ = true;
    stopped_ = steady_clock::now();
    {
        const std::lock_guard lock(shared_->guard);
        shared_->closing = true;
    }
    shared_->changed.notify_all();
    canceller_.cancel();
}

CameraEvents::~CameraEvents()
{
    stop();
    endWorker(thread_, *shared_, stopped_ + JoinLimit);
}

void CameraEvents::serve(const std::shared_ptr<Shared>& shared)
{
    follow(*shared);
    std::optional<OnvifSubscription> standing;
    {
        const std::lock_guard lock(shared->guard);
        standing = shared->subscription;
    }
    if (standing) {
        // The loop's client is cancelled; a copy of its own, within the time
        // the window waits.
        OnvifClient ending = shared->client.withOwnCancel();
        ending.setDeadline(steady_clock::now() + JoinLimit);
        try {
            ending.unsubscribe(*standing);
        } catch (const std::exception&) {
            // The camera drops it at its termination time anyway.
        }
    }
    {
        const std::lock_guard lock(shared->guard);
        shared->ended = true;
    }
    shared->changed.notify_all();
}

// Subscribes, pulls and renews until the events end; a lost subscription is
// made again after a delay.
void CameraEvents::follow(Shared& shared)
{
    OnvifClient& client = shared.client;
    const Timing& timing = shared.timing;
    RetryDelay delay;
    while (!shared.closingNow()) {
        try {
            client.setDeadline(steady_clock::now() + timing.callTimeout);
            const OnvifSubscription subscription = client.createPullPointSubscription(timing.termination);
            {
                const std::lock_guard lock(shared.guard);
                shared.subscription = subscription;
            }
            steady_clock::time_point renewal = renewalDue(subscription.termination, timing.termination);
            shared.tell("events subscribed", until(subscription.termination));
            for (;;) {
                const auto left = renewal - steady_clock::now();
                if (left <= steady_clock::duration::zero()) {
                    client.setDeadline(steady_clock::now() + timing.callTimeout);
                    const OnvifTermination renewed = client.renew(subscription, timing.termination);
                    renewal = renewalDue(renewed, timing.termination);
                    shared.tell("events renewed", until(renewed));
                    continue;
                }
                client.clearDeadline();
                const seconds wait = std::clamp(duration_cast<seconds>(left), seconds(1), PullTimeout);
                const auto pulled = steady_clock::now();
                OnvifPull pull = client.pullMessages(subscription, wait, MessageLimit);
                delay.reset();
                // A camera may send more than asked: the rest is dropped, and told.
                const std::size_t sent = pull.messages.size();
                const bool flooded = sent > static_cast<std::size_t>(MessageLimit);
                if (flooded) {
                    pull.messages.resize(MessageLimit);
                    shared.tell("events dropped", "the camera sent " + std::to_string(sent)
                                                      + " messages in one pull, asked at most "
                                                      + std::to_string(MessageLimit) + ": "
                                                      + std::to_string(sent - MessageLimit) + " dropped");
                }
                for (OnvifEventMessage& message : pull.messages)
                    shared.post([told = shared.hooks.message, message = std::move(message)] { told(message); });
                // An empty or flooded answer that came at once is not asked
                // again at once: a camera that answers so in a loop is pulled
                // once a second.
                const auto spent = steady_clock::now() - pulled;
                if ((sent == 0 || flooded) && spent < PullFloor && shared.pause(PullFloor - spent))
                    return;
            }
        } catch (const std::exception& failure) {
            {
                const std::lock_guard lock(shared.guard);
                if (shared.closing)
                    return; // cancelled as the events end
                shared.subscription.reset();
            }
            const auto* onvif = dynamic_cast<const OnvifFailure*>(&failure);
            if (onvif && onvif->cause() == OnvifFailure::Cause::NoService) {
                shared.tell("no events", failure.what());
                return;
            }
            const seconds wait = delay.next();
            const bool refused = onvif && onvif->cause() == OnvifFailure::Cause::TooLarge;
            shared.tell(refused ? "events refused" : "events lost",
                        std::string(failure.what()) + "; subscribing again in " + secondsText(wait));
            if (shared.pause(wait))
                return;
        }
    }
}
