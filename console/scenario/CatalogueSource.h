#pragma once
#include "CatalogueDevices.h"
#include "ConsoleSettings.h"

#include <map>
#include <string>
#include <vector>

// The device catalogue as the window loads it ("Load Device"): the
// connection string the window builds for the database kind ("access" or
// "sql-server") and name, the catalogue query, every device read with the
// window's own reading. Each device's values by the names the window keeps
// them under (NodeKey, NetworkIP, DevicePassword, Location, ...). Throws
// Failure as the window's load would.
std::vector<std::map<std::string, std::string>> loadCatalogue(const std::string& kind, const std::string& name,
                                                              const ConsoleSettings& settings,
                                                              const std::string& programFolder);
