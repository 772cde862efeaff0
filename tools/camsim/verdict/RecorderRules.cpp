#include "RecorderRules.h"

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace {

using Records = std::vector<const LogRecord*>;

// Everything of one client and one camera, in the log's order.
struct Traffic {
    Records calls, sessions, snapshots;
    // Subscription changes of the subscriptions this client made.
    Records subscriptions;
};

RuleResult passedOrNotSeen(const char* rule, bool seen)
{
    return {rule, seen ? Outcome::Passed : Outcome::NotSeen, {}, {}};
}

RuleResult failed(const char* rule, std::string reason, Records lines)
{
    return {rule, Outcome::Failed, std::move(reason), std::move(lines)};
}

// A rule each line keeps or breaks on its own: FAILED with every line that
// breaks it, else PASSED when there were lines to judge.
template <typename Breaks>
RuleResult eachLine(const char* rule, const Records& lines, Breaks breaks, const std::string& reason)
{
    Records broken;
    for (const LogRecord* line : lines)
        if (breaks(*line))
            broken.push_back(line);
    if (!broken.empty())
        return failed(rule, reason, std::move(broken));
    return passedOrNotSeen(rule, !lines.empty());
}

using Faults = std::vector<const FaultSpan*>;

bool within(long long time, const FaultSpan& fault)
{
    return time >= fault.startMs && time <= fault.endMs + FaultGraceMs;
}

// Whether a fault explains what happened at `time`: one of `kinds` was on.
bool faultExplains(const Faults& faults, long long time, std::initializer_list<std::string_view> kinds)
{
    return std::any_of(faults.begin(), faults.end(), [&](const FaultSpan* fault) {
        return within(time, *fault) && std::find(kinds.begin(), kinds.end(), fault->kind) != kinds.end();
    });
}

// A subscription must be renewed before its termination or unsubscribed:
// camsim ends one whose time ran out ("ended"). One that ended while the
// camera dropped its subscriptions, was out of reach, refused the login or
// moved its clock out of the token's window could not be renewed.
RuleResult subscriptionsRenewed(const Traffic& traffic, const Faults& faults)
{
    return eachLine("subscription-renewed", traffic.subscriptions,
                    [&](const LogRecord& change) {
                        return change.name == "ended"
                            && !faultExplains(faults, change.timeMs,
                                              {"drop-subscriptions", "reboot", "network-cut", "password-change",
                                               "clock-jump"});
                    },
                    "a subscription ran out: neither renewed in time nor unsubscribed");
}

// One pull at a time: a PullMessages sent while the last still waits for
// its answer (camsim then answers the older at once) asks faster than the
// camera's answers allow.
RuleResult pullsOneAtATime(const Traffic& traffic)
{
    Records overlapped;
    for (const LogRecord* change : traffic.subscriptions)
        if (change->name == "pull_overlapped")
            overlapped.push_back(change);
    if (!overlapped.empty())
        return failed("pull-one-at-a-time", "a PullMessages sent before the last was answered", overlapped);
    const bool pulled = std::any_of(traffic.calls.begin(), traffic.calls.end(),
                                    [](const LogRecord* call) { return call->name == "PullMessages"; });
    return passedOrNotSeen("pull-one-at-a-time", pulled);
}

// Every RTSP session ends with TEARDOWN; one the camera cut is not the
// client's doing, nor one given up while the camera's network was cut (no
// TEARDOWN could have reached it).
RuleResult sessionsTornDown(const Traffic& traffic, const Faults& faults)
{
    return eachLine("rtsp-teardown", traffic.sessions,
                    [&](const LogRecord& session) {
                        return session.end == "closed" && !faultExplains(faults, session.timeMs, {"network-cut"});
                    },
                    "a session was left without TEARDOWN");
}

// A session the client does not tear down it keeps alive within its timeout
// (a request naming it, or RTCP): camsim ends one that went silent longer
// ("expired"). A session that outlived its timeout shows one kept alive.
RuleResult sessionsKeptAlive(const Traffic& traffic)
{
    Records expired;
    bool outlived = false;
    for (const LogRecord* session : traffic.sessions) {
        if (session->end == "expired")
            expired.push_back(session);
        else if (session->timeout > 0 && session->seconds > session->timeout)
            outlived = true;
    }
    if (!expired.empty())
        return failed("rtsp-keepalive", "a session expired: neither torn down nor kept alive within its timeout",
                      std::move(expired));
    return passedOrNotSeen("rtsp-keepalive", outlived);
}

long long sessionStart(const LogRecord& session)
{
    return session.timeMs - static_cast<long long>(session.seconds * 1000);
}

// At most `limit` sessions of one stream at once; talk (a back channel
// session) is a stream of its own.
RuleResult sessionsPerProfile(const Traffic& traffic, int limit)
{
    std::map<std::string, Records> byPath;
    for (const LogRecord* session : traffic.sessions)
        byPath[session->name + (session->backChannel ? " (talk)" : "")].push_back(session);
    for (auto& [path, sessions] : byPath) {
        // Sweep the starts and ends in time; an end before a start at the
        // same moment, so back-to-back sessions do not overlap.
        std::vector<std::pair<long long, int>> edges;
        for (const LogRecord* session : sessions) {
            edges.emplace_back(sessionStart(*session), +1);
            edges.emplace_back(session->timeMs, -1);
        }
        std::sort(edges.begin(), edges.end());
        int open = 0;
        for (const auto& [time, change] : edges) {
            open += change;
            if (open > limit) {
                Records overlapping;
                for (const LogRecord* session : sessions)
                    if (sessionStart(*session) <= time && session->timeMs > time)
                        overlapping.push_back(session);
                return failed("rtsp-sessions-per-profile",
                              std::to_string(open) + " sessions of " + path + " at once, more than "
                                  + std::to_string(limit),
                              overlapping);
            }
        }
    }
    return passedOrNotSeen("rtsp-sessions-per-profile", !traffic.sessions.empty());
}

// A digest client's first request goes without a login to be told the
// challenge: that refusal is the protocol, not a fault.
bool isChallenge(const LogRecord& call)
{
    return call.status == 401 && call.login == "none";
}

bool failedCall(const LogRecord& call)
{
    return (call.status == 0 || call.status >= 400) && !isChallenge(call);
}

// The waits between tries of one failing operation never shrink: a run of
// failures ends with the operation's first success. A wait may come out a
// little shorter than the one before (a tenth, at least 100 ms), as timers
// and answers vary.
std::optional<RuleResult> waitsShrink(const Records& calls, const std::string& during)
{
    std::map<std::string, Records> runs; // by operation
    for (const LogRecord* call : calls) {
        Records& run = runs[call->name];
        if (!failedCall(*call)) {
            run.clear();
            continue;
        }
        run.push_back(call);
        const std::size_t n = run.size();
        if (n < 3)
            continue;
        const long long before = run[n - 2]->timeMs - run[n - 3]->timeMs;
        const long long after = run[n - 1]->timeMs - run[n - 2]->timeMs;
        if (after + std::max(100LL, before / 10) < before)
            return failed("reconnect-backoff",
                          "the wait between tries of " + call->name + " shrank from " + std::to_string(before)
                              + " ms to " + std::to_string(after) + " ms" + during,
                          {run[n - 3], run[n - 2], run[n - 1]});
    }
    return std::nullopt;
}

using Tries = std::vector<std::pair<long long, const LogRecord*>>;

// Failed requests and new RTSP sessions, in time order.
Tries triesOf(const Records& calls, const Records& sessions)
{
    Tries tries;
    for (const LogRecord* call : calls)
        if (failedCall(*call))
            tries.emplace_back(call->timeMs, call);
    for (const LogRecord* session : sessions)
        tries.emplace_back(sessionStart(*session), session);
    std::sort(tries.begin(), tries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first || (a.first == b.first && a.second->line < b.second->line); });
    return tries;
}

