#pragma once
#include "Dialogs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class Trace;

// The parts of a player's status line ("camera · profile · 25 fps · live").
std::vector<std::string> statusLineParts(const std::string& statusLine);
// The stream's state as a player's status line tells it: "connecting",
// "paused", "decoding off", "live", "lost", or "no camera".
std::string streamStateOf(const std::string& statusLine);

// One step of a scenario as the console writes it: the action by its
// tester's name, its plain value or its named values, and its expectations.
struct ScenarioStep {
    using Values = std::vector<std::pair<std::string, std::string>>;
    std::string action;
    std::string value;
    Values values;
    Values expect;
};

// The text of a scenario `name` of those steps; its first line names
// `origin` and the variables a run needs.
std::string scenarioText(const std::vector<ScenarioStep>& steps, const std::string& origin, const std::string& name);
// The reply's message type in a job's trace detail (the request, an empty
// line, the reply); "none" for a reply without one.
std::string replyTypeOf(const std::string& detail);

// Writes what the tester does in the window as a scenario orvane-run can run
// again: each action as a step by its tester's name, and what came back as
// its expectation (the reply's message type, the box's text, the stream's
// state once the next action comes). Passwords are never written: each
// becomes ${PASSWORD}, and the file's head lists the variables a run needs.
// The whole file is written again after each step, so it is complete at any
// moment. Does nothing without a file.
class ScenarioRecorder : public Dialogs {
public:
    using Values = ScenarioStep::Values;
    // The player's status line now; empty without a player that tells one.
    using StatusLine = std::function<std::string()>;

    static constexpr std::size_t MaxSteps = 10000;

    // Boxes go on to `shown` after being noted; job exchanges are seen in `trace`.
    ScenarioRecorder(std::string file, Dialogs& shown, const Trace& trace, StatusLine statusLine);

    bool recording() const { return !file_.empty(); }
    // Marks the start of an action, before its handler runs.
    void begin();
    // Records the action its handler has just done. `camera`: a camera step,
    // whose stream state is expected. A value named "password" is written
    // as ${PASSWORD}.
    void step(const std::string& action, const std::string& value, const Values& values, bool camera);
    // The stream state of the last camera step is taken now, as the window closes.
    void finish();

    void showMessage(BoxIcon icon, const std::string& title, const std::string& text) override;

    // The scenario text of the steps so far.
    std::string text() const;

private:
    void settleStream();
    void write() const;

    std::string file_;
    Dialogs& shown_;
    const Trace& trace_;
    StatusLine statusLine_;
    std::vector<ScenarioStep> steps_;
    bool lastAwaitsStream_ = false; // the last step is a camera step whose stream state is still to come
    std::uint64_t traceAtBegin_ = 0;
    int boxesAtBegin_ = 0;
    int boxes_ = 0;
    std::string lastBox_;
    std::string server_;
};
