#pragma once
#include <string>

// The alarm line "CH:%s#AD:1" for a device location (UTF-8), with the location
// put in as text: "%", "#" and ":" in it are kept as they are.
std::string formatAlarmLine(const std::string& location);

// The text's bytes in the locale's narrow encoding, as they go on the wire.
std::string toLocaleEncoding(const std::string& utf8);
