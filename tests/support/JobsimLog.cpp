/*
 * Turns jobsim's log into request records, oldest first, with each list of name and value pairs
 * flattened to strings. A message nested among the values leaves a placeholder there, and its own
 * pairs go into separate fields.
 */
#include "JobsimLog.h"
#include "LoggedObjects.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

LoggedRequest::Values pairs(const QJsonArray& array)
{
    LoggedRequest::Values values;
    for (const QJsonValue& entry : array) {
        const QJsonArray pair = entry.toArray();
        // Whatever is not a string counts as nested here, not just an object.
        values.emplace_back(pair.at(0).toString().toStdString(),
                            pair.at(1).isString() ? pair.at(1).toString().toStdString() : NestedMessage);
    }
    return values;
}

} // namespace

// The first of several equal names wins; the marker tells a missing name from an empty value.
std::string LoggedRequest::innerValue(const std::string& name) const
{
    for (const auto& [key, value] : inner)
        if (key == name)
            return value;
    return "<absent>";
}

std::vector<LoggedRequest> readJobsimLog(const std::string& path)
{
    std::vector<LoggedRequest> requests;
    for (const QJsonObject& object : loggedObjects(path, "msgtype")) {
        LoggedRequest request;
        request.msgtype = object["msgtype"].toString().toStdString();
        request.job = object["job"].toString().toStdString();
        request.command = object["command"].toString().toStdString();
        request.attributes = pairs(object["attributes"].toArray());
        const QJsonArray values = object["values"].toArray();
        request.values = pairs(values);
        // With no nested object the inner lists stay empty; with several, the last one's pairs
        // remain.
        for (const QJsonValue& entry : values) {
            if (!entry.toArray().at(1).isObject())
                continue;
            const QJsonObject nested = entry.toArray().at(1).toObject();
            request.innerAttributes = pairs(nested["attributes"].toArray());
            request.inner = pairs(nested["values"].toArray());
        }
        requests.push_back(std::move(request));
    }
    return requests;
}