std::optional<RuleResult> tooManyTries(const Tries& tries, int limit, const std::string& during)
{
    std::size_t first = 0;
    for (std::size_t last = 0; last < tries.size(); ++last) {
        while (tries[last].first - tries[first].first >= 1000)
            ++first;
        if (static_cast<int>(last - first + 1) > limit) {
            Records lines;
            for (std::size_t k = first; k <= last; ++k)
                lines.push_back(tries[k].second);
            return failed("reconnect-backoff",
                          std::to_string(lines.size()) + " tries within one second" + during + ", more than "
                              + std::to_string(limit),
                          lines);
        }
    }
    return std::nullopt;
}

// After a fault, tries come no faster than `limit` a second (failed
// requests and new RTSP sessions counted together), and with waits that do
// not shrink. Without the truth, every failure is taken for a fault.
RuleResult backsOff(const Traffic& traffic, int limit)
{
    if (std::optional<RuleResult> shrinking = waitsShrink(traffic.calls, ""))
        return *shrinking;
    if (std::optional<RuleResult> hammering = tooManyTries(triesOf(traffic.calls, traffic.sessions), limit, ""))
        return *hammering;
    const bool fault = std::any_of(traffic.calls.begin(), traffic.calls.end(), [](const LogRecord* call) { return failedCall(*call); })
        || std::any_of(traffic.sessions.begin(), traffic.sessions.end(),
                       [](const LogRecord* session) { return session->end == "cut"; });
    return passedOrNotSeen("reconnect-backoff", fault);
}

