#include "TraceScenario.h"

#include "MessageDocument.h"
#include "Trace.h"
#include "VideoCommands.h"

#include <algorithm>
#include <optional>

namespace {

// The last word of a job's name: "ExecParameter SetDOon", "RunOnlineJob
// bs_Admin.Device SavePreset".
std::string commandOf(const std::string& what) { return what.substr(what.rfind(' ') + 1); }

// A value of the message by its name; empty when it has none.
std::string valueOf(const MessageDocument& message, const std::string& name)
{
    for (const auto& [named, value] : message.ListValues())
        if (named == name)
            return value;
    return {};
}

// The values of the message a job's request carries (a device command's
// parameter or a job's message), from the entry's detail.
MessageDocument carried(const TraceEntry& entry)
{
    MessageDocument request;
    MessageDocument inner;
    try {
        request.SetXml(entry.detail.substr(0, entry.detail.find("\n\n")));
        const std::string parameter = valueOf(request, "Parameter");
        inner.SetXml(parameter.empty() ? valueOf(request, "JobKovMsg") : parameter);
    } catch (const std::exception&) {
        // A detail cut at its bound: no values to read.
    }
    return inner;
}

int number(const MessageDocument& values, const char* name)
{
    try {
        return std::stoi(valueOf(values, name));
    } catch (const std::exception&) {
        return 0;
    }
}

// The arguments of a call as the trace describes it ("AddCamera(2, \"di\",
// ...)"): a text argument is the quoted text up to a quote that a comma or
// the closing bracket follows.
std::vector<std::string> callArguments(const std::string& call)
{
    std::vector<std::string> arguments;
    std::size_t at = call.find('(');
    if (at == std::string::npos)
        return arguments;
    ++at;
    while (at < call.size()) {
        std::size_t end;
        if (call[at] == '"') {
            end = call.find("\", ", at + 1);
            if (end == std::string::npos)
                end = call.rfind("\")");
            if (end == std::string::npos || end < at + 1)
                return {};
            arguments.push_back(call.substr(at + 1, end - at - 1));
            at = end + 3;
        } else {
            end = call.find_first_of(",)", at);
            if (end == std::string::npos)
                return {};
            arguments.push_back(call.substr(at, end - at));
            at = end + 2;
        }
    }
    return arguments;
}

// The add-camera step's values from the player's AddCamera call.
ScenarioStep::Values addedCamera(const TraceEntry& entry)
{
    const std::vector<std::string> a = callArguments(entry.detail.substr(0, entry.detail.find('\n')));
    if (a.size() != 22)
        return {};
    return {{"ip", a[8]},          {"port", a[9]},          {"account", a[20]},      {"password", "${PASSWORD}"},
            {"node-key", a[19]},   {"device-key", a[3]},    {"channel", a[10]},      {"device-lib", a[2]}};
}

// The steps of the player's calls, by what the trace says the call does.
std::optional<ScenarioStep> playerStep(const std::string& what)
{
    static const std::pair<const char*, const char*> plain[] = {
        {"Play", "play"},          {"Pause", "pause"},       {"Remove cameras", "remove-camera"},
        {"Cruise", "cruise"},      {"Stop moving", "stop"},  {"Go home", "home"},
        {"Patrol", "patrol"},      {"Pan left", "pan-left"}, {"Pan right", "pan-right"},
        {"Tilt up", "tilt-up"},    {"Tilt down", "tilt-down"}, {"Zoom in", "zoom-in"},
        {"Zoom out", "zoom-out"}};
    for (const auto& [said, action] : plain)
        if (what == said || what.rfind(std::string(said) + " (", 0) == 0)
            return ScenarioStep{action, {}, {}, {}};
    static const std::pair<const char*, const char*> valued[] = {
        {"Decoding ", "decode"}, {"Talk ", "talk"}, {"Speed ", "speed"}};
    for (const auto& [said, action] : valued)
        if (what.rfind(said, 0) == 0)
            return ScenarioStep{action, what.substr(std::string(said).size()), {}, {}};
    return std::nullopt;
}

class TraceSteps {
public:
    std::vector<ScenarioStep> steps;

    void take(const TraceEntry& entry)
    {
        if (!entry.ended)
            return;
        if (entry.kind == TraceEntry::Kind::Job)
            job(entry);
        else if (entry.kind == TraceEntry::Kind::Player)
            player(entry);
    }

private:
    void job(const TraceEntry& entry)
    {
        const std::string command = commandOf(entry.what);
        lastWasRemove_ = false;
        const auto part = std::find(parts_.begin(), parts_.end(), command);
        if (part != parts_.end()) {
            // The parts come in order: those before are past; a save
            // removes every position of the old name, one command each.
            parts_.erase(parts_.begin(), command == "RemovePreset" ? part : part + 1);
            jobPart(command, entry);
        }
        else if (!jobStep(command, entry))
            return;
        // The job server, named before the step of its first job.
        const std::string server = entry.fields.empty() ? "" : entry.fields.front().second;
        if (!server.empty() && server != server_) {
            server_ = server;
            steps.insert(steps.end() - 1, {"job-server", server, {}, {}});
        }
        // Only a reply has a type to expect. A refusal, or a request that
        // failed, ends the action: what follows is the tester's again.
        const bool replied = entry.outcome.rfind("reply", 0) == 0;
        const std::string type = replied ? replyTypeOf(entry.detail) : "";
        if (replied)
            steps.back().expect = {{"type", type}};
        if (!replied || type == "S" || type == "E" || type == "W") {
            parts_.clear();
            replayAhead_ = 0;
        }
    }

