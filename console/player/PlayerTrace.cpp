/*
 * Numbers each line as it arrives and drops the oldest beyond the capacity; the numbering runs on
 * regardless.
 */
#include "PlayerTrace.h"

void PlayerTrace::record(const PlayerOperation& op, const VariantList& args) { push(describeCall(op, args)); }

void PlayerTrace::note(const std::string& event) { push("-> " + event); }

void PlayerTrace::push(const std::string& line)
{
    lines_.push_back(std::to_string(++count_) + "  " + line);
    while (lines_.size() > capacity_)
        lines_.pop_front();
}
