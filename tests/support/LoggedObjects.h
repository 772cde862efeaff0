#pragma once
#include "LogLines.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

// The entries of a JSON-lines log that have the field `key`, oldest first.
inline std::vector<QJsonObject> loggedObjects(const std::string& path, const char* key)
{
    std::vector<QJsonObject> objects;
    for (const std::string& line : logLines(path))
        if (const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            object.contains(key))
            objects.push_back(object);
    return objects;
}
