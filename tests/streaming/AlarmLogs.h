#pragma once
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <string>
#include <vector>

// The alarm lines jobsim's --log holds so far, oldest first: one JSON object
// each, with the bytes received ("alarm", escaped), "location" and "value".
inline std::vector<QJsonObject> alarmsLogged(const QString& logFile)
{
    std::vector<QJsonObject> alarms;
    QFile log(logFile);
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray& line : log.readAll().split('\n'))
            if (const QJsonObject object = QJsonDocument::fromJson(line).object(); object.contains("alarm"))
                alarms.push_back(object);
    return alarms;
}

// The lines of a JSON-lines log that hold all of the given words.
inline int linesWith(const QString& logFile, const std::vector<std::string>& words)
{
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        bool all = !line.isEmpty();
        for (const std::string& word : words)
            all = all && line.contains(word.c_str());
        count += all;
    }
    return count;
}
