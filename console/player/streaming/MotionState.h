#pragma once
#include "OnvifTypes.h"

#include <map>
#include <string>

// Whether a camera sees motion, from its event messages: each motion topic
// and source (VideoSource/MotionAlarm's State, the cell motion detector's
// IsMotion) tells motion or none, and the camera sees motion while any of
// them tells it. A camera that tells one motion on both topics makes one
// start and one end. Messages of other topics change nothing. At most
// MostSources sources are told apart; those past them share one more state, so a
// camera naming a new source in every message cannot grow the map.
class MotionState {
public:
    enum class Change { None, Started, Ended };
    static constexpr std::size_t MostSources = 64;

    Change take(const OnvifEventMessage& message);
    // A new subscription tells each state afresh: what the last one told is
    // forgotten, but a motion under way does not start again.
    void resubscribed() { told_.clear(); }
    bool moving() const { return moving_; }
    std::size_t sources() const { return told_.size(); }

private:
    std::map<std::string, bool> told_; // by topic and source
    bool moving_ = false;
};
