#pragma once
#include <cstddef>
#include <istream>
#include <string>
#include <vector>

// Reads CSV records: fields separated by commas, optionally in double quotes
// (a quote inside written twice; commas and line breaks allowed inside).
// Lines end in LF or CRLF; a UTF-8 byte order mark at the start is skipped;
// empty lines are skipped.
class CsvReader {
public:
    struct Field {
        std::string text;
        bool quoted = false;
    };
    struct Record {
        std::size_t line = 0; // where the record starts, from 1
        std::vector<Field> fields;
    };

    explicit CsvReader(std::istream& in);

    // False at the end of the input. Throws WriteError on a malformed quote.
    bool next(Record& record);

private:
    int get();

    std::istream& in_;
    std::size_t line_ = 1;
};
