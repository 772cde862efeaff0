#include "RequestLog.h"

#include "JsonText.h"
#include "UtcText.h"

#include <chrono>

#include <stdexcept>

namespace {

bool isSecret(const std::string& name)
{
    static const std::string suffix = "Password";
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// [["name","value"],...]; `nested` replaces the text of the named value.
std::string pairs(const std::vector<NamedText>& items, const std::string& nestedName = {},
                  const std::string& nested = {})
{
    std::string json = "[";
    for (const auto& [name, value] : items) {
        if (json.size() > 1)
            json += ",";
        const std::string written =
            !nestedName.empty() && name == nestedName ? nested : json::quoted(isSecret(name) ? "***" : value);
        json += "[" + json::quoted(name) + "," + written + "]";
    }
    return json + "]";
}

} // namespace

RequestLog::RequestLog(const std::string& file) : out_(file) {}

std::string RequestLog::toJson(const LoggedRequest& request)
{
    if (!request.error.empty())
        return "{\"error\":" + json::quoted(request.error) + "}";
    const std::string nested = request.nested.error.empty()
        ? "{\"attributes\":" + pairs(request.nested.attributes) + ",\"values\":" + pairs(request.nested.values) + "}"
        : "{\"error\":" + json::quoted(request.nested.error) + "}";
    return "{\"msgtype\":" + json::quoted(request.msgType) + ",\"job\":" + json::quoted(request.job)
        + ",\"command\":" + json::quoted(request.command) + ",\"attributes\":" + pairs(request.attributes)
        + ",\"values\":" + pairs(request.values, request.nestedName, nested) + "}";
}

void RequestLog::write(const LoggedRequest& request)
{
    if (out_.enabled())
        writeLine(toJson(request));
}

void RequestLog::writeLine(const std::string& json)
{
    // Each line leads with the time it was written, so alarms and requests
    // line up with what was seen elsewhere.
    if (out_.enabled() && json.starts_with('{'))
        out_.write("{\"time\":" + json::quoted(utcMillisecondsText(std::chrono::system_clock::now()))
                   + (json.size() > 2 ? "," : "") + json.substr(1));
}
