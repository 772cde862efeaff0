#include "CsvReader.h"

#include "WriteError.h"

CsvReader::CsvReader(std::istream& in)
    : in_(in)
{
    if (in_.peek() == 0xEF) {
        char bom[3] = {};
        in_.read(bom, 3);
        if (std::string(bom, 3) != "\xEF\xBB\xBF")
            in_.seekg(0);
    }
}

int CsvReader::get()
{
    const int c = in_.get();
    if (c == '\n')
        ++line_;
    return c;
}

bool CsvReader::next(Record& record)
{
    while (in_.peek() == '\n' || in_.peek() == '\r')
        get();
    if (in_.peek() == std::char_traits<char>::eof())
        return false;
    record.line = line_;
    record.fields.assign(1, Field{});
    for (;;) {
        Field& field = record.fields.back();
        int c = get();
        if (c == '"' && field.text.empty() && !field.quoted) {
            field.quoted = true;
            for (;;) {
                c = get();
                if (c == std::char_traits<char>::eof())
                    throw WriteError("line " + std::to_string(record.line) + ": a quoted field is not closed");
                if (c == '"') {
                    if (in_.peek() != '"')
                        break;
                    get();
                }
                field.text.push_back(static_cast<char>(c));
            }
            c = get();
            if (c != ',' && c != '\n' && c != '\r' && c != std::char_traits<char>::eof())
                throw WriteError("line " + std::to_string(line_) + ": text after a closing quote");
        }
        if (c == ',') {
            record.fields.emplace_back();
        } else if (c == '\r' || c == '\n' || c == std::char_traits<char>::eof()) {
            if (c == '\r' && in_.peek() == '\n')
                get();
            return true;
        } else {
            field.text.push_back(static_cast<char>(c));
        }
    }
}
