/*
 * Plays the steps of a scenario against a headless console, one case at a time. run() builds a
 * fresh console for the case and takes each step through its action, then its expectations, then
 * its record of trace and time. What one step leaves behind, such as the loaded catalogue, the
 * picked device, the camera or the alarm listener, is held in members for the steps after it, so
 * their order matters. An action that throws ends the case, while an expectation that does not
 * hold marks the step as failed and lets the case go on. Waiting goes through serveEventsUntil,
 * with a condition to test and a time limit.
 */
#include "ScenarioRunner.h"

#include "AlarmLine.h"
#include "AlarmListener.h"
#include "CatalogueSource.h"
#include "Failure.h"
#include "HeadPosition.h"
#include "HeadlessConsole.h"
#include "MessageDocument.h"
#include "NumericConversion.h"
#include "ScenarioRecorder.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// How far a pan, tilt or zoom step moves; its sign gives the direction.
constexpr int MoveStep = 3;

std::string valueOr(const Step& step, const std::string& name, const std::string& fallback)
{
    const auto found = step.values.find(name);
    return found == step.values.end() ? fallback : found->second.text;
}

std::int16_t number16(const std::string& text) { return static_cast<std::int16_t>(std::stoi(text)); }

// The host and port of "HOST:PORT" (an IPv6 host in brackets).
std::pair<std::string, std::string> hostAndPort(const std::string& text)
{
    const AlarmTarget target = AlarmTarget::parse(text);
    return {target.host, target.port};
}

// The node's saved presets, as the window loads them into its list.
void loadPresets(HeadlessConsole& c)
{
    // The text of the list and the map parsed from it are dropped together, before the request.
    // Otherwise a failed load would leave the presets of the previous camera in place.
    c.presetList.clear();
    c.savedPresets.reset();
    c.messenger.compose().SetValue("NodeKey", c.device.NodeKey, 0);
    const std::string& reply = c.messenger.sendComposedJob("bs_Admin.Device", "LoadPresetByNodeKey");
    // The reply becomes the list only when ShowMessage returns false; in the other case the list
    // stays empty.
    if (!c.messenger.ShowMessage(reply, true, "", ""))
        c.presetList = reply;
}

// The names of the preset list, by position.
std::map<int, std::string>& savedPresets(HeadlessConsole& c)
{
    // The list is parsed at the first use and the map is kept until loadPresets drops it. Callers
    // get the map itself and may change it; such changes do not go back into the list's text.
    if (!c.savedPresets) {
        c.savedPresets.emplace();
        if (!c.presetList.empty()) {
            MessageDocument list;
            list.SetXml(c.presetList);
            eachSavedPreset(list, [&](int position, const std::string& name) { (*c.savedPresets)[position] = name; });
        }
    }
    return *c.savedPresets;
}

// A value of a bar or list: a whole number within the control's range.
int controlValue(const std::string& text, int lowest, int highest, const std::string& what)
{
    const double value = std::stod(text);
    // The comparison with the cast value refuses fractions: 2.5 is cut to 2 and differs. Both
    // limits belong to the range, so compression, from 1 to 5, takes 5 and refuses 6.
    if (value != static_cast<int>(value) || value < lowest || value > highest)
        throw Failure(what + " takes a whole number from " + std::to_string(lowest) + " to " +
                      std::to_string(highest) + ", not " + text);
    return static_cast<int>(value);
}

// Makes a text fit for a file name: "Gate 2" becomes "Gate-2". Different names can come out the
// same, as "Gate 2" and "Gate-2" do. The cast is needed because isalnum is undefined for a
// negative char.
std::string safeName(const std::string& text)
{
    std::string name;
    for (const char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return name;
}

} // namespace

ScenarioRunner::ScenarioRunner(std::string programFolder, std::string snapshots, Progress progress)
    : programFolder_(std::move(programFolder)), snapshots_(std::move(snapshots)), progress_(std::move(progress))
{
}

ScenarioRunner::~ScenarioRunner() = default;