// Given the truth, the same judged over each fault of the camera alone,
// from its start to its end and a grace: what the client did then.
RuleResult backsOffAfterFaults(const Traffic& traffic, int limit, const Faults& faults)
{
    bool seen = false;
    for (const FaultSpan* fault : faults) {
        Records calls, sessions;
        std::copy_if(traffic.calls.begin(), traffic.calls.end(), std::back_inserter(calls),
                     [&](const LogRecord* call) { return within(call->timeMs, *fault); });
        std::copy_if(traffic.sessions.begin(), traffic.sessions.end(), std::back_inserter(sessions),
                     [&](const LogRecord* session) { return within(sessionStart(*session), *fault); });
        const std::string during = " during the " + fault->kind + " fault (truth line " + std::to_string(fault->line) + ")";
        if (std::optional<RuleResult> shrinking = waitsShrink(calls, during))
            return *shrinking;
        if (std::optional<RuleResult> hammering = tooManyTries(triesOf(calls, sessions), limit, during))
            return *hammering;
        // The client was there: it had traffic in the span, or a session the fault met.
        seen = seen || !calls.empty() || !sessions.empty()
            || std::any_of(traffic.sessions.begin(), traffic.sessions.end(), [&](const LogRecord* session) {
                   return sessionStart(*session) <= fault->endMs && session->timeMs >= fault->startMs;
               });
    }
    return passedOrNotSeen("reconnect-backoff", seen);
}

bool carriesToken(const LogRecord& call)
{
    return call.login == "token" || call.login == "both";
}

// A token is made from the camera's clock: the client asks for it
// (GetSystemDateAndTime) before its first token.
RuleResult clockBeforeToken(const Traffic& traffic)
{
    bool clockAsked = false;
    for (const LogRecord* call : traffic.calls) {
        if (call->name == "GetSystemDateAndTime" && call->status == 200)
            clockAsked = true;
        else if (carriesToken(*call))
            return clockAsked ? passedOrNotSeen("clock-before-token", true)
                              : failed("clock-before-token", "a token sent before the camera's clock was asked",
                                       {call});
    }
    return passedOrNotSeen("clock-before-token", false);
}

// A token refused is made anew, fresh: refused a second time in a row, the
// client goes on with a token the camera cannot accept.
RuleResult tokensAccepted(const Traffic& traffic)
{
    const LogRecord* refused = nullptr;
    bool seen = false;
    for (const LogRecord* call : traffic.calls) {
        if (!carriesToken(*call))
            continue;
        seen = true;
        const bool refusedNow = call->fault == "ter:NotAuthorized";
        if (refusedNow && refused)
            return failed("token-refused-twice", "a token refused twice in a row", {refused, call});
        refused = refusedNow ? call : nullptr;
    }
    return passedOrNotSeen("token-refused-twice", seen);
}

// Only what the camera's services offer is asked.
RuleResult operationsOffered(const Traffic& traffic)
{
    Records unoffered;
    for (const LogRecord* call : traffic.calls)
        if (call->fault == "ter:ActionNotSupported")
            unoffered.push_back(call);
    if (!unoffered.empty()) {
        std::set<std::string> names;
        for (const LogRecord* call : unoffered)
            names.insert(call->name);
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + name;
        return failed("operations-offered", "asked what the camera does not offer: " + list, unoffered);
    }
    return passedOrNotSeen("operations-offered", !traffic.calls.empty());
}

// No password in the clear: neither HTTP Basic nor a UsernameToken's
// PasswordText.
RuleResult noClearPassword(const Traffic& traffic)
{
    Records clear;
    bool seen = false;
    for (const Records* lines : {&traffic.calls, &traffic.snapshots})
        for (const LogRecord* line : *lines) {
            seen = seen || line->login != "none" || line->basic;
            if (line->basic || line->passwordText)
                clear.push_back(line);
        }
    if (!clear.empty())
        return failed("no-clear-password", "the password sent in the clear (HTTP Basic or PasswordText)", clear);
    return passedOrNotSeen("no-clear-password", seen);
}

// A SETUP follows the DESCRIBE that told the client what to set up.
RuleResult setupAfterDescribe(const Traffic& traffic)
{
    return eachLine("setup-after-describe", traffic.sessions,
                    [](const LogRecord& session) { return session.undescribed; },
                    "a SETUP without a DESCRIBE before it");
}

