#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A line of camsim's log, with what the rules need of it.
struct LogRecord {
    enum class Kind { Call, Rtsp, Snapshot, Subscription, Other };
    Kind kind = Kind::Other;
    std::size_t line = 0;   // from 1
    std::string_view text;  // the line as written, into the text read
    long long timeMs = 0;   // UTC, milliseconds since 1970
    int camera = 0;         // from 1; 0 where the line names none
    std::string client;     // the peer's address; empty where the line names none
    std::string name;       // the operation, stream path, snapshot profile or subscription change
    std::string login;      // token, digest, both, none
    std::string fault;
    int status = 0;
    bool basic = false;     // HTTP Basic was offered
    bool passwordText = false; // a UsernameToken carried the password itself
    double seconds = 0;     // how long an RTSP session lasted
    std::string end;        // how it ended: teardown, closed, cut, expired
    double timeout = 0;     // the session's timeout in seconds; 0 where the line names none
    bool backChannel = false; // the session carried the client's sound (talk)
    bool undescribed = false; // its SETUP came with no DESCRIBE before it
    int subscription = 0;
};

// A fault camsim's truth file tells of: when it was on at one camera, on
// camsim's clock.
struct FaultSpan {
    int camera = 0;         // its number in the site, as the truth writes it
    std::string kind;       // reboot, network-cut, password-change, ...
    long long startMs = 0;  // milliseconds since 1970
    long long endMs = 0;    // its end line's time; where none came, its start plus its seconds
    std::size_t line = 0;   // its start line, from 1
};

// Bad input, said as "FILE:LINE:COLUMN: what".
class LogInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads every line of `text` (camsim's log, named `file` in errors).
// Throws LogInputError at the first line that is not one camsim writes.
std::vector<LogRecord> readCamsimLog(std::string_view text, const std::string& file);

// Reads every line of `text` (camsim's --truth file, named `file` in errors)
// for its faults; session, motion and event lines are checked for their clock
// and camera and passed over. Throws LogInputError as readCamsimLog does.
std::vector<FaultSpan> readCamsimTruth(std::string_view text, const std::string& file);

// "2026-12-16T23:29:15.980Z" (milliseconds optional) as milliseconds since
// 1970; false for anything else.
bool readUtcMilliseconds(std::string_view text, long long& milliseconds);
