#pragma once
#include "JetTable.h"

#include <filesystem>
#include <string>

// Loads one table from a CSV file whose header row names each column and its
// type as Name:Type (Text(n), Long, Integer, Single, Double, Currency, Boolean,
// DateTime). An empty field is NULL; "" (quoted) is an empty text. Every value
// is checked against its column here, so a fault names the file, line and column.
// Throws WriteError.
jet::Table loadCsvTable(const std::string& tableName, const std::filesystem::path& file);

// "Text(50)" and the like, any case; throws WriteError for an unknown type.
jet::Column parseColumnHeader(const std::string& header);
