#include "CsvTableLoader.h"

#include "AsciiCase.h"
#include "CsvReader.h"
#include "Trimmed.h"
#include "ValueEncoder.h"
#include "WriteError.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace {

const char* const TypeList = "Text(n), Long, Integer, Single, Double, Currency, Boolean, DateTime";

int parseTextLength(const std::string& type)
{
    // type is "text(...)" already folded
    const std::string inside(trimmed(std::string_view(type).substr(5, type.size() - 6)));
    int length = 0;
    const auto [end, error] = std::from_chars(inside.data(), inside.data() + inside.size(), length);
    if (inside.empty() || error != std::errc() || end != inside.data() + inside.size())
        throw WriteError("'" + type + "' needs a whole number of characters, as in Text(50)");
    return length;
}

} // namespace

jet::Column parseColumnHeader(const std::string& header)
{
    const std::size_t colon = header.rfind(':');
    if (colon == std::string::npos)
        throw WriteError("'" + header + "' names no type; write Name:Type with a type of " + TypeList);
    jet::Column column;
    column.name = trimmed(std::string_view(header).substr(0, colon));
    const std::string type = ascii::lowered(std::string(trimmed(std::string_view(header).substr(colon + 1))));
    if (type == "long")
        column.type = jet::ColumnType::Long;
    else if (type == "integer")
        column.type = jet::ColumnType::Integer;
    else if (type == "single")
        column.type = jet::ColumnType::Single;
    else if (type == "double")
        column.type = jet::ColumnType::Double;
    else if (type == "currency")
        column.type = jet::ColumnType::Currency;
    else if (type == "boolean")
        column.type = jet::ColumnType::Boolean;
    else if (type == "datetime")
        column.type = jet::ColumnType::DateTime;
    else if (type.starts_with("text(") && type.ends_with(")")) {
        column.type = jet::ColumnType::Text;
        column.textLength = parseTextLength(type);
    } else
        throw WriteError("unknown type '" + std::string(trimmed(std::string_view(header).substr(colon + 1))) + "' (types: "
                      + TypeList + ")");
    jet::checkColumn(column);
    return column;
}

jet::Table loadCsvTable(const std::string& tableName, const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw WriteError("cannot open '" + file.string() + "': " + std::strerror(errno));
    const std::string where = file.string();
    CsvReader reader(in);
    CsvReader::Record record;
    jet::Table table;
    table.name = tableName;
    try {
        if (!reader.next(record))
            throw WriteError("the file is empty; its first line must name the columns (Name:Type,...)");
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            try {
                table.columns.push_back(parseColumnHeader(record.fields[i].text));
            } catch (const std::runtime_error& failure) {
                throw WriteError("line " + std::to_string(record.line) + ", column " + std::to_string(i + 1) + ": "
                              + failure.what());
            }
            const std::string key = ascii::lowered(table.columns.back().name);
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                throw WriteError("line " + std::to_string(record.line) + ", column " + std::to_string(i + 1)
                              + ": duplicate column '" + table.columns.back().name + "'");
            seen.push_back(key);
        }
        while (reader.next(record)) {
            const std::string line = "line " + std::to_string(record.line);
            if (record.fields.size() != table.columns.size())
                throw WriteError(line + ": " + std::to_string(record.fields.size()) + " fields, but the header has "
                              + std::to_string(table.columns.size()));
            jet::Row row;
            row.reserve(record.fields.size());
            for (std::size_t i = 0; i < record.fields.size(); ++i) {
                const CsvReader::Field& field = record.fields[i];
                jet::Value value;
                if (!field.text.empty() || field.quoted)
                    value = field.text;
                try {
                    jet::encodeValue(table.columns[i], value);
                } catch (const std::runtime_error& failure) {
                    throw WriteError(line + ", column " + std::to_string(i + 1) + " (" + table.columns[i].name
                                  + "): " + failure.what());
                }
                row.push_back(std::move(value));
            }
            table.rows.push_back(std::move(row));
        }
    } catch (const std::runtime_error& failure) {
        throw WriteError(where + ", " + failure.what());
    }
    return table;
}
