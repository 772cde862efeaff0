/*
 * Reads camsim's log and its truth file into records and fault spans. Both readers go through
 * forEachLine, which splits the text, has readLogLine parse each line that is not blank, and wraps
 * the fields in a LineFields that knows the file and line for its errors. For the log, recordOf
 * picks the kind of record by the field that marks it; for the truth, start and end lines are
 * paired into spans. The first bad line ends the whole read with a LogInputError. Log records keep
 * views into the text passed in, so that text must outlive them.
 */
#include "CamsimLogFile.h"

#include "LogLineReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    value = 0;
    // The bound is tested at each character, so a caller may ask beyond the end of the text and
    // simply gets false.
    for (std::size_t k = at; k < at + count; ++k) {
        if (k >= text.size() || text[k] < '0' || text[k] > '9')
            return false;
        value = value * 10 + (text[k] - '0');
    }
    return true;
}

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
long long daysFromCivil(int year, int month, int day)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    year -= month <= 2;
    // An era is 400 years, or 146097 days, after which the calendar repeats. The other branch
    // makes the division round down for negative years.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31
    // for April, 61 for May.
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Shifts the count to start at 1970-01-01. That date has era 4 and day of era 135080, and 4 *
    // 146097 + 135080 = 719468, which gives 0.
    return era * 146097 + dayOfEra - 719468;
}

// One parsed line together with its place, so that a missing or malformed field is reported with
// file and line. It holds references to the fields and the file name and must not outlive them;
// forEachLine makes one for the length of a single call.
class LineFields {
public:
    LineFields(const LogFields& fields, const std::string& file, std::size_t line)
        : fields_(fields), file_(file), line_(line)
    {
    }

    bool has(std::string_view name) const { return fields_.find(name) != nullptr; }
    const std::string& text(std::string_view name) const
    {
        const std::string* found = fields_.find(name);
        if (!found)
            fail("no field \"" + std::string(name) + "\"");
        return *found;
    }
    std::string optional(std::string_view name) const { return has(name) ? text(name) : std::string(); }
    // The type follows `least`, so a plain literal gives int; clock_ms asks for long long because
    // milliseconds since 1970 do not fit in 32 bits. The whole value has to be used up: "12a",
    // "1.5" and a number too big for the type all fail.
    template <typename Number = int>
    Number whole(std::string_view name, Number least) const
    {
        const std::string& value = text(name);
        Number number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || end != value.data() + value.size() || number < least)
            fail("\"" + std::string(name) + "\" is no whole number from " + std::to_string(least) + ": " + value);
        return number;
    }
    double seconds(std::string_view name) const
    {
        const std::string& value = text(name);
        double number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number) || number < 0)
            fail("\"" + std::string(name) + "\" is no number of seconds: " + value);
        return number;
    }
    bool flag(std::string_view name) const
    {
        // An absent flag counts as false, but one that is present must be exactly true or false.
        if (!has(name))
            return false;
        const std::string& value = text(name);
        if (value != "true" && value != "false")
            fail("\"" + std::string(name) + "\" is neither true nor false: " + value);
        return value == "true";
    }
    [[noreturn]] void fail(const std::string& what) const
    {
        throw LogInputError(file_ + ":" + std::to_string(line_) + ": " + what);
    }

private:
    const LogFields& fields_;
    const std::string& file_;
    std::size_t line_;
};

// "/camera12/main": 12; 0 for a path of another shape.
int cameraOfPath(std::string_view path)
{
    constexpr std::string_view prefix = "/camera";
    if (path.substr(0, prefix.size()) != prefix)
        return 0;
    int camera = 0;
    const char* begin = path.data() + prefix.size();
    const char* end = path.data() + path.size();
    const auto [stop, error] = std::from_chars(begin, end, camera);
    // "/camera12" and "/camera12/main" give 12. "/camera12x", "/camera/main", "/camera0" and a
    // number too big for int give 0.
    return error == std::errc() && stop != begin && (stop == end || *stop == '/') && camera > 0 ? camera : 0;
}

// What a request to a camera's HTTP port says of its camera and login.
void readRequest(const LineFields& fields, LogRecord& record)
{
    record.camera = fields.whole("camera", 1);
    record.login = fields.text("login");
    record.status = fields.whole("status", 0);
    record.basic = fields.flag("basic");
}

LogRecord recordOf(const LineFields& fields)
{
    LogRecord record;
    if (!readUtcMilliseconds(fields.text("time"), record.timeMs))
        fields.fail("\"time\" is no UTC time: " + fields.text("time"));
    // The first marker field found decides the kind, so the order matters if a line carries two. A
    // line with none is no error: it stays Other, with just its time.
    if (fields.has("onvif")) {
        record.kind = LogRecord::Kind::Call;
        readRequest(fields, record);
        record.name = fields.text("operation");
        // A call may lack its client, whereas RTSP and snapshot lines must name one.
        record.client = fields.optional("client");
        record.fault = fields.text("fault");
        record.passwordText = fields.flag("password_text");
    } else if (fields.has("rtsp")) {
        record.kind = LogRecord::Kind::Rtsp;
        record.name = fields.text("rtsp");
        record.camera = cameraOfPath(record.name);
        record.client = fields.text("client");
        record.seconds = fields.seconds("seconds");
        record.end = fields.text("end");
        record.backChannel = fields.flag("back_channel");
        record.timeout = fields.has("timeout") ? fields.seconds("timeout") : 0;
        // Logs from before the field was written say nothing either way.
        record.undescribed = fields.has("described") && !fields.flag("described");
    } else if (fields.has("snapshot")) {
        record.kind = LogRecord::Kind::Snapshot;
        readRequest(fields, record);
        record.name = fields.text("snapshot");
        record.client = fields.text("client");
    } else if (fields.has("subscription")) {
        record.kind = LogRecord::Kind::Subscription;
        record.camera = fields.whole("camera", 1);
        record.subscription = fields.whole("subscription", 0);
        record.name = fields.text("change");
    }
    return record;
}

} // namespace

