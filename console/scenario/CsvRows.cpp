/*
 * Reads a CSV file into rows of named values. readRows loads the text up to a limit, cuts it at
 * line feeds and has fieldsOf split each line that is not blank. The first such line becomes the
 * header, and the fields of later ones are matched to it by position.
 */
#include "CsvRows.h"

#include "Scenario.h"

#include <fstream>

namespace {

constexpr std::size_t MaxBytes = std::size_t{1} << 20;
constexpr std::size_t MaxRows = 10000;

// The fields of one line; `column` ends at the line's last character.
std::vector<std::string> fieldsOf(const std::string& line, const Place& place)
{
    // Begins with one empty field and each comma outside quotes adds another, so "a,,b" gives
    // three fields and "a," gives two, the last one empty.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: "a""b" in the file reads as a"b. The
            // extra step skips the second of the pair.
            if (c == '"' && at + 1 < line.size() && line[at + 1] == '"') {
                fields.back() += '"';
                ++at;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    // A quote must close on its own line, since the text is cut into lines first. The column named
    // is one past the end: 6 for a line of 5 characters.
    if (quoted)
        throw ScenarioError({place.file, place.line, static_cast<int>(line.size()) + 1}, "expected a closing quote");
    return fields;
}

} // namespace

std::vector<Row> readRows(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ScenarioError({file, 0, 0}, "cannot read the rows file");
    std::string text;
    // Room for one byte over the limit, so a file that is too large shows itself without being
    // read to its end.
    text.resize(MaxBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > MaxBytes)
        throw ScenarioError({file, 1, 1}, "expected at most 1 MiB of rows");

    std::vector<std::string> header;
    std::vector<Row> rows;
    std::size_t start = 0;
    // Blank lines are skipped but still counted, so a place named in an error matches the file.
    for (int line = 1; start < text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string content = text.substr(start, end - start);
        // After a last line without a line feed this lands past the end of the text, which ends
        // the loop.
        start = end + 1;
        if (!content.empty() && content.back() == '\r')
            content.pop_back();
        if (content.empty())
            continue;
        const Place place{file, line, 1};
        std::vector<std::string> fields = fieldsOf(content, place);
        if (header.empty()) {
            header = std::move(fields);
            continue;
        }
        if (fields.size() != header.size())
            throw ScenarioError({file, line, static_cast<int>(content.size()) + 1},
                                "expected " + std::to_string(header.size()) + " fields (" +
                                    std::to_string(fields.size()) + " found)");
        if (rows.size() == MaxRows)
            throw ScenarioError(place, "expected at most 10000 rows");
        Row row;
        row.line = line;
        for (std::size_t k = 0; k < header.size(); ++k)
            row.values[header[k]] = fields[k];
        rows.push_back(std::move(row));
    }
    if (header.empty())
        throw ScenarioError({file, 1, 1}, "expected a header line naming the variables");
    return rows;
}
