#include "CameraEvents.h"

#include "RetryDelay.h"
#include "UtcText.h"

#include <algorithm>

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

// Hands what the events tell to the window's thread.
void tell(Worker::Turn& turn, const CameraEvents::Hooks& hooks, std::string what, std::string outcome)
{
    turn.toWindow([told = hooks.told, what = std::move(what), outcome = std::move(outcome)] { told(what, outcome); });
}

} // namespace

CameraEvents::CameraEvents(OnvifClient client, Timing timing, Hooks hooks)
    : canceller_(client), worker_(hooks.toWindow, [canceller = canceller_]() mutable { canceller.cancel(); })
{
    if (hooks.observer)
        client.setObserver(worker_.gated(hooks.observer));
    worker_.post([client = std::move(client), timing, hooks = std::move(hooks)](Worker::Turn& turn) mutable {
        serve(client, timing, hooks, turn);
    });
}

void CameraEvents::serve(OnvifClient& client, const Timing& timing, const Hooks& hooks, Worker::Turn& turn)
{
    std::optional<OnvifSubscription> standing;
    follow(client, timing, hooks, turn, standing);
    if (!standing)
        return;
    // The loop's client is cancelled; a copy of its own, within the time
    // the window waits.
    OnvifClient ending = client.withOwnCancel();
    ending.setDeadline(steady_clock::now() + Worker::JoinLimit);
    try {
        ending.unsubscribe(*standing);
    } catch (const std::exception&) {
        // The camera drops it at its termination time anyway.
    }
}

// Subscribes, pulls and renews until the events end; a lost subscription is
// made again after a delay.
void CameraEvents::follow(OnvifClient& client, const Timing& timing, const Hooks& hooks, Worker::Turn& turn,
                          std::optional<OnvifSubscription>& standing)
{
    RetryDelay delay;
    while (!turn.stopping()) {
        try {
            client.setDeadline(steady_clock::now() + timing.callTimeout);
            const OnvifSubscription subscription = client.createPullPointSubscription(timing.termination);
            standing = subscription;
            steady_clock::time_point renewal = renewalDue(subscription.termination, timing.termination);
            tell(turn, hooks, "events subscribed", until(subscription.termination));
            for (;;) {
                const auto left = renewal - steady_clock::now();
                if (left <= steady_clock::duration::zero()) {
                    client.setDeadline(steady_clock::now() + timing.callTimeout);
                    const OnvifTermination renewed = client.renew(subscription, timing.termination);
                    renewal = renewalDue(renewed, timing.termination);
                    tell(turn, hooks, "events renewed", until(renewed));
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
                    tell(turn, hooks, "events dropped", "the camera sent " + std::to_string(sent)
                                                      + " messages in one pull, asked at most "
                                                      + std::to_string(MessageLimit) + ": "
                                                      + std::to_string(sent - MessageLimit) + " dropped");
                }
                for (OnvifEventMessage& message : pull.messages)
                    turn.toWindow([told = hooks.message, message = std::move(message)] { told(message); });
                // An empty or flooded answer that came at once is not asked
                // again at once: a camera that answers so in a loop is pulled
                // once a second.
                const auto spent = steady_clock::now() - pulled;
                if ((sent == 0 || flooded) && spent < PullFloor && turn.pause(PullFloor - spent))
                    return;
            }
        } catch (const std::exception& failure) {
            if (turn.stopping())
                return; // cancelled as the events end
            standing.reset();
            const auto* onvif = dynamic_cast<const OnvifFailure*>(&failure);
            if (onvif && onvif->cause() == OnvifFailure::Cause::NoService) {
                tell(turn, hooks, "no events", failure.what());
                return;
            }
            const seconds wait = delay.next();
            const bool refused = onvif && onvif->cause() == OnvifFailure::Cause::TooLarge;
            tell(turn, hooks, refused ? "events refused" : "events lost",
                        std::string(failure.what()) + "; subscribing again in " + secondsText(wait));
            if (turn.pause(wait))
                return;
        }
    }
}
