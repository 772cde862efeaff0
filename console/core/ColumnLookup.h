#pragma once
#include <cstddef>
#include <string>
#include <string_view>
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
    // Names compared without regard to ASCII case, looked up without a copy:
    // a result is read field by field, so this runs once per value.
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };
    using Names = std::unordered_map<std::string, std::size_t, FoldedHash, FoldedEqual>;

    Names byName_;
    Names untabledByName_;
};
