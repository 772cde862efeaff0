#pragma once
#include <map>
#include <optional>
#include <string>

// The key=value pairs of an OLE DB connection string. Keys are
// case-insensitive and trimmed; a value may be quoted with ' or " (a doubled
// quote inside stands for one); a later key replaces an earlier one.
class ConnectionProperties {
public:
    // Fails when a pair has no "=" or a quoted value is not closed.
    static ConnectionProperties parse(const std::string& connectionString);

    std::optional<std::string> get(const std::string& key) const;
    std::string getOr(const std::string& key, const std::string& fallback) const;

private:
    std::map<std::string, std::string> values_;
};
