#pragma once
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

struct ResultColumn;

// Finds a result column by name, case-insensitively as Jet and SQL Server do:
// by its own name (the first column of that name) or as "table.column".
// Where the engine does not report a column's table, "table.column" falls back
// to the first such column whose table is unknown.
class ColumnLookup {
public:
    explicit ColumnLookup(const std::vector<ResultColumn>& columns);
    // Fails with the data-access text for a name not in the result.
    std::size_t find(const std::string& name) const;

private:
    std::unordered_map<std::string, std::size_t> byName_;
    std::unordered_map<std::string, std::size_t> untabledByName_;
};