    // The step a job begins; false for a job that is no action's start.
    bool jobStep(const std::string& command, const TraceEntry& entry)
    {
        const MessageDocument values = carried(entry);
        parts_.clear();
        if (command == "SetDOon" || command == "SetDOoff") {
            steps.push_back({command == "SetDOon" ? "do-on" : "do-off", {}, {}, {}});
        } else if (command == "SetVideo") {
            videoStep(values);
            parts_ = {"SetQuality"};
        } else if (command == "QueryQuality") {
            steps.push_back({"query-quality", {}, {}, {}});
        } else if (command == "SavePreset") {
            steps.push_back(
                {"preset-save", {}, {{"no", valueOf(values, "PresetNo")}, {"name", valueOf(values, "PresetName")}}, {}});
            parts_ = {"RemovePreset", "SetPreset", "GetConfig", "SetPatrolList"};
        } else if (command == "GoPreset" || command == "RemovePreset") {
            steps.push_back(
                {command == "GoPreset" ? "preset-choose" : "preset-remove", valueOf(values, "PresetNo"), {}, {}});
            parts_ = {"GetConfig"};
        } else if (command == "GetConfig") {
            steps.push_back({"patrol-list", {}, {}, {}});
            parts_ = {"SetPatrolList"};
        } else if (command == "LoadPresetByNodeKey") {
            steps.push_back({"preset-list", {}, {}, {}});
        } else {
            return false;
        }
        return true;
    }

    void jobPart(const std::string& command, const TraceEntry& entry)
    {
        if (command == "SetQuality") {
            // The bars that moved, now known: the picture step becomes theirs.
            const MessageDocument values = carried(entry);
            const std::pair<const char*, int VideoValues::*> bars[] = {{"Contrast", &VideoValues::contrast},
                                                                       {"Hue", &VideoValues::hue},
                                                                       {"Bright", &VideoValues::brightness},
                                                                       {"Saturation", &VideoValues::saturation}};
            const char* const names[] = {"contrast", "hue", "brightness", "saturation"};
            ScenarioStep::Values moved;
            for (std::size_t k = 0; k < 4; ++k) {
                const int value = number(values, bars[k].first);
                if (!videoKnown_ || value != video_.*bars[k].second)
                    moved.emplace_back(names[k], std::to_string(value));
                video_.*bars[k].second = value;
            }
            if (steps.back().action == "set-video")
                steps.back().values = moved;
            videoKnown_ = true;
            // Taken (a refusal clears it again): the player gets the values
            // and is paused and played again.
            replayAhead_ = 2;
        }
    }

    // A picture change: the compression or rotation when that moved, else
    // the bars (known once SetQuality comes).
    void videoStep(const MessageDocument& values)
    {
        const int compression = number(values, "Compression");
        const int rotation = number(values, "Rotation");
        if (compression != video_.compression)
            steps.push_back({"compression", std::to_string(compression), {}, {}});
        else if (rotation != video_.rotation)
            steps.push_back({"rotation", std::to_string(rotation), {}, {}});
        else
            steps.push_back({"set-video", {}, {}, {}});
        video_.compression = compression;
        video_.rotation = rotation;
    }

    void player(const TraceEntry& entry)
    {
        const std::string& what = entry.what;
        // The player's values after a picture change, the options after
        // Play, and whatever only asks the player are parts, not actions.
        static const char* const parts[] = {"Contrast ", "Hue ",      "Brightness ", "Saturation ",
                                            "Compression level ",     "Option 24 ",  "Option 33 ",
                                            "Audio ",                 "Which camera", "Refresh locale"};
        if (std::any_of(std::begin(parts), std::end(parts),
                        [&](const char* p) { return what.rfind(p, 0) == 0; }))
            return;
        if (what.rfind("Add camera ", 0) == 0) {
            // The add removes the cameras before: one step.
            if (!steps.empty() && steps.back().action == "remove-camera" && lastWasRemove_)
                steps.pop_back();
            steps.push_back({"add-camera", {}, addedCamera(entry), {}});
            parts_ = {"LoadPresetByNodeKey"};
            lastWasRemove_ = false;
            return;
        }
        std::optional<ScenarioStep> step = playerStep(what);
        lastWasRemove_ = step && step->action == "remove-camera";
        if (!step)
            return;
        if (replayAhead_ > 0 && (what == "Pause" || what == "Play")) {
            --replayAhead_;
            return;
        }
        replayAhead_ = 0;
        parts_.clear();
        steps.push_back(std::move(*step));
    }

    std::string server_;
    std::vector<std::string> parts_; // the jobs still to come that are the last step's own, in order
    VideoValues video_;
    bool videoKnown_ = false;
    bool lastWasRemove_ = false;
    int replayAhead_ = 0; // the Pause and Play a taken picture change still ends with
};

} // namespace

std::vector<ScenarioStep> stepsOfTrace(const std::vector<std::shared_ptr<const TraceEntry>>& entries)
{
    TraceSteps steps;
    for (const auto& entry : entries)
        steps.take(*entry);
    return std::move(steps.steps);
}
