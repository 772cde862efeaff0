/*
 * Turns the text of a fault request into a checked FaultRequest, and its values back into JSON.
 * One table holds the kind names and another the values a kind takes with their bounds, so a query
 * and a schedule line obey the same rules. readFaultQuery splits its text first, then sets the
 * kind, adds the values and ends with checkFaultRequest, which fills in defaults. That order
 * matters, since addFaultValue picks its rule by the kind already in the request. Input that
 * breaks a rule ends in std::invalid_argument with a message for the user.
 */
#include "FaultKind.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace {

// Indexed by the enum's own value, so the order must be that of FaultKind. A new kind needs its
// name at the same position: an entry left out would be a null pointer, which parseFaultKind would
// then compare with.
constexpr std::array<const char*, FaultKindCount> Names{
    "reboot", "freeze", "stall", "network-cut", "clock-jump", "drop-subscriptions", "event-storm", "password-change",
    "stream-change", "codec-change"};

constexpr long long DefaultStormRate = 10;
constexpr long long DefaultChangedWidth = 320, DefaultChangedHeight = 240;

} // namespace

const char* faultKindName(FaultKind kind)
{
    return Names[static_cast<std::size_t>(kind)];
}

std::optional<FaultKind> parseFaultKind(std::string_view name)
{
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (name == Names[i])
            return static_cast<FaultKind>(i);
    return std::nullopt;
}

std::optional<long long> boundedNumber(std::string_view text, long long lowest, long long highest)
{
    // std::from_chars takes a minus sign but no plus, so a leading plus is dropped first: "+60"
    // reads as 60.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long number = 0;
    // Parsing stops at the first character that is no digit, so "12x" is caught by comparing
    // `stop` with the end. A number too large for long long comes back as an error, not as a
    // wrapped value.
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size() || number < lowest
        || number > highest)
        return std::nullopt;
    return number;
}

namespace {

// A value a kind takes, with its bounds and the reason given when it is out of them.
struct ValueRule {
    FaultKind kind;
    const char* name;
    long long lowest, highest;
    long long step; // the value is a multiple of it
    bool zero;      // 0 is allowed
    // Thrown as it stands; its numbers are written by hand and must follow any change of the
    // bounds beside it.
    const char* bounds;
};

// Only the clock jump's range spans 0, so it alone has to rule 0 out by the flag; the other ranges
// start above it.
const ValueRule ValueRules[] = {
    {FaultKind::ClockJump, "by", -LongestClockJumpSeconds, LongestClockJumpSeconds, 1, false,
     "by must be a whole number of seconds, not 0, within 10 years"},
    {FaultKind::EventStorm, "rate", 1, HighestStormRate, 1, true, "rate must be from 1 to 1000 events a second"},
    {FaultKind::StreamChange, "width", 64, 3840, 8, true, "width must be a multiple of 8 from 64 to 3840"},
    {FaultKind::StreamChange, "height", 48, 2160, 2, true, "height must be even, from 48 to 2160"},
};

} // namespace

void addFaultValue(FaultRequest& request, std::string_view name, std::string_view value)
{
    for (const ValueRule& rule : ValueRules) {
        if (rule.kind != request.kind || name != rule.name)
            continue;
        const auto number = boundedNumber(value, rule.lowest, rule.highest);
        // A width of 322 lies within 64 to 3840 but leaves 2 when divided by 8, so it is refused;
        // 328 passes.
        if (!number || *number % rule.step != 0 || (*number == 0 && !rule.zero))
            throw std::invalid_argument(rule.bounds);
        // A value given twice is no error: the later one replaces the earlier.
        request.values[std::string(name)] = *number;
        return;
    }
    throw std::invalid_argument(std::string(faultKindName(request.kind)) + " takes no value \"" + std::string(name)
                                + "\"");
}

void checkFaultRequest(FaultRequest& request, int cameras)
{
    // The request counts cameras from 0 and people count from 1, hence the 1 added in the message.
    if (request.camera < 0 || request.camera >= cameras)
        throw std::invalid_argument("no camera " + std::to_string(request.camera + 1) + ": cameras are 1 to "
                                    + std::to_string(cameras));
    if (request.seconds < 1 || request.seconds > LongestFaultSeconds)
        throw std::invalid_argument("seconds must be from 1 to " + std::to_string(LongestFaultSeconds));
    if (request.kind == FaultKind::ClockJump && request.values.count("by") == 0)
        throw std::invalid_argument("clock-jump needs by=SECONDS");
    // emplace leaves a value already there alone, so a default only fills a gap: a stream change
    // with just width=640 becomes 640 by 240.
    if (request.kind == FaultKind::EventStorm)
        request.values.emplace("rate", DefaultStormRate);
    if (request.kind == FaultKind::StreamChange) {
        request.values.emplace("width", DefaultChangedWidth);
        request.values.emplace("height", DefaultChangedHeight);
    }
}

FaultRequest readFaultQuery(std::string_view query, int camera, int cameras)
{
    FaultRequest request;
    request.camera = camera;
    std::optional<FaultKind> kind;
    std::optional<long long> seconds;
    // Held back until the whole query is read, because `kind` may come after the values it
    // governs. The views point into `query`, so nothing is copied yet.
    std::vector<std::pair<std::string_view, std::string_view>> values;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos)
            throw std::invalid_argument("\"" + std::string(pair) + "\" is not NAME=VALUE");
        const std::string_view name = pair.substr(0, equals), value = pair.substr(equals + 1);
        if (name == "kind") {
            if (!(kind = parseFaultKind(value)))
                throw std::invalid_argument("unknown fault kind \"" + std::string(value) + "\"");
        } else if (name == "seconds") {
            if (!(seconds = boundedNumber(value, 1, LongestFaultSeconds)))
                throw std::invalid_argument("seconds must be from 1 to " + std::to_string(LongestFaultSeconds));
        } else if (values.size() < 8)
            values.emplace_back(name, value);
        else
            throw std::invalid_argument("too many values");
    }
    if (!kind)
        throw std::invalid_argument("kind is missing");
    if (!seconds)
        throw std::invalid_argument("seconds is missing");
    request.kind = *kind;
    request.seconds = static_cast<int>(*seconds);
    // The kind must be set by now: each value is checked against the rules of that kind.
    for (const auto& [name, value] : values)
        addFaultValue(request, name, value);
    checkFaultRequest(request, cameras);
    return request;
}

std::string faultValuesJson(const FaultRequest& request)
{
    std::string json = "{";
    // A size above 1 means something follows the brace, so a comma is due. Names go in unescaped,
    // which holds for those addFaultValue lets in. The map sorts them: {"height": 240, "width":
    // 320}, or {} when there are none.
    for (const auto& [name, value] : request.values)
        json += (json.size() > 1 ? ", \"" : "\"") + name + "\": " + std::to_string(value);
    return json + "}";
}
