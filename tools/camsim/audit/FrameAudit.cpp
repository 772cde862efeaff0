/*
 * Finds missing, repeated and late frames in a list of stamps and reports them as JSON lines.
 * readTruth supplies fault spans and session starts; clockFromSessions uses the sessions to date
 * stamps that have no clock, and has to run before auditFrames, which compares stamp clocks with
 * the fault spans. auditFrames first files the stamps by boot and frame number, then walks the
 * sorted numbers for gaps.
 */
#include "FrameAudit.h"

#include "JsonText.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace {

constexpr std::size_t LongestTruthLine = 64 * 1024;

// The value after `"key": ` in one of camsim's own lines.
std::optional<std::string> field(const std::string& line, const std::string& key)
{
    // The match is textual and takes the first hit, so the key must be followed by a colon and
    // exactly one space. From `"camera": 3, ` it yields 3; a quoted value comes back without its
    // quotes.
    const std::string marker = "\"" + key + "\": ";
    const auto at = line.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const auto begin = at + marker.size();
    if (begin < line.size() && line[begin] == '"') {
        const auto end = line.find('"', begin + 1);
        return end == std::string::npos ? std::nullopt : std::optional(line.substr(begin + 1, end - begin - 1));
    }
    const auto end = line.find_first_of(",}", begin);
    return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::optional<long long> number(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    try {
        std::size_t used = 0;
        const long long value = std::stoll(*text, &used);
        // The whole text has to be a number: "12" passes, "12x" does not. Values too large for
        // long long make stoll throw and count as absent too.
        return used == text->size() ? std::optional(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Extends the last run when `number` follows on from it, else starts one.
void addToRun(std::vector<FrameRun>& runs, std::uint64_t number, bool& open)
{
    // `open` is false once a frame of another sort came between, so a new run starts even if the
    // numbers would follow on. Repeats of 11 and 12 in a row make one run, 11 to 12, of two
    // frames.
    if (open && !runs.empty() && runs.back().last + 1 == number) {
        runs.back().last = number;
        ++runs.back().frames;
        return;
    }
    runs.push_back({number, number, 1, 0, std::nullopt});
    open = true;
}

std::string runJson(const char* name, const FrameRun& run, bool withFault)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", run.seconds);
    std::string line = std::string("{\"") + name + "\": {\"first\": " + std::to_string(run.first)
        + ", \"last\": " + std::to_string(run.last) + ", \"frames\": " + std::to_string(run.frames)
        + ", \"seconds\": " + seconds;
    if (withFault)
        line += ", \"fault\": " + (run.fault ? json::quoted(*run.fault) : std::string("null"));
    return line + "}}\n";
}

} // namespace

Truth readTruth(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read the truth file " + file);
    Truth truth;
    std::vector<TruthFault>& faults = truth.faults;
    // Holds indexes, not pointers, because `faults` may reallocate as it grows.
    std::map<std::pair<int, std::string>, std::size_t> open; // the fault under way per camera and kind
    for (std::string line; std::getline(in, line);) {
        if (line.size() > LongestTruthLine)
            continue;
        const auto kind = field(line, "fault");
        const auto state = field(line, "state");
        const auto camera = number(field(line, "camera"));
        const auto clock = number(field(line, "clock_ms"));
        const auto first = number(field(line, "first"));
        // A negative `first` is refused here, as the cast to unsigned would make it a huge frame
        // number.
        if (camera && clock && first && *first >= 0 && field(line, "session") == "start")
            truth.sessions.push_back({static_cast<int>(*camera), *clock, static_cast<std::uint64_t>(*first)});
        if (!kind || !state || !camera || !clock)
            continue;
        const std::pair key{static_cast<int>(*camera), *kind};
        if (*state == "start") {
            open[key] = faults.size();
            // The end equals the start until the matching "end" line or the loop after the file
            // sets it.
            faults.push_back({key.first, *kind, *clock, *clock});
        } else if (*state == "end") {
            if (const auto found = open.find(key); found != open.end()) {
                faults[found->second].endMs = *clock;
                open.erase(found);
            }
        }
    }
    // A fault the truth never saw end lasts to the end of the record.
    for (const auto& [key, index] : open)
        faults[index].endMs = INT64_MAX;
    return truth;
}

void clockFromSessions(std::vector<FrameStamp>& stamps, const std::vector<TruthSession>& sessions)
{
    std::map<std::uint32_t, const TruthSession*> bootSession;
    for (FrameStamp& stamp : stamps) {
        // The session is chosen at a boot's first stamp and kept for the rest of that boot. A null
        // entry records that none fitted, so the search is not repeated and those stamps keep
        // their clock.
        auto found = bootSession.find(stamp.boot);
        if (found == bootSession.end()) {
            const TruthSession* best = nullptr;
            // A session's first frames may have been drawn just before it
            // was told to play: two seconds of slack.
            for (const TruthSession& session : sessions)
                if (session.camera == stamp.camera && session.first <= stamp.frame + 2u * stamp.fps
                    && (!best || session.first >= best->first))
                    best = &session;
            found = bootSession.emplace(stamp.boot, best).first;
        }
        if (const TruthSession* session = found->second; session && stamp.fps > 0)
            stamp.clockMs = session->clockMs
                + (static_cast<std::int64_t>(stamp.frame) - static_cast<std::int64_t>(session->first)) * 1000 / stamp.fps;
    }
}

AuditResult auditFrames(const std::vector<FrameStamp>& stamps, const std::vector<TruthFault>& faults)
{
    AuditResult result;
    result.frames = stamps.size();
    // Each boot of the camera counts on its own, in the order the recording meets them.
    std::vector<std::uint32_t> boots;
    std::map<std::uint32_t, std::map<std::uint64_t, std::int64_t>> seen; // boot -> frame -> clock
    std::map<std::uint32_t, std::uint64_t> highest;
    int fps = 0;
    bool repeatOpen = false, disorderOpen = false;
    for (const FrameStamp& stamp : stamps) {
        // The last positive rate wins and later converts every run's frame count to seconds.
        fps = stamp.fps > 0 ? stamp.fps : fps;
        // Has to come before seen[stamp.boot], which creates the entry and would hide that the
        // boot is new.
        if (seen.find(stamp.boot) == seen.end())
            boots.push_back(stamp.boot);
        auto& frames = seen[stamp.boot];
        const bool repeat = frames.count(stamp.frame) != 0;
        // count() comes first so that a boot's first frame is not compared with a missing entry.
        // After 1, 2, 5, frame 3 is late; it still fills its place, leaving only 4 as a gap.
        const bool older = !repeat && highest.count(stamp.boot) != 0 && stamp.frame < highest[stamp.boot];
        if (repeat) {
            addToRun(result.repeated, stamp.frame, repeatOpen);
            ++result.repeatedFrames;
        } else
            repeatOpen = false;
        if (older) {
            addToRun(result.outOfOrder, stamp.frame, disorderOpen);
            ++result.outOfOrderFrames;
        } else
            disorderOpen = false;
        // emplace leaves an existing entry alone, so a repeated frame keeps the clock of its first
        // arrival.
        frames.emplace(stamp.frame, stamp.clockMs);
        highest[stamp.boot] = std::max(highest[stamp.boot], stamp.frame);
    }

    const auto explain = [&](FrameRun& gap, std::int64_t fromMs, std::int64_t toMs, int camera) {
        std::int64_t best = -1;
        for (const TruthFault& fault : faults) {
            if (fault.camera != camera)
                continue;
            // For a gap from 1000 to 3000, a fault from 900 to 2000 overlaps by 1000 and beats one
            // from 2500 to 6000 with 500. Spans that only touch give 0 and still count; on a tie
            // the earlier fault in the list stays.
            const std::int64_t overlap = std::min(toMs, fault.endMs) - std::max(fromMs, fault.startMs);
            if (overlap >= 0 && overlap > best) {
                best = overlap;
                gap.fault = fault.kind;
            }
        }
    };
    const int camera = stamps.empty() ? 0 : stamps.front().camera;
    std::int64_t lastClock = 0;
    bool any = false;
    for (const std::uint32_t boot : boots) {
        std::optional<std::uint64_t> previous;
        // A later boot's first gap is timed from the last clock of the boot before it, so it
        // covers the time the reboot took.
        std::int64_t previousClock = lastClock;
        for (const auto& [number, clock] : seen[boot]) {
            // A boot after the first counts from 0: what came before its first frame is missing.
            const std::uint64_t expected = previous ? *previous + 1 : any ? 0 : number;
            if (number > expected) {
                FrameRun gap{expected, number - 1, number - expected, 0, std::nullopt};
                gap.seconds = fps > 0 ? double(gap.frames) / fps : 0;
                explain(gap, previousClock, clock, camera);
                result.gaps.push_back(gap);
            }
            previous = number;
            previousClock = clock;
        }
        lastClock = previousClock;
        any = true;
    }
    for (const FrameRun& gap : result.gaps) {
        // Summed only after the walk, when each gap's fault is settled.
        result.missing += gap.frames;
        if (!gap.fault)
            ++result.unexplained;
    }
    for (std::vector<FrameRun>* runs : {&result.repeated, &result.outOfOrder})
        for (FrameRun& run : *runs)
            run.seconds = fps > 0 ? double(run.frames) / fps : 0;
    return result;
}

std::string auditLines(const AuditResult& result)
{
    std::string lines;
    for (const FrameRun& gap : result.gaps)
        lines += runJson("gap", gap, true);
    for (const FrameRun& run : result.repeated)
        lines += runJson("repeated", run, false);
    for (const FrameRun& run : result.outOfOrder)
        lines += runJson("out_of_order", run, false);
    // The summary counts gaps as runs, but missing, repeated and late frames one by one.
    lines += "{\"summary\": {\"frames\": " + std::to_string(result.frames) + ", \"gaps\": "
        + std::to_string(result.gaps.size()) + ", \"missing\": " + std::to_string(result.missing)
        + ", \"repeated\": " + std::to_string(result.repeatedFrames) + ", \"out_of_order\": "
        + std::to_string(result.outOfOrderFrames) + ", \"unexplained\": " + std::to_string(result.unexplained)
        + "}}\n";
    return lines;
}
