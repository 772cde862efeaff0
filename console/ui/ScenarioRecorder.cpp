/*
 * Turns window actions into scenario steps and writes them out as YAML text. An action is
 * bracketed by begin, which notes the trace and box counters, and step, which compares them to
 * find what the handler caused. The stream state needs time to settle, so it is added to a camera
 * step only at the next begin or at finish. Both the live recorder and other callers get their
 * text from scenarioText.
 */
#include "ScenarioRecorder.h"

#include "Trace.h"

#include <fstream>

namespace {

// A YAML double-quoted scalar.
std::string quoted(const std::string& text)
{
    // Line breaks become \n and \r escapes, which keeps a multi-line box text on one line of the
    // file.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

std::string flowMap(const ScenarioStep::Values& values)
{
    std::string out = "{";
    // A size above 1 means a pair already follows the brace, so a comma is due: {type: "S", box:
    // "Done"}.
    for (const auto& [name, value] : values)
        out += (out.size() > 1 ? ", " : "") + name + ": " + quoted(value);
    return out + "}";
}

} // namespace

std::string replyTypeOf(const std::string& detail)
{
    // The detail holds the request, an empty line, then the reply.
    const std::size_t reply = detail.rfind("\n\n");
    // Without an empty line the search covers the whole detail.
    const std::size_t at = detail.find("msgtype=\"", reply == std::string::npos ? 0 : reply);
    if (at == std::string::npos)
        return "none";
    // 9 is the length of msgtype=" with its quote, so msgtype="E" yields E.
    const std::size_t end = detail.find('"', at + 9);
    return detail.substr(at + 9, end - at - 9);
}

std::vector<std::string> statusLineParts(const std::string& statusLine)
{
    std::vector<std::string> parts;
    const std::string separator = " · ";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = statusLine.find(separator, start);
        // For the last part end is npos, and substr stops at the end of the text. An empty line
        // gives one empty part.
        parts.push_back(statusLine.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + separator.size();
    }
}

std::string streamStateOf(const std::string& statusLine)
{
    for (const std::string& part : statusLineParts(statusLine)) {
        for (const char* state : {"connecting", "paused", "decoding off", "live"})
            if (part == state)
                return part;
        if (part.rfind("lost", 0) == 0)
            return "lost";
    }
    return "no camera";
}

ScenarioRecorder::ScenarioRecorder(std::string file, Dialogs& shown, const Trace& trace, StatusLine statusLine)
    : file_(std::move(file)), shown_(shown), trace_(trace), statusLine_(std::move(statusLine))
{
}

void ScenarioRecorder::showMessage(BoxIcon icon, const std::string& title, const std::string& text)
{
    // Counted, not compared by text, so a box that repeats the previous text is still noticed.
    ++boxes_;
    lastBox_ = text;
    shown_.showMessage(icon, title, text);
}

void ScenarioRecorder::begin()
{
    if (!recording())
        return;
    // Must run before the new action's handler, while the status line still tells the outcome of
    // the last camera step.
    settleStream();
    traceAtBegin_ = trace_.added();
    boxesAtBegin_ = boxes_;
}

void ScenarioRecorder::settleStream()
{
    if (lastAwaitsStream_) {
        lastAwaitsStream_ = false;
        const std::string line = statusLine_ ? statusLine_() : std::string();
        // The flag is set only after a step was stored, so steps_ has a last element here.
        if (!line.empty())
            steps_.back().expect.emplace_back("stream", streamStateOf(line));
    }
}

void ScenarioRecorder::step(const std::string& action, const std::string& value, const Values& values, bool camera)
{
    if (!recording() || steps_.size() >= MaxSteps)
        return;
    // A copy, so the password is replaced before anything is stored and the caller's values stay
    // unchanged.
    ScenarioStep recorded{action, value, values, {}};
    for (auto& [name, text] : recorded.values)
        if (name == "password")
            text = "${PASSWORD}";
    // The job exchange of the action, if it made one: its reply's type.
    for (const auto& entry : trace_.entriesSince(traceAtBegin_))
        if (entry->kind == TraceEntry::Kind::Job) {
            const std::string server = entry->fields.empty() ? "" : entry->fields.front().second;
            if (!server.empty() && server != server_) {
                server_ = server;
                // Stored ahead of the action's own step, and only when the server differs from the
                // last one noted.
                steps_.push_back({"job-server", server, {}, {}});
            }
            // Assigned, not appended: with several jobs in one action the last reply's type
            // stands. The box is added after the loop because this would erase it.
            recorded.expect = {{"type", replyTypeOf(entry->detail)}};
        }
    if (boxes_ != boxesAtBegin_)
        recorded.expect.emplace_back("box", lastBox_);
    steps_.push_back(std::move(recorded));
    lastAwaitsStream_ = camera;
    write();
}

void ScenarioRecorder::finish()
{
    if (!recording())
        return;
    settleStream();
    write();
}

std::string ScenarioRecorder::text() const { return scenarioText(steps_, "Recorded in the console", "recorded session"); }

std::string scenarioText(const std::vector<ScenarioStep>& steps, const std::string& origin, const std::string& name)
{
    bool password = false;
    std::string text;
    for (const ScenarioStep& step : steps) {
        text += "  - " + step.action + ":";
        if (!step.value.empty())
            text += " " + quoted(step.value);
        else if (!step.values.empty())
            text += " " + flowMap(step.values);
        text += "\n";
        if (!step.expect.empty())
            text += "    expect: " + flowMap(step.expect) + "\n";
        for (const auto& field : step.values)
            password = password || field.second == "${PASSWORD}";
    }
    // The head is put together last, since only the loop over the steps shows whether a password
    // placeholder occurs.
    return "# " + origin + ". Variables a run needs: " + (password ? "PASSWORD" : "none") +
           "\nname: " + name + "\nsteps:\n" + text;
}

void ScenarioRecorder::write() const
{
    // Binary mode keeps line ends as "\n" on Windows too.
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << text();
}
