/*
 * Reads a schedule of faults from text or a file into a list of PlannedFault, in the order of the
 * lines and not sorted by time. Each line is split into words and handed to readLine, which leans
 * on FaultKind's parsers, so a planned fault meets the same bounds as one asked for by a query.
 * The first bad line ends the whole reading: its error is thrown again with the line's number in
 * front, and no partial list is returned.
 */
#include "FaultSchedule.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Splits at any whitespace, which also drops the carriage return that a file with Windows line
// ends leaves on each line.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> found;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        found.push_back(word);
    return found;
}

// Takes "60 2 clock-jump 30 by=-3600 every 600" as second 60, camera index 1, 30 seconds long, the
// clock an hour back, again every 600 seconds. The kind is set before the optional fields, as
// addFaultValue depends on it.
PlannedFault readLine(const std::vector<std::string>& fields, int cameras)
{
    if (fields.size() < 4)
        throw std::invalid_argument("needs AT CAMERA KIND SECONDS");
    PlannedFault planned;
    const auto at = boundedNumber(fields[0], 0, LatestPlannedSecond);
    if (!at)
        throw std::invalid_argument("AT must be whole seconds from 0 to " + std::to_string(LatestPlannedSecond));
    planned.at = static_cast<int>(*at);
    const auto camera = boundedNumber(fields[1], 1, cameras);
    if (!camera)
        throw std::invalid_argument("no camera " + fields[1] + ": cameras are 1 to " + std::to_string(cameras));
    planned.request.camera = static_cast<int>(*camera) - 1;
    const auto kind = parseFaultKind(fields[2]);
    if (!kind)
        throw std::invalid_argument("unknown fault kind \"" + fields[2] + "\"");
    planned.request.kind = *kind;
    const auto seconds = boundedNumber(fields[3], 1, LongestFaultSeconds);
    if (!seconds)
        throw std::invalid_argument("SECONDS must be from 1 to " + std::to_string(LongestFaultSeconds));
    planned.request.seconds = static_cast<int>(*seconds);
    for (std::size_t i = 4; i < fields.size(); ++i) {
        if (fields[i] == "every") {
            // `every` and its number must be the last two words, so with `every` at index 5 the
            // line has exactly 7.
            if (i + 2 != fields.size())
                throw std::invalid_argument("every needs one PERIOD, last on the line");
            const auto every = boundedNumber(fields[i + 1], 1, LatestPlannedSecond);
            // A period equal to the length is refused too: a fault of 30 seconds needs at least
            // 31, so one run ends before the next starts.
            if (!every || *every <= planned.request.seconds)
                throw std::invalid_argument("every needs a PERIOD longer than the fault's SECONDS");
            planned.every = static_cast<int>(*every);
            break;
        }
        const auto equals = fields[i].find('=');
        if (equals == std::string::npos)
            throw std::invalid_argument("\"" + fields[i] + "\" is neither NAME=VALUE nor every");
        addFaultValue(planned.request, std::string_view(fields[i]).substr(0, equals),
                      std::string_view(fields[i]).substr(equals + 1));
    }
    checkFaultRequest(planned.request, cameras);
    return planned;
}

} // namespace

std::vector<PlannedFault> readFaultSchedule(const std::string& text, int cameras)
{
    std::vector<PlannedFault> planned;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counts blank lines and comments as well, so the number in an error is the one an editor
        // shows.
        ++number;
        try {
            // Checked before the line is split, so the limit holds for comment lines too.
            if (line.size() > LongestScheduleLine)
                throw std::invalid_argument("longer than " + std::to_string(LongestScheduleLine) + " characters");
            const auto fields = words(line);
            // Looks at the first word, not the first character, so an indented comment is skipped
            // as well. A word is never empty, which makes its front() valid.
            if (fields.empty() || fields.front().front() == '#')
                continue;
            if (planned.size() == MostPlannedFaults)
                throw std::invalid_argument("more than " + std::to_string(MostPlannedFaults) + " faults");
            planned.push_back(readLine(fields, cameras));
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument("fault schedule line " + std::to_string(number) + ": " + error.what());
        }
    }
    return planned;
}

std::vector<PlannedFault> readFaultScheduleFile(const std::string& file, int cameras)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the fault schedule " + file);
    std::ostringstream text;
    // An empty file puts no characters in, which marks `text` as failed, but str() still gives an
    // empty string and so an empty schedule.
    text << in.rdbuf();
    return readFaultSchedule(text.str(), cameras);
}
