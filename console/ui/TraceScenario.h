#pragma once
#include "ScenarioRecorder.h"

#include <memory>
#include <string>
#include <vector>

struct TraceEntry;

// The steps the console's actions in a trace stand for, in order, each job
// step expecting the message type its last reply had: what a tester did, as
// a scenario orvane-run can run again. The parts of an action that its step
// does again by itself (the preset load after an add, the commands after a
// preset's save, the player's values after a picture change) are not steps
// of their own; calls that only ask the player, camera and stream entries
// and events are none. The camera's password becomes ${PASSWORD}.
std::vector<ScenarioStep> stepsOfTrace(const std::vector<std::shared_ptr<const TraceEntry>>& entries);
