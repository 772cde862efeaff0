/*
 * Reduces the motion messages of several sources to one start and one end by keeping the last
 * state of each.
 */
#include "MotionState.h"

#include <algorithm>

MotionState::Change MotionState::take(const OnvifEventMessage& message)
{
    const std::optional<bool> motion = motionOf(message);
    if (!motion)
        return Change::None;
    std::string source = message.topic;
    for (const auto& [name, value] : message.source)
        source += '\n' + name + '=' + value;
    // A source already known keeps its own entry even when the map is full.
    if (told_.size() >= MostSources && !told_.contains(source))
        source = "\n(further sources)"; // no topic starts with a line end
    // A deleted source no longer counts, which may itself end the motion.
    if (message.operation == "Deleted")
        told_.erase(source);
    else
        told_[source] = *motion;
    const bool moving = std::any_of(told_.begin(), told_.end(), [](const auto& told) { return told.second; });
    if (moving == moving_)
        return Change::None;
    moving_ = moving;
    return moving ? Change::Started : Change::Ended;
}
