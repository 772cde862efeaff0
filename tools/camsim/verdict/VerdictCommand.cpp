/*
 * Runs the verdict command from its arguments to its exit status. The arguments become a
 * VerdictOptions, the log and the optional truth file are read whole into memory, and the parsed
 * records are judged against the limits. The verdicts go out as text and, when asked for, also to
 * a JUnit file. Helpers report trouble by throwing, and runVerdict turns std::invalid_argument and
 * LogInputError into a message and status 2.
 */
#include "VerdictCommand.h"

#include "CamsimLogFile.h"
#include "RecorderRules.h"
#include "VerdictReport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace {

constexpr const char* Usage =
    "usage: camsim verdict LOG [--truth FILE] [--junit FILE] [--sessions-per-profile K] [--tries-per-second N] "
    "[--snapshot-seconds S] [--profile NAME]\n";

// The log and the truth are read whole; one bigger than this is refused, not swapped in.
constexpr std::uintmax_t MaxLogBytes = std::uintmax_t(4) << 30;

// An empty path means the option was not given; limits keep the defaults of RuleLimits until an
// option replaces them.
struct VerdictOptions {
    std::string log;
    std::string truth;
    std::string junit;
    RuleLimits limits;
};

// Number is deduced from the value's bounds: 1 and 1000 give int, 0.0 and 86400.0 give double. For
// an int, "2.5" stops parsing at the point, so end falls short of the text's end and the value is
// refused.
template <typename Number>
Number optionNumber(const std::string& option, const std::string& value, Number least, Number most)
{
    Number number{};
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The bounds are tested negated so that NaN, which from_chars accepts for a double, is refused
    // too: every comparison with it is false.
    if (error != std::errc() || end != value.data() + value.size() || !(number >= least) || !(number <= most))
        throw std::invalid_argument(option + " takes a number from " + std::to_string(least) + " to "
                                    + std::to_string(most) + ", not \"" + value + "\"");
    return number;
}

// A profile token as a camera names its profiles ("main", "sub").
std::string profileName(const std::string& value)
{
    // Taken as unsigned char because std::isalnum is undefined for negative values, which bytes
    // above 127 may be in a plain char.
    const auto allowed = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; };
    const bool token = !value.empty() && value.size() <= 64 && std::all_of(value.begin(), value.end(), allowed);
    if (!token)
        throw std::invalid_argument("--profile takes a profile token (letters, digits, _ and -, at most 64), not \""
                                    + value + "\"");
    return value;
}

VerdictOptions readOptions(const std::vector<std::string>& args)
{
    VerdictOptions options;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (k + 1 >= args.size())
                throw std::invalid_argument(arg + " needs a value");
            // Moves k past the value, so the loop does not take it for the log's name.
            const std::string& value = args[++k];
            if (arg == "--junit")
                options.junit = value;
            else if (arg == "--truth")
                options.truth = value;
            else if (arg == "--sessions-per-profile")
                options.limits.sessionsPerProfile = optionNumber(arg, value, 1, 1000);
            else if (arg == "--tries-per-second")
                options.limits.triesPerSecond = optionNumber(arg, value, 1, 1000);
            else if (arg == "--snapshot-seconds")
                options.limits.snapshotSeconds = optionNumber(arg, value, 0.0, 86400.0);
            else if (arg == "--profile")
                options.limits.profile = profileName(value);
            else
                throw std::invalid_argument("unknown option " + arg);
        } else if (options.log.empty())
            options.log = arg;
        else
            throw std::invalid_argument("one log only, not also \"" + arg + "\"");
    }
    if (options.log.empty())
        throw std::invalid_argument("no log named");
    return options;
}

std::string readWhole(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw LogInputError(file + ": cannot be read");
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > MaxLogBytes)
        throw LogInputError(file + ": larger than " + std::to_string(MaxLogBytes >> 30) + " GiB");
    std::string text(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    // A read that delivers fewer than size bytes fails, so a file that shrank since it was
    // measured is not passed on with trailing NULs.
    if (!in.read(text.data(), size))
        throw LogInputError(file + ": cannot be read");
    return text;
}

} // namespace

int runVerdict(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    VerdictOptions options;
    try {
        options = readOptions(args);
    } catch (const std::invalid_argument& error) {
        err << "camsim verdict: " << error.what() << "\n" << Usage;
        return 2;
    }
    try {
        const std::string text = readWhole(options.log);
        const std::vector<LogRecord> records = readCamsimLog(text, options.log);
        std::vector<FaultSpan> truth;
        if (!options.truth.empty())
            truth = readCamsimTruth(readWhole(options.truth), options.truth);
        // The verdicts point into records, which must stay alive and unchanged until the reports
        // are written. A null truth makes every failure count as a fault; a truth file without
        // faults still passes a pointer, and reconnect-backoff is then NotSeen.
        const std::vector<ClientVerdict> verdicts =
            judgeRecorders(records, options.limits, options.truth.empty() ? nullptr : &truth);
        writeVerdictText(out, verdicts);
        if (!options.junit.empty()) {
            std::ofstream junit(options.junit, std::ios::binary | std::ios::trunc);
            writeVerdictJunit(junit, verdicts);
            // Flushing pushes out buffered text, so a failed open and a failed write both show
            // here. The text report is already out by then, but the status becomes 2 even if a
            // rule failed.
            if (!junit.flush())
                throw LogInputError(options.junit + ": cannot be written");
        }
        // NotSeen does not count as a failure, so a log without any client's traffic gives 0.
        for (const ClientVerdict& verdict : verdicts)
            for (const RuleResult& result : verdict.results)
                if (result.outcome == Outcome::Failed)
                    return 1;
        return 0;
    } catch (const LogInputError& error) {
        err << "camsim verdict: " << error.what() << "\n";
        return 2;
    }
}
