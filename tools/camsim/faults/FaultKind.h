#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

// What can go wrong with one camera on demand.
enum class FaultKind {
    Reboot,            // sessions cut, ONVIF silent, then a new boot and a Hello
    Freeze,            // the same picture at the full rate
    Stall,             // sessions open, nothing sent
    NetworkCut,        // nothing passes either way; new connections refused
    ClockJump,         // the camera's clock off by `by` seconds
    DropSubscriptions, // every pull-point ends at once
    EventStorm,        // `rate` motion events a second
    PasswordChange,    // the account's password is another one
    StreamChange,      // the main profile's picture takes another size mid-stream
    CodecChange,       // new sessions get the other codec
};
inline constexpr int FaultKindCount = 10;

const char* faultKindName(FaultKind kind);
std::optional<FaultKind> parseFaultKind(std::string_view name);

// One fault asked for: by a request or a line of a schedule.
struct FaultRequest {
    int camera = 0; // from 0
    FaultKind kind = FaultKind::Reboot;
    int seconds = 0;
    std::map<std::string, long long> values; // by (clock-jump), rate (event-storm), width and height (stream-change)
};

inline constexpr int LongestFaultSeconds = 3600;
inline constexpr long long LongestClockJumpSeconds = 10LL * 365 * 86400;
inline constexpr long long HighestStormRate = 1000;

// Reads one value of a fault ("by=-3600") into `request`; checks it belongs
// to the kind and lies within its bounds. Throws std::invalid_argument.
void addFaultValue(FaultRequest& request, std::string_view name, std::string_view value);
// Checks the seconds, the camera against `cameras` and that every value the
// kind needs is there, filling in defaults. Throws std::invalid_argument.
void checkFaultRequest(FaultRequest& request, int cameras);

// A whole number in [lowest, highest]; nothing for anything else.
std::optional<long long> boundedNumber(std::string_view text, long long lowest, long long highest);

// A fault asked of camera `camera` (from 0) by a query or form body:
// "kind=K&seconds=S[&NAME=VALUE...]". Throws std::invalid_argument.
FaultRequest readFaultQuery(std::string_view query, int camera, int cameras);
// The request's values as a JSON object's text.
std::string faultValuesJson(const FaultRequest& request);
