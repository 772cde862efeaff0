#pragma once
#include <map>
#include <string>
#include <vector>

// One row of a rows file: the variables it gives, by the header's names,
// and its line in the file.
struct Row {
    int line = 0;
    std::map<std::string, std::string> values;
};

// Reads a CSV file whose first line names the variables (RFC 4180 quoting,
// CR LF or LF ends). A row with fewer or more fields than the header, or a
// file over its bounds (1 MiB, 10,000 rows), throws ScenarioError naming
// file, line and column.
std::vector<Row> readRows(const std::string& file);
