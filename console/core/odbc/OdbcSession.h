#pragma once
#include <memory>
#include <string>

class ConnectionProperties;
class DatabaseSession;

// Connects to SQL Server through unixODBC with the given driver. "(local)"
// means this machine at 127.0.0.1 port 1433 and "host,port" names a port;
// "Initial Catalog" is the database, "User ID" and "Password" the login
// (userName and password when the string has none) and "Connection Timeout"
// the login time-out in seconds.
std::shared_ptr<DatabaseSession> openOdbcSession(const ConnectionProperties& properties, const std::string& driver,
                                                 const std::string& userName, const std::string& password);

// The ODBC connection string for those values; a value holding ';', '{' or
// '}' or blanks at its ends is enclosed in braces.
std::string odbcConnectionString(const ConnectionProperties& properties, const std::string& driver,
                                 const std::string& userName, const std::string& password);
