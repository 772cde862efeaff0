/*
 * Turns what CameraEvents delivers into trace entries and motion changes. Each message passes
 * through take(), which updates motion_ first, then writes the trace, and calls the owner's hooks
 * only if the motion state changed. Reports about the subscription itself are traced too, and a
 * refusal is also passed on as a note.
 */
#include "EventWatch.h"

#include "LinkTrace.h"
#include "UtcText.h"

namespace {

std::string itemsText(const OnvifEventMessage::Items& items)
{
    // Two items read "a=1, b=2"; no items give an empty text.
    std::string text;
    for (const auto& [name, value] : items)
        text += (text.empty() ? "" : ", ") + name + "=" + value;
    return text;
}

} // namespace

EventWatch::EventWatch(OnvifClient client, CameraEvents::Timing timing, const LinkTrace& trace, std::string camera,
                       Hooks hooks)
    : trace_(trace), camera_(std::move(camera)), hooks_(std::move(hooks))
{
    CameraEvents::Hooks events;
    events.toWindow = news_.open();
    events.message = [this](const OnvifEventMessage& message) { take(message); };
    events.told = [this](const std::string& what, const std::string& outcome) {
        // motion_ hears of a new subscription before the entry is traced.
        if (what == "events subscribed")
            motion_.resubscribed();
        trace_.event(what, outcome, camera_);
        if (what == "events refused")
            hooks_.noted(outcome);
    };
    events.observer = trace.exchangeObserver();
    // Created last, once the hooks it takes are complete; as the last member it is also destroyed
    // first, while news_ and motion_ still exist.
    events_ = std::make_unique<CameraEvents>(std::move(client), timing, std::move(events));
}

void EventWatch::take(const OnvifEventMessage& message)
{
    const MotionState::Change change = motion_.take(message);
    // Empty for a message that is not about motion, whose data items then serve as the outcome.
    const std::optional<bool> motion = motionOf(message);
    std::string outcome = motion ? (*motion ? "motion" : "no motion") : itemsText(message.data);
    if (change != MotionState::Change::None)
        outcome += change == MotionState::Change::Started ? " (motion starts)" : " (motion ends)";
    trace_.event(message.topic, outcome, camera_,
                 {{"cameraTime", message.time ? utcMillisecondsText(*message.time) : std::string()},
                  {"operation", message.operation},
                  {"source", itemsText(message.source)}},
                 "Source: " + itemsText(message.source) + "\nData: " + itemsText(message.data));
    // A message that leaves the motion state as it was ends here, traced but without a hook
    // called.
    if (change == MotionState::Change::None)
        return;
    hooks_.changed();
    if (change == MotionState::Change::Started)
        hooks_.motionStarted();
}
