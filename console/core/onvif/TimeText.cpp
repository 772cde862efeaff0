/*
 * Reads the times a camera sends, HTTP dates in three layouts and XML dateTimes, and writes
 * durations for requests. Both readers walk a Cursor over the text without testing each step: the
 * first mismatch marks it failed, later steps then do nothing, and one atEnd() test at the close
 * rejects failures and leftover text alike. The numbers then go through civilTime(), which checks
 * their ranges, so a result is either a valid time or nothing.
 */
#include "TimeText.h"

#include "AsciiCase.h"
#include "NumberText.h"
#include "Trimmed.h"

#include <array>
#include <cctype>

namespace onvif {

namespace {

using namespace std::chrono;

// Reads a date left to right; any mismatch leaves it failed.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool failed() const { return failed_; }
    bool atEnd() const { return !failed_ && text_.empty(); }
    // False once failed, which also ends the loops and branches that ask it.
    bool next(char c) const { return !failed_ && !text_.empty() && text_.front() == c; }

    void expect(char c)
    {
        if (!next(c))
            failed_ = true;
        else
            text_.remove_prefix(1);
    }
    void skip(char c)
    {
        while (next(c))
            text_.remove_prefix(1);
    }
    // From `least` to `most` digits.
    long long digits(std::size_t least, std::size_t most)
    {
        long long value = 0;
        std::size_t count = 0;
        // Stops at `most` and leaves further digits in the text, so a five-digit year fails at the
        // separator expected next.
        while (!failed_ && count < most && count < text_.size() && std::isdigit(static_cast<unsigned char>(text_[count])))
            value = value * 10 + (text_[count++] - '0');
        if (count < least)
            failed_ = true;
        text_.remove_prefix(failed_ ? 0 : count);
        return value;
    }
    std::string_view letters()
    {
        std::size_t count = 0;
        while (!failed_ && count < text_.size() && std::isalpha(static_cast<unsigned char>(text_[count])))
            ++count;
        const std::string_view word = text_.substr(0, count);
        text_.remove_prefix(count);
        if (word.empty())
            failed_ = true;
        return word;
    }
    // 1 to 12 for an English month's three letters.
    long long month()
    {
        static constexpr std::array<std::string_view, 12> Months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                     "jul", "aug", "sep", "oct", "nov", "dec"};
        // Takes the whole run of letters, so "Nov" matches but "November" does not.
        const std::string_view word = letters();
        for (std::size_t i = 0; i < Months.size(); ++i)
            if (ascii::sameIgnoringCase(word, Months[i]))
                return static_cast<long long>(i) + 1;
        failed_ = true;
        return 0;
    }
    // "08:49:37"
    void timeOfDay(long long& hour, long long& minute, long long& second)
    {
        hour = digits(2, 2);
        expect(':');
        minute = digits(2, 2);
        expect(':');
        second = digits(2, 2);
    }
    void word(std::string_view expected)
    {
        if (!ascii::sameIgnoringCase(letters(), expected))
            failed_ = true;
    }

private:
    std::string_view text_;
    bool failed_ = false;
};

} // namespace

std::optional<sys_seconds> civilTime(long long year, long long month, long long day, long long hour, long long minute,
                                     long long second)
{
    // Checked before the casts below, so the narrowing to int and unsigned cannot change a value.
    if (year < 1970 || year > 2200 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const year_month_day date{std::chrono::year{static_cast<int>(year)},
                              std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // ok() catches days the month does not have, such as 31 April. Second 60 is let through for
    // leap seconds and carries over: 23:59:60 becomes 00:00:00 of the next day.
    if (!date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    return sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

std::optional<sys_seconds> readHttpDate(std::string_view text)
{
    Cursor at(trimmed(text));
    long long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    at.letters(); // the day's name, which says nothing the date does not
    // The comma after the day's name tells the two GMT layouts from the third, which has none and
    // puts the year last.
    if (at.next(',')) {
        at.expect(',');
        at.skip(' ');
        day = at.digits(1, 2);
        if (at.next('-')) { // "Sunday, 06-Nov-94 08:49:37 GMT"
            at.expect('-');
            month = at.month();
            at.expect('-');
            // 94 becomes 1994, 69 becomes 2069 and 70 becomes 1970.
            year = at.digits(2, 2);
            // Two-digit years as their writers meant them: before 1970 is
            // no time a camera can stand at.
            year += year < 70 ? 2000 : 1900;
        } else { // "Sun, 06 Nov 1994 08:49:37 GMT"
            at.expect(' ');
            month = at.month();
            at.expect(' ');
            year = at.digits(4, 4);
        }
        at.expect(' ');
        at.timeOfDay(hour, minute, second);
        at.expect(' ');
        at.word("GMT");
    } else { // "Sun Nov  6 08:49:37 1994"
        at.expect(' ');
        month = at.month();
        at.expect(' ');
        // A one-digit day is padded with a second blank in this layout; with two digits there is
        // nothing to skip.
        at.skip(' ');
        day = at.digits(1, 2);
        at.expect(' ');
        at.timeOfDay(hour, minute, second);
        at.expect(' ');
        year = at.digits(4, 4);
    }
    // A failed cursor is never at its end, so this covers every step above.
    if (!at.atEnd())
        return std::nullopt;
    return civilTime(year, month, day, hour, minute, second);
}

// A time without a zone is taken as UTC.
std::optional<sys_time<milliseconds>> readXmlDateTime(std::string_view text)
{
    Cursor at(trimmed(text, XmlBlanks));
    const long long year = at.digits(4, 4);
    at.expect('-');
    const long long month = at.digits(2, 2);
    at.expect('-');
    const long long day = at.digits(2, 2);
    at.expect('T');
    long long hour = 0, minute = 0, second = 0;
    at.timeOfDay(hour, minute, second);
    milliseconds fraction{0};
    if (at.next('.')) {
        at.expect('.');
        long long scale = 100; // digits past the milliseconds count for nothing
        do {
            // ".1234" adds 100, 20 and 3 ms; by the fourth digit the scale has been divided down
            // to 0. At least one digit must follow the point, since the loop reads before it
            // tests.
            fraction += milliseconds(at.digits(1, 1) * scale);
            scale /= 10;
        } while (!at.failed() && !at.atEnd() && !at.next('Z') && !at.next('+') && !at.next('-'));
    }
    minutes zone{0};
    if (at.next('Z')) {
        at.expect('Z');
    } else if (at.next('+') || at.next('-')) {
        const int sign = at.next('-') ? -1 : 1;
        at.expect(sign < 0 ? '-' : '+');
        const long long zoneHours = at.digits(2, 2);
        at.expect(':');
        const long long zoneMinutes = at.digits(2, 2);
        if (zoneHours > 14 || zoneMinutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: -05:30 is -330 minutes.
        zone = sign * (hours(zoneHours) + minutes(zoneMinutes));
    }
    if (!at.atEnd())
        return std::nullopt;
    const auto time = civilTime(year, month, day, hour, minute, second);
    if (!time)
        return std::nullopt;
    // The written time is UTC plus the zone, so the zone is taken off: 10:00:00+02:00 is 08:00:00
    // UTC.
    return *time + fraction - zone;
}

std::string xmlDuration(milliseconds duration)
{
    // Divided as a double to keep the part below a second: 1500 ms is 1.5, where whole-number
    // division would give 1.
    return "PT" + shortestText(static_cast<double>(duration.count()) / 1000) + "S";
}

} // namespace onvif
