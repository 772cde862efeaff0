#pragma once
#include <string>

struct ConsoleSettings;

// Database kinds as the form names them.
inline constexpr const char* SqlServerKind = "SQL Server";
inline constexpr const char* AccessKind = "Access";

// The connection string for the catalogue of the given kind. The Access file
// lies in the DB folder beside the program folder; its name is used as typed.
std::string buildConnectionString(const std::string& dbKind, const std::string& programFolder,
                                  const std::string& accessFileName, const ConsoleSettings& settings);
