#pragma once
#include <array>
#include <string>

// Reads the device's preset names out of its configuration reply: the block
// after the first "<presets>" line up to the first blank line, one CR LF line
// per position; a line holding "}," names the next position with the text
// after it, other lines are passed over. Positions after the last name keep
// their earlier texts. A reply without the marker changes nothing; a marker
// without a blank line after it, or more than 20 names (the first 20 are
// stored), fails.
void scanPresetBlock(const std::string& reply, std::array<std::string, 20>& names);
