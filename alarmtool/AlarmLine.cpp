/*
 * Joins the line by plain concatenation and recodes text by way of QString.
 */
#include "AlarmLine.h"

#include <QString>

std::string formatAlarmLine(const std::string& location)
{
    return "CH:" + location + "#AD:1";
}

std::string toLocaleEncoding(const std::string& utf8)
{
    return QString::fromStdString(utf8).toLocal8Bit().toStdString();
}
