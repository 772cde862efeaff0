#pragma once
#include "JetTable.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace jet {

// Writes a new Jet 4 (Access 2000-2003, .mdb) file holding the tables, with an
// optional database password (at most 20 characters; empty means none). The
// file appears whole or not at all: it is written beside `path` under a
// temporary name and renamed over it. Throws WriteError naming the table, row and
// column of a bad value, or the file that could not be written; FormatError for
// a password the header cannot hold.
void writeJetDatabase(const std::filesystem::path& path, const std::vector<Table>& tables,
                      const std::optional<std::string>& password = std::nullopt);

} // namespace jet