bool readUtcMilliseconds(std::string_view text, long long& milliseconds)
{
    int year, month, day, hour, minute, second, millis = 0;
    // The length test comes before any direct indexing and covers text[19] below as well: 20
    // characters is the shortest form, with no fraction.
    if (!digitsAt(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digitsAt(text, 5, 2, month)
        || text[7] != '-' || !digitsAt(text, 8, 2, day) || text[10] != 'T' || !digitsAt(text, 11, 2, hour)
        || text[13] != ':' || !digitsAt(text, 14, 2, minute) || text[16] != ':' || !digitsAt(text, 17, 2, second))
        return false;
    std::size_t at = 19;
    // A fraction must have exactly three digits. The Z then has to be the last character, at index
    // 19 without a fraction or 23 with one.
    if (text[at] == '.') {
        if (!digitsAt(text, at + 1, 3, millis))
            return false;
        at += 4;
    }
    if (at + 1 != text.size() || text[at] != 'Z')
        return false;
    // Second 60 is let through for leap seconds and lands on the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    // 1970-01-02T00:01:02.003Z is day 1, so 1441 minutes: 86460000 + 2000 + 3 = 86462003.
    milliseconds = ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60'000LL + second * 1000LL + millis;
    return true;
}

namespace {

// 9999-12-31T23:59:59.999Z: the latest time a log line can carry, so a
// truth's times add up without overflow.
constexpr long long LastClockMs = 253'402'300'799'999;

// Calls `read(fields, number, line)` for each line of `text` that is not
// blank, once the line has been read as a JSON object.
template <typename Read>
void forEachLine(std::string_view text, const std::string& file, Read read)
{
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        // Blank lines are counted before they are skipped, so the number matches what an editor
        // shows.
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        LogFields fields;
        // The parser knows just the column; file and line are added here. The try covers the
        // parsing alone, so errors thrown by `read`, which already name their place, pass through
        // untouched.
        try {
            fields = readLogLine(line);
        } catch (const LogLineError& error) {
            throw LogInputError(file + ":" + std::to_string(number) + ":" + std::to_string(error.column) + ": "
                                + error.what());
        }
        read(LineFields(fields, file, number), number, line);
    }
}

} // namespace

std::vector<LogRecord> readCamsimLog(std::string_view text, const std::string& file)
{
    std::vector<LogRecord> records;
    forEachLine(text, file, [&](const LineFields& fields, std::size_t number, std::string_view line) {
        LogRecord record = recordOf(fields);
        record.line = number;
        record.text = line;
        records.push_back(std::move(record));
    });
    return records;
}

std::vector<FaultSpan> readCamsimTruth(std::string_view text, const std::string& file)
{
    std::vector<FaultSpan> faults;
    std::vector<bool> ended; // by fault
    forEachLine(text, file, [&](const LineFields& fields, std::size_t number, std::string_view) {
        // Clock and camera are read before the test for a fault, so that lines of other kinds are
        // checked for them too.
        const long long clock = fields.whole<long long>("clock_ms", 0);
        if (clock > LastClockMs)
            fields.fail("\"clock_ms\" is later than the year 9999: " + std::to_string(clock));
        const int camera = fields.whole("camera", 1);
        // Leaves the lambda, not the reader: the next line follows.
        if (!fields.has("fault"))
            return;
        const std::string& state = fields.text("state");
        if (state == "start") {
            const long long seconds = fields.whole<long long>("seconds", 1);
            if (seconds > 315'360'000)
                fields.fail("\"seconds\" is longer than ten years: " + std::to_string(seconds));
            // The end is provisional, start plus planned length, and stands if no end line comes:
            // a start at 1000 with 30 seconds ends at 31000. `ended` grows in step, so one index
            // serves both vectors.
            faults.push_back({camera, fields.text("fault"), clock, clock + seconds * 1000, number});
            ended.push_back(false);
        } else if (state == "end") {
            // The latest of its kind at its camera still on is the one ending.
            for (std::size_t k = faults.size(); k-- > 0;)
                if (!ended[k] && faults[k].camera == camera && faults[k].kind == fields.text("fault")) {
                    // The end line's time replaces the planned one, sooner or later, but never
                    // falls before the start. With two equal faults open at one camera, the first
                    // end line closes the later one. An end line that matches no open fault
                    // changes nothing.
                    faults[k].endMs = std::max(clock, faults[k].startMs);
                    ended[k] = true;
                    break;
                }
        } else
            fields.fail("\"state\" is neither start nor end: " + state);
    });
    return faults;
}
