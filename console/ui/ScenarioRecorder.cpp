#include "ScenarioRecorder.h"

#include "Trace.h"

#include <fstream>

namespace {

// A YAML double-quoted scalar.
std::string quoted(const std::string& text)
{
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

std::string flowMap(const ScenarioRecorder::Values& values)
{
    std::string out = "{";
    for (const auto& [name, value] : values)
        out += (out.size() > 1 ? ", " : "") + name + ": " + quoted(value);
    return out + "}";
}

// The reply's message type, "none" for a reply without one.
std::string replyTypeOf(const std::string& detail)
{
    // The detail holds the request, an empty line, then the reply.
    const std::size_t reply = detail.rfind("\n\n");
    const std::size_t at = detail.find("msgtype=\"", reply == std::string::npos ? 0 : reply);
    if (at == std::string::npos)
        return "none";
    const std::size_t end = detail.find('"', at + 9);
    return detail.substr(at + 9, end - at - 9);
}

} // namespace

std::vector<std::string> statusLineParts(const std::string& statusLine)
{
    std::vector<std::string> parts;
    const std::string separator = " · ";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = statusLine.find(separator, start);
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
    ++boxes_;
    lastBox_ = text;
    shown_.showMessage(icon, title, text);
}

void ScenarioRecorder::begin()
{
    if (!recording())
        return;
    settleStream();
    traceAtBegin_ = trace_.added();
    boxesAtBegin_ = boxes_;
}

void ScenarioRecorder::settleStream()
{
    if (!steps_.empty() && steps_.back().awaitsStream) {
        steps_.back().awaitsStream = false;
        const std::string line = statusLine_ ? statusLine_() : std::string();
        if (!line.empty())
            steps_.back().expect.emplace_back("stream", streamStateOf(line));
    }
}

void ScenarioRecorder::step(const std::string& action, const std::string& value, const Values& values, bool camera)
{
    if (!recording() || steps_.size() >= MaxSteps)
        return;
    Recorded recorded{action, value, values, {}, camera};
    for (auto& [name, text] : recorded.values)
        if (name == "password")
            text = "${PASSWORD}";
    // The job exchange of the action, if it made one: its reply's type.
    const std::uint64_t made = trace_.added() - traceAtBegin_;
    if (made > 0) {
        const auto entries = trace_.entries();
        for (std::size_t k = entries.size() > made ? entries.size() - made : 0; k < entries.size(); ++k)
            if (entries[k]->kind == TraceEntry::Kind::Job) {
                const std::string server = entries[k]->fields.empty() ? "" : entries[k]->fields.front().second;
                if (!server.empty() && server != server_) {
                    server_ = server;
                    steps_.push_back({"job-server", server, {}, {}, false});
                }
                recorded.expect = {{"type", replyTypeOf(entries[k]->detail)}};
            }
    }
    if (boxes_ != boxesAtBegin_)
        recorded.expect.emplace_back("box", lastBox_);
    steps_.push_back(std::move(recorded));
    write();
}

void ScenarioRecorder::finish()
{
    if (!recording())
        return;
    settleStream();
    write();
}

std::string ScenarioRecorder::text() const
{
    bool password = false;
    std::string steps;
    for (const Recorded& step : steps_) {
        steps += "  - " + step.action + ":";
        if (!step.value.empty())
            steps += " " + quoted(step.value);
        else if (!step.values.empty())
            steps += " " + flowMap(step.values);
        steps += "\n";
        if (!step.expect.empty())
            steps += "    expect: " + flowMap(step.expect) + "\n";
        for (const auto& [name, value] : step.values)
            password = password || value == "${PASSWORD}";
    }
    return std::string("# Recorded in the console. Variables a run needs: ") + (password ? "PASSWORD" : "none") +
           "\nname: recorded session\nsteps:\n" + steps;
}

void ScenarioRecorder::write() const
{
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << text();
}