CaseResult ScenarioRunner::run(const Scenario& scenario, const ConsoleSettings& settings, const std::string& caseName)
{
    CaseResult result;
    result.name = caseName;
    caseName_ = caseName;
    settings_ = settings;
    // Catalogue and picked device are emptied so that a case cannot lean on a step of the case
    // before it.
    catalogue_.clear();
    picked_.clear();
    console_ = std::make_unique<HeadlessConsole>(settings, programFolder_);
    alarms_.reset();
    head_ = std::make_unique<HeadPosition>();
    const auto started = std::chrono::steady_clock::now();
    int number = 0;
    for (const Step& step : scenario.steps) {
        StepResult stepResult = runStep(step, ++number);
        // Read now because the result is moved into the list below; for the same reason progress
        // is told before the move.
        const bool ended = stepResult.actionFailed;
        if (progress_)
            progress_(stepResult);
        result.steps.push_back(std::move(stepResult));
        if (ended)
            break;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The camera goes with the console, before the next case adds its own.
    console_.reset();
    alarms_.reset();
    return result;
}

StepResult ScenarioRunner::runStep(const Step& step, int number)
{
    StepResult result;
    result.number = number;
    result.action = step.action;
    result.place = step.place.text();
    // Taken before the action, so that what the action itself traces counts for the step's
    // expectations and goes into its record.
    const std::uint64_t traceFrom = console_->trace.added();
    const auto started = std::chrono::steady_clock::now();
    const std::string named = "step " + std::to_string(number) + " " + step.action + " at " + result.place;
    try {
        act(step);
        const std::string why = unmet(step, traceFrom);
        if (!why.empty()) {
            result.passed = false;
            result.message = named + ": " + why;
        }
    } catch (const std::exception& failure) {
        result.passed = false;
        // Set for whatever is thrown in the action or while the expectations are checked, and
        // makes run() stop after this step. An unmet expectation leaves it false.
        result.actionFailed = true;
        result.message = named + ": failed: " + failure.what();
    }
    // Done for failed steps as well, so that the picture shows what the camera gave when the
    // expectation was not met.
    if (step.expect.count("stream") || step.expect.count("fps") || step.expect.count("motion"))
        snapshot(result);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Collected last, so that entries added while an expectation was waited for are included.
    result.trace = console_->trace.entriesSince(traceFrom);
    return result;
}

void ScenarioRunner::act(const Step& step)
{
    HeadlessConsole& c = *console_;
    const std::string& a = step.action;
    const std::string& value = step.value.text;

    // A value of the step, else the picked device's, else the form's default.
    const auto given = [&](const std::string& name, const char* column, const std::string& fallback) {
        // A column that the picked device has but that is empty still wins over the default. The
        // address relies on the check further down to refuse an empty text.
        const auto picked = picked_.find(column);
        return valueOr(step, name, picked == picked_.end() ? fallback : picked->second);
    };
    if (a == "job-server") {
        c.server = hostAndPort(value);
    } else if (a == "load-catalogue") {
        catalogue_ = loadCatalogue(step.values.at("kind").text, step.values.at("name").text, settings_,
                                   programFolder_);
    } else if (a == "pick-device") {
        // By its location, as the device list shows it, or by its node key.
        for (const auto& device : catalogue_)
            if (device.at("Location") == value || device.at("NodeKey") == value) {
                // The first match is taken, and as a copy, so the device stays picked when another
                // catalogue is loaded later.
                picked_ = device;
                return;
            }
        throw Failure("the catalogue holds no device named " + value + " (" + std::to_string(catalogue_.size()) +
                      " devices loaded)");
    } else if (a == "add-camera") {
        // As the window's Add: the cameras before go, the new one is added
        // with the connection type "camera", and the device is recorded for
        // the commands that follow.
        c.binding.removeCameras();
        AddCameraArgs args;
        args.connectType = AddCameraArgs::ConnectCamera;
        args.deviceLib = given("device-lib", "DeviceLib", "di_DLinkCam3");
        args.deviceKey = number16(given("device-key", "ParentDeviceKey", "53"));
        args.domeType = 100;
        args.serverIP = c.server.first;
        // A job server given without a port is passed on as port 0.
        args.serverPort = c.server.second.empty() ? 0 : toInt32(c.server.second);
        args.networkIP = given("ip", "NetworkIP", "");
        // Neither the step nor the picked device gave an address. This ends the step before a
        // camera is added, though the previous cameras are already gone.
        if (args.networkIP.empty())
            throw Failure("no camera address: give ip and port, or pick a device first");
        args.networkPort = toInt32(given("port", "NetworkPort", ""));
        args.channel = number16(given("channel", "DeviceNode", "1"));
        args.out = &c.addCameraOut;
        args.nodeKey = given("node-key", "NodeKey", "A3!B1!C1!D1");
        args.account = given("account", "DeviceAccount", "root");
        args.password = given("password", "DevicePassword", settings_.DefaultDevicePassword);
        c.binding.addCamera(args);
        c.deviceKey = std::to_string(args.deviceKey);
        c.device = {args.nodeKey,   "V", args.deviceLib, args.networkIP, std::to_string(args.networkPort),
                    args.account, args.password, std::to_string(args.channel)};
        // As the window's Add, the node's saved presets are loaded next.
        if (!c.server.first.empty())
            loadPresets(c);
    } else if (a == "remove-camera") {
        c.binding.removeCameras();
    } else if (a == "play" || a == "pause") {
        if (c.binding.currentCamera().empty())
            throw Failure("no camera is added");
        c.binding.setPlaying(a == "play");
        c.binding.setProperty24(true);
        c.binding.setProperty33(true);
    } else if (a == "decode") {
        c.binding.setDecoding(value == "on");
    } else if (a == "talk") {
        c.binding.talk(value == "on");
    } else if (a.rfind("pan-", 0) == 0 || a.rfind("tilt-", 0) == 0 || a.rfind("zoom-", 0) == 0) {
        // These three names move by +3, their opposites by -3. A new movement in the positive
        // direction has to be added here, or it would run backwards.
        const bool forward = a == "pan-right" || a == "tilt-up" || a == "zoom-in";
        const std::int16_t amount = forward ? MoveStep : -MoveStep;
        // The first letter is enough to tell the axis, since the three prefixes admitted above
        // begin with different letters.
        if (a[0] == 'p')
            c.binding.pan(amount);
        else if (a[0] == 't')
            c.binding.tilt(amount);
        else
            c.binding.zoom(amount);
        // The value is a duration. The condition is false throughout, so events are served for the
        // full time before the stop: `pan-left: 2` pans by -3, waits 2 seconds and stops. Without
        // a value no stop is sent here, and a later stop step has to do it.
        if (!value.empty()) {
            serveEventsUntil([] { return false; }, std::stod(value));
            c.binding.stopMotion();
        }
    } else if (a == "home") {
        c.binding.home(0);
    } else if (a == "stop") {
        c.binding.stopMotion();
    } else if (a == "cruise") {
        c.binding.cruise(1);
    } else if (a == "patrol") {
        c.binding.patrol(1);
    } else if (a == "speed") {
        c.binding.setSpeed(number16(value));
    } else if (a == "do-on") {
        c.digitalOutput.cmdDOON_Click();
    } else if (a == "do-off") {
        c.digitalOutput.cmdDOOFF_Click();
    } else if (a == "set-video" || a == "compression" || a == "rotation") {
        // As the form's bars and rotation list: the control stands where it
        // was moved, and the whole set goes to the device.
        VideoValues& shown = c.videoShown;
        // Each value is checked before it is stored, and a bad one throws before anything is sent
        // to the device.
        if (a == "compression")
            shown.compression = controlValue(value, 1, 5, a);
        else if (a == "rotation")
            shown.rotation = controlValue(value, 0, 3, a);
        // Changes the bars that the step names; the others keep the position an earlier step gave
        // them. Each takes whole numbers from -5 to 100.
        for (const auto& [name, bar] : {std::pair{"contrast", &shown.contrast}, {"hue", &shown.hue},
                                        {"brightness", &shown.brightness}, {"saturation", &shown.saturation}})
            if (step.values.count(name))
                *bar = controlValue(step.values.at(name).text, -5, 100, name);
        c.video.apply([&] { return c.videoShown; });
    } else if (a == "query-quality") {
        c.video.queryQuality(c.deviceKey);
    } else if (a == "preset-list") {
        loadPresets(c);
    } else if (a == "preset-save") {
        // As the window's Save: nothing without a camera or a name; the name
        // the position held before is the one replaced on the device.
        const std::string name = valueOr(step, "name", "");
        if (!c.envelope.cameraIsCurrent() || name.empty())
            return;
        const int no = number16(step.values.at("no").text);
        // This refers to the console's own map, so the new name stored below is what the next save
        // at this position sends as the old one. For a position not held yet, saved[no] creates an
        // empty name.
        std::map<int, std::string>& saved = savedPresets(c);
        if (c.presets.SavePreset(static_cast<std::int16_t>(no), name, saved[no]))
            saved[no] = name;
    } else if (a == "preset-choose" || a == "preset-remove") {
        // As the window's preset controls: nothing is sent without a camera.
        if (!c.envelope.cameraIsCurrent())
            return;
        c.presets.SendPresetCommand(a == "preset-choose" ? "GoPreset" : "RemovePreset", number16(value), "");
    } else if (a == "patrol-list") {
        if (!c.envelope.cameraIsCurrent())
            return;
        c.presets.GetDevicePresets();
        c.presets.SendPatrolList();
    } else if (a == "send-alarm") {
        sendAlarmLine(AlarmTarget::parse(valueOr(step, "to", "")), alarmLineBytes(valueOr(step, "location", "")),
                      AlarmLineSender::Timeout, nullptr);
    } else if (a == "listen-alarms") {
        // The old listener is destroyed before the new one is made. A plain assignment would
        // construct the new one while the old one still exists.
        alarms_.reset();
        // Counts lines of the current listener, so it has to start again with each new one.
        alarmsWaitedFor_ = 0;
        alarms_ = std::make_unique<AlarmListener>(std::stoi(value));
    } else if (a == "wait") {
        // The reader admits either `seconds` or `until`, so without the first the second is there
        // to be read.
        if (step.values.count("seconds")) {
            serveEventsUntil([] { return false; }, std::stod(step.values.at("seconds").text));
            return;
        }
        const std::string until = step.values.at("until").text;
        // Entries from before the wait do not count for `until: trace`; one has to be added from
        // here on.
        const std::uint64_t traceAt = c.trace.added();

        const auto reached = [&] {
            if (until == "live" || until == "lost")
                return streamState() == until;
            // Without a player the status line is empty and holds no motion, so motion-end is met
            // at once, just as it is when motion has not begun yet. A scenario that wants the end
            // of a movement waits for motion-start first.
            if (until == "motion-start" || until == "motion-end") {
                const auto parts = statusLineParts(c.player.made() ? c.player.made()->statusLine() : "");
                const bool motion = std::find(parts.begin(), parts.end(), "motion") != parts.end();
                return motion == (until == "motion-start");
            }
            // A line no wait has taken yet, even one that came before this step.
            if (until == "alarm" && alarms_ && alarms_->lines().size() > alarmsWaitedFor_) {
                // Takes all lines received so far, not one: with 1 taken and 3 received the count
                // becomes 3, and the next wait needs a fourth. The condition changes state here,
                // so it must not be called again once it has returned true.
                alarmsWaitedFor_ = alarms_->lines().size();
                return true;
            }
            if (until == "alarm")
                return false;
            return c.trace.added() > traceAt;
        };
        // Running out of time counts as a failed action and so ends the case, unlike an
        // expectation that is not met in time.
        if (!serveEventsUntil(reached, step.timeoutSeconds))
            throw Failure("waited " + std::to_string(static_cast<int>(step.timeoutSeconds)) + " s for " + until +
                          "; the stream is " + streamState());
    }
}

// Does nothing without a snapshot folder or before a player is made. The result gets the bare file
// name, without the folder, and gets it only if a picture was saved.
void ScenarioRunner::snapshot(StepResult& result)
{
    const ScenarioPlayer* player = console_->player.made();
    if (snapshots_.empty() || !player)
        return;
    std::filesystem::create_directories(snapshots_);
    // Step 3 of the case "Gate 2" gives "Gate-2-step-3.png"; a case without a name gives
    // "step-3.png".
    const std::string file =
        (caseName_.empty() ? "" : safeName(caseName_) + "-") + "step-" + std::to_string(result.number) + ".png";
    if (player->savePicture((std::filesystem::path(snapshots_) / file).string()))
        result.snapshotFile = file;
}

// Checks the expected axes together: one answer of the camera has to meet them all. Gives an empty
// text when they hold or when none is expected.
std::string ScenarioRunner::unmetPosition(const Step& step)
{
    // Pairs an axis name with the member that holds its value, so that the check and the message
    // below work on the same list.
    std::vector<std::pair<std::string, double OnvifPtzPosition::*>> axes;
    for (const auto& [axis, member] : {std::pair{"pan", &OnvifPtzPosition::pan}, {"tilt", &OnvifPtzPosition::tilt},
                                       {"zoom", &OnvifPtzPosition::zoom}})
        if (step.expect.count(std::string("position.") + axis))
            axes.emplace_back(axis, member);
    if (axes.empty())
        return {};
    if (console_->binding.currentCamera().empty())
        return "expected a head position, but no camera is added";
    // The head takes its time to get there: asked again every 100 ms.
    OnvifPtzPosition now;
    // Starts at the clock's epoch, so that the first call asks the camera instead of waiting out
    // the interval.
    auto asked = std::chrono::steady_clock::time_point{};
    const auto there = [&] {
        // The condition may be tested far more often than the camera should be asked; calls in
        // between answer "not yet" without a request.
        if (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(100))
            return false;
        asked = std::chrono::steady_clock::now();
        // Kept outside the condition so that the message after a time-out can tell the last
        // position received.
        now = head_->of(console_->device);
        return std::all_of(axes.begin(), axes.end(), [&](const auto& axis) {
            return meets(now.*axis.second, step.expect.at("position." + axis.first).text);
        });
    };
    try {
        if (serveEventsUntil(there, step.timeoutSeconds))
            return {};
    } catch (const std::exception& failure) {
        // A camera that answers with an error is reported as an unmet expectation. Let through,
        // the exception would count as a failed action and end the case.
        return std::string("expected a head position, the camera answered: ") + failure.what();
    }
    // Builds, for example, "expected the head at pan >10, the camera tells pan 3.000000";
    // to_string writes six decimals.
    std::string why = "expected the head at";
    for (const auto& [axis, member] : axes)
        why += " " + axis + " " + step.expect.at("position." + axis).text;
    why += ", the camera tells";
    for (const auto& [axis, member] : axes)
        why += " " + axis + " " + std::to_string(now.*member);
    return why;
}

std::string ScenarioRunner::streamState() const
{
    const ScenarioPlayer* player = console_->player.made();
    return player ? streamStateOf(player->statusLine()) : "no camera";
}

// Gives an empty text when every expectation holds, else the reason for the first that does not.
// The map is walked in key order, not as written. Reply type, fields and box are compared once
// with what is there; stream, fps, motion and alarm are waited for, each with the step's full
// time-out, so a step with several can take a multiple of it.
std::string ScenarioRunner::unmet(const Step& step, std::uint64_t traceFrom)
{
    HeadlessConsole& c = *console_;
    // The job exchange of the step, if it made one.
    std::shared_ptr<const TraceEntry> job;
    // There is no break, so the last job exchange wins when a step makes several, which goes with
    // reading the messenger's last reply below.
    for (const auto& entry : c.trace.entriesSince(traceFrom))
        if (entry->kind == TraceEntry::Kind::Job)
            job = entry;
    const std::string exchange = job ? job->what + ": " : "";
    // Read only when a field is expected: the type is in the trace's outcome.
    std::optional<MessageDocument> reply;
    const bool fields = std::any_of(step.expect.begin(), step.expect.end(),
                                    [](const auto& expected) { return expected.first.rfind("fields.", 0) == 0; });
    if (fields) {
        reply.emplace();
        // Without a job in this step, the last reply would belong to an earlier one, so it is not
        // read.
        if (job && !c.messenger.lastReply().empty())
            reply->SetXml(c.messenger.lastReply());
    }

    for (const auto& [key, expected] : step.expect) {
        const std::string& want = expected.text;
        if (key == "type") {
            // The trace's outcome: "reply of type E", "reply" for a plain
            // answer ("none"), or why the request failed.
            const std::string typed = "reply of type ";
            // "reply of type E" is cut to "E". A failed request gives its whole outcome, so the
            // message then shows why it failed.
            std::string came = !job                                   ? "no reply (nothing was sent)"
                               : job->outcome == "reply"              ? "none"
                               : job->outcome.rfind(typed, 0) == 0 ? job->outcome.substr(typed.size())
                                                                      : job->outcome;
            if (came != want)
                return exchange + "expected reply type " + want + ", received " + came;
        } else if (key.rfind("fields.", 0) == 0) {
            const std::string name = key.substr(7);
            const std::string came = job ? reply->GetValue(name) : "no reply";
            if (came != want)
                return exchange + "expected " + name + " '" + want + "', received '" + came + "'";
        } else if (key == "box") {
            // No box counts as empty text, so an expected empty text is met when none was shown.
            const std::string came = c.dialogs.shown() ? c.dialogs.lastText() : "";
            if (came != want)
                return exchange + "expected the box '" + want + "', shown '" + came + "'";
        } else if (key == "stream") {
            if (!serveEventsUntil([&] { return streamState() == want; }, step.timeoutSeconds))
                return "expected the stream " + want + ", it is " + streamState();
        } else if (key == "fps") {
            const double least = std::stod(want);
            int seen = 0;
            const auto fast = [&] {
                const ScenarioPlayer* player = c.player.made();
                if (!player)
                    return false;
                // The status line is searched for a part such as "25 fps", from which atoi reads
                // 25. The number is kept outside the condition for the message below.
                for (const std::string& part : statusLineParts(player->statusLine()))
                    if (part.size() > 4 && part.compare(part.size() - 4, 4, " fps") == 0)
                        seen = std::atoi(part.c_str());
                return seen >= least;
            };
            if (!serveEventsUntil(fast, step.timeoutSeconds))
                return "expected at least " + want + " fps, seen " + std::to_string(seen);
        } else if (key == "motion") {
            const bool on = want == "true" || want == "yes" || want == "start";
            const auto seen = [&] {
                const ScenarioPlayer* player = c.player.made();
                const auto parts = statusLineParts(player ? player->statusLine() : "");
                return (std::find(parts.begin(), parts.end(), "motion") != parts.end()) == on;
            };
            if (!serveEventsUntil(seen, step.timeoutSeconds))
                return std::string("expected ") + (on ? "motion" : "no motion") + ", the camera tells otherwise";
        } else if (key == "alarm") {
            if (!alarms_)
                return "expected an alarm line for " + want + ", but no listen-alarms step came before";
            // The expectation names the location; the line is built from it and compared whole.
            // Every line the listener still holds is looked at, including those from earlier
            // steps, and none is marked as taken for a later wait.
            const std::string line = alarmLine(want);
            const auto received = [&] {
                const auto lines = alarms_->lines();
                return std::find(lines.begin(), lines.end(), line) != lines.end();
            };
            if (!serveEventsUntil(received, step.timeoutSeconds)) {
                const auto lines = alarms_->lines();
                return "expected the alarm line " + line + ", received " +
                       (lines.empty() ? std::string("none") : "'" + lines.back() + "'") +
                       (alarms_->dropped() ? " (" + std::to_string(alarms_->dropped()) + " dropped)" : "");
            }
        }
    }
    // Position and trace keys have no branch in the loop above. They are checked here as groups,
    // since their parts have to hold together.
    if (std::string why = unmetPosition(step); !why.empty())
        return why;
    const auto kind = step.expect.find("trace.kind");
    const auto text = step.expect.find("trace.text");
    if (kind != step.expect.end() || text != step.expect.end()) {
        // Kind and text have to be met by the same entry. Entries the action already made are
        // looked at first, so a match among them needs no waiting.
        const auto matches = [&] {
            for (const auto& kept : c.trace.entriesSince(traceFrom)) {
                const TraceEntry& entry = *kept;
                if (kind != step.expect.end() && kindName(entry.kind) != kind->second.text)
                    continue;
                // The text is looked for in both parts joined by a space, so it may also run from
                // the end of one into the other.
                if (text != step.expect.end() && (entry.what + " " + entry.outcome).find(text->second.text) ==
                                                     std::string::npos)
                    continue;
                return true;
            }
            return false;
        };
        if (!serveEventsUntil(matches, step.timeoutSeconds))
            return "expected a trace entry" + (kind != step.expect.end() ? " of kind " + kind->second.text : "") +
                   (text != step.expect.end() ? " with '" + text->second.text + "'" : "") + ", none came";
    }
    return {};
}
