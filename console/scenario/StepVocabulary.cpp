/*
 * Answers what a scenario may say: which steps, expectations and settings exist, and what form
 * their values take. The tables are constant and the functions only look things up in them, so
 * calls share no changing state. A step name leads through `stepKind` to its row, whose value
 * kinds `readsAs` can then test against the text. Expectations go the same way, with
 * `expectationKind` supplying the kind. Nothing here throws over a bad name or value: the answer
 * is false or a null pointer.
 */
#include "StepVocabulary.h"

#include <array>
#include <charconv>
#include <cstdlib>

namespace {

// Each row gives name, shape, kind of a plain value, accepted names, numeric names, required names
// and the camera flag. Steps without a plain value still write `Text`, only to reach the later
// columns. The size must equal the number of rows: one too large leaves a row with a null
// `action`, which the comparisons below cannot take.
const std::array<StepKind, 34> Steps{{
    {"job-server", StepShape::Value, ValueKind::HostPort},
    {"load-catalogue", StepShape::Named, ValueKind::Text, {"kind", "name"}, {}, {"kind", "name"}},
    {"pick-device", StepShape::Value, ValueKind::Text},
    {"add-camera", StepShape::Named, ValueKind::Text,
     {"ip", "port", "account", "password", "node-key", "device-key", "channel", "device-lib"},
     {"port", "device-key", "channel"}, {}, true},
    {"remove-camera", StepShape::Nothing, ValueKind::Text, {}, {}, {}, true},
    {"play", StepShape::Nothing, ValueKind::Text, {}, {}, {}, true},
    {"pause", StepShape::Nothing, ValueKind::Text, {}, {}, {}, true},
    {"decode", StepShape::Value, ValueKind::OnOff, {}, {}, {}, true},
    {"talk", StepShape::Value, ValueKind::OnOff, {}, {}, {}, true},
    {"pan-left", StepShape::OptionalValue, ValueKind::Number, {}, {}, {}, true},
    {"pan-right", StepShape::OptionalValue, ValueKind::Number, {}, {}, {}, true},
    {"tilt-up", StepShape::OptionalValue, ValueKind::Number, {}, {}, {}, true},
    {"tilt-down", StepShape::OptionalValue, ValueKind::Number, {}, {}, {}, true},
    {"zoom-in", StepShape::OptionalValue, ValueKind::Number, {}, {}, {}, true},
    {"zoom-out", StepShape::OptionalValue, ValueKind::Number, {}, {}, {}, true},
    {"home", StepShape::Nothing, ValueKind::Text, {}, {}, {}, true},
    {"stop", StepShape::Nothing, ValueKind::Text, {}, {}, {}, true},
    {"cruise", StepShape::Nothing, ValueKind::Text, {}, {}, {}, true},
    {"patrol", StepShape::Nothing, ValueKind::Text, {}, {}, {}, true},
    {"speed", StepShape::Value, ValueKind::Number, {}, {}, {}, true},
    {"do-on", StepShape::Nothing},
    {"do-off", StepShape::Nothing},
    {"set-video", StepShape::Named, ValueKind::Text, {"contrast", "hue", "brightness", "saturation"},
     {"contrast", "hue", "brightness", "saturation"}},
    {"compression", StepShape::Value, ValueKind::Number},
    {"rotation", StepShape::Value, ValueKind::Number},
    {"query-quality", StepShape::Nothing},
    {"preset-list", StepShape::Nothing},
    {"preset-choose", StepShape::Value, ValueKind::Number},
    {"preset-save", StepShape::Named, ValueKind::Text, {"no", "name"}, {"no"}, {"no"}},
    {"preset-remove", StepShape::Value, ValueKind::Number},
    {"patrol-list", StepShape::Nothing},
    {"send-alarm", StepShape::Named, ValueKind::Text, {"to", "location"}, {}, {"to", "location"}},
    {"listen-alarms", StepShape::Value, ValueKind::Number},
    {"wait", StepShape::Named, ValueKind::Text, {"seconds", "until"}, {"seconds"}, {}},
}};

const std::set<std::string> Expectations{"type",      "box",        "stream",        "fps",
                                          "alarm",     "motion",     "trace.kind",    "trace.text",
                                          "position.pan", "position.tilt", "position.zoom"};

const std::set<std::string> Settings{"DBLogin",        "DBPassword",    "DBCatalog",       "DefaultDevicePassword",
                                     "DBOdbcDriver",   "JobTimeoutSeconds", "Player",      "CameraTimeoutSeconds",
                                     "RelayUrl",       "StreamHost",    "StallSeconds",    "MotionAlarmTo",
                                     "TalkSource",     "TraceFile",     "TraceEntries",    "RecordScenarioTo",
                                     "EvidenceDir",    "ClipPreSeconds", "RtspBasic"};
// Each key here must also stand in `Settings`, since the two sets are looked up separately.
const std::set<std::string> NumericSettings{"JobTimeoutSeconds", "CameraTimeoutSeconds", "StallSeconds",
                                            "TraceEntries", "ClipPreSeconds"};

bool isNumber(const std::string& text)
{
    // On empty text `strtod` stops where it began, which is also the end, so the test below would
    // take it for a number.
    if (text.empty())
        return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    // The whole text must be used up: "1.5" passes, "1.5s" stops at the "s" and fails.
    return end == text.c_str() + text.size();
}

} // namespace

// The match is exact, case included. The pointer leads into the constant table, so callers must
// not free it.
const StepKind* stepKind(const std::string& action)
{
    for (const StepKind& kind : Steps)
        if (action == kind.action)
            return &kind;
    return nullptr;
}

std::string stepNames()
{
    std::string names;
    for (const StepKind& kind : Steps)
        names += (names.empty() ? "" : ", ") + std::string(kind.action);
    return names;
}

bool knownExpectation(const std::string& key)
{
    // The bare prefix is 7 characters long and names no field, so "fields." fails and "fields.x"
    // passes.
    return Expectations.count(key) != 0 || (key.rfind("fields.", 0) == 0 && key.size() > 7);
}

// Does not check that the key is known: any unlisted key comes back as `Text`, so ask
// `knownExpectation` as well.
ValueKind expectationKind(const std::string& key)
{
    if (key == "fps")
        return ValueKind::Number;
    return key.rfind("position.", 0) == 0 ? ValueKind::Comparison : ValueKind::Text;
}

bool knownSetting(const std::string& key) { return Settings.count(key) != 0; }

bool numericSetting(const std::string& key) { return NumericSettings.count(key) != 0; }

bool readsAs(ValueKind kind, const std::string& text)
{
    switch (kind) {
    case ValueKind::Text:
        return true;
    case ValueKind::Number:
        return isNumber(text);
    case ValueKind::OnOff:
        return text == "on" || text == "off";
    case ValueKind::HostPort: {
        // The last colon splits host from port, so a host may hold colons itself; a colon in first
        // place means the host is empty.
        const std::size_t colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        int port = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data() + colon + 1, end, port);
        // "host:80x" fails because parsing stops before the "x", "host:" because there are no
        // digits, and "host:70000" because it fits an int but exceeds 65535.
        return error == std::errc() && stop == end && port > 0 && port < 65536;
    }
    case ValueKind::Comparison:
        // Only one leading sign is dropped: "<5" is tested as "5", while "<" leaves nothing and
        // "<=5" leaves "=5", and both fail.
        return isNumber(!text.empty() && (text[0] == '<' || text[0] == '>') ? text.substr(1) : text);
    }
    return false;
}
