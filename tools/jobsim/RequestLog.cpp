#include "RequestLog.h"

#include <cstdio>
#include <stdexcept>

namespace {

std::string quoted(const std::string& text)
{
    std::string json = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\r': json += "\\r"; break;
        case '\t': json += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                json += escaped;
            } else
                json += c;
        }
    }
    return json + "\"";
}

bool isSecret(const std::string& name)
{
    static const std::string suffix = "Password";
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// [["name","value"],...]; `nested` replaces the text of the named value.
std::string pairs(const std::vector<MessageDocument::NamedText>& items, const std::string& nestedName = {},
                  const std::string& nested = {})
{
    std::string json = "[";
    for (const auto& [name, value] : items) {
        if (json.size() > 1)
            json += ",";
        const std::string written =
            !nestedName.empty() && name == nestedName ? nested : quoted(isSecret(name) ? "***" : value);
        json += "[" + quoted(name) + "," + written + "]";
    }
    return json + "]";
}

} // namespace

RequestLog::RequestLog(const std::string& file)
{
    if (file.empty())
        return;
    out_.emplace(file, std::ios::app);
    if (!*out_)
        throw std::runtime_error("cannot open the log file " + file);
}

std::string RequestLog::toJson(const LoggedRequest& request)
{
    if (!request.error.empty())
        return "{\"error\":" + quoted(request.error) + "}";
    const std::string nested = request.nested.error.empty()
        ? "{\"attributes\":" + pairs(request.nested.attributes) + ",\"values\":" + pairs(request.nested.values) + "}"
        : "{\"error\":" + quoted(request.nested.error) + "}";
    return "{\"msgtype\":" + quoted(request.msgType) + ",\"job\":" + quoted(request.job)
        + ",\"command\":" + quoted(request.command) + ",\"attributes\":" + pairs(request.attributes)
        + ",\"values\":" + pairs(request.values, request.nestedName, nested) + "}";
}

void RequestLog::write(const LoggedRequest& request)
{
    if (!out_)
        return;
    const std::string line = toJson(request);
    const std::lock_guard lock(mutex_);
    *out_ << line << '\n' << std::flush;
}