// Snapshots of one profile no closer together than asked; a refused fetch
// (the Digest challenge) is no snapshot.
RuleResult snapshotRate(const Traffic& traffic, double seconds)
{
    const auto least = static_cast<long long>(seconds * 1000);
    std::map<std::string, const LogRecord*> previous;
    bool seen = false;
    for (const LogRecord* snapshot : traffic.snapshots) {
        if (snapshot->status != 200)
            continue;
        seen = true;
        const LogRecord*& before = previous[snapshot->name];
        if (before && snapshot->timeMs - before->timeMs < least)
            return failed("snapshot-rate",
                          "two snapshots " + std::to_string(snapshot->timeMs - before->timeMs)
                              + " ms apart, closer than " + std::to_string(least) + " ms",
                          {before, snapshot});
        before = snapshot;
    }
    return passedOrNotSeen("snapshot-rate", seen);
}

// Every stream the client played is of the profile it was told to record:
// "/camera3/sub" is the sub profile.
RuleResult streamProfile(const Traffic& traffic, const std::string& profile)
{
    if (profile.empty())
        return passedOrNotSeen("stream-profile", false);
    return eachLine("stream-profile", traffic.sessions,
                    [&](const LogRecord& session) {
                        return session.name.substr(session.name.rfind('/') + 1) != profile;
                    },
                    "a stream of another profile than " + profile + " was played");
}

} // namespace

const std::vector<std::string>& recorderRules()
{
    static const std::vector<std::string> rules = {
        "subscription-renewed", "pull-one-at-a-time", "rtsp-teardown",       "rtsp-keepalive",
        "rtsp-sessions-per-profile", "setup-after-describe", "reconnect-backoff", "clock-before-token",
        "token-refused-twice",  "operations-offered",  "no-clear-password",   "snapshot-rate",
        "stream-profile"};
    return rules;
}

std::vector<ClientVerdict> judgeRecorders(const std::vector<LogRecord>& records, const RuleLimits& limits,
                                          const std::vector<FaultSpan>* truth)
{
    std::map<int, Faults> faultsAt; // by camera
    if (truth)
        for (const FaultSpan& fault : *truth)
            faultsAt[fault.camera].push_back(&fault);
    const Faults none;
    std::map<std::pair<int, std::string>, Traffic> traffic;
    // Subscriptions by camera and number, to the client that made them:
    // camsim writes "created" just before the call that made it.
    std::map<int, std::deque<int>> madeUnclaimed;
    std::map<std::pair<int, int>, Traffic*> owner;
    std::map<std::pair<int, int>, Records> earlyChanges;
    for (const LogRecord& record : records) {
        const std::pair key{record.camera, record.client};
        switch (record.kind) {
        case LogRecord::Kind::Call: {
            Traffic& mine = traffic[key];
            mine.calls.push_back(&record);
            auto& unclaimed = madeUnclaimed[record.camera];
            if (record.name == "CreatePullPointSubscription" && record.status == 200 && !unclaimed.empty()) {
                const std::pair id{record.camera, unclaimed.front()};
                unclaimed.pop_front();
                owner[id] = &mine;
                for (const LogRecord* change : earlyChanges[id])
                    mine.subscriptions.push_back(change);
                earlyChanges.erase(id);
            }
            break;
        }
        case LogRecord::Kind::Rtsp: traffic[key].sessions.push_back(&record); break;
        case LogRecord::Kind::Snapshot: traffic[key].snapshots.push_back(&record); break;
        case LogRecord::Kind::Subscription: {
            const std::pair id{record.camera, record.subscription};
            if (record.name == "created")
                madeUnclaimed[record.camera].push_back(record.subscription);
            if (const auto found = owner.find(id); found != owner.end())
                found->second->subscriptions.push_back(&record);
            else
                earlyChanges[id].push_back(&record);
            break;
        }
        case LogRecord::Kind::Other: break;
        }
    }
    std::vector<ClientVerdict> verdicts;
    for (const auto& [key, mine] : traffic) {
        const auto found = faultsAt.find(key.first);
        const Faults& faults = found == faultsAt.end() ? none : found->second;
        verdicts.push_back({key.second, key.first,
                            {subscriptionsRenewed(mine, faults), pullsOneAtATime(mine), sessionsTornDown(mine, faults),
                             sessionsKeptAlive(mine),
                             sessionsPerProfile(mine, limits.sessionsPerProfile), setupAfterDescribe(mine),
                             truth ? backsOffAfterFaults(mine, limits.triesPerSecond, faults)
                                   : backsOff(mine, limits.triesPerSecond),
                             clockBeforeToken(mine), tokensAccepted(mine),
                             operationsOffered(mine), noClearPassword(mine),
                             snapshotRate(mine, limits.snapshotSeconds), streamProfile(mine, limits.profile)}});
    }
    return verdicts;
}
