#pragma once
#include "LoggedObjects.h"

#include <QString>

// The alarm lines jobsim's --log holds so far, oldest first: one JSON object
// each, with the bytes received ("alarm", escaped), "location" and "value".
inline std::vector<QJsonObject> alarmsLogged(const QString& logFile)
{
    return loggedObjects(logFile.toStdString(), "alarm");
}
