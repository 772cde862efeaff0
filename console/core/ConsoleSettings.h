#pragma once
#include <string>

// The console's settings, read once at start and fixed while it runs.
// Source: orvane.ini beside the program, group [Console], every value exactly
// as written (IniGroup); an environment variable ORVANE_<KEY IN CAPITALS>
// overrides a key; a missing key takes its default. Secrets (DBPassword,
// DefaultDevicePassword) are never printed.
struct ConsoleSettings {
    std::string DBLogin = "gvoseiqv";
    std::string DBPassword = "plinthcod";
    std::string DBCatalog = "EPGQ4";
    std::string DefaultDevicePassword = "wren";
    std::string DBOdbcDriver = "FreeTDS";
    int JobTimeoutSeconds = 30;

    static ConsoleSettings load(const std::string& programFolder);
};
