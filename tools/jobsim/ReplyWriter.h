#pragma once
#include <pugixml.hpp>

#include <string>
#include <utility>
#include <vector>

// Composes one reply in the message layout: named values, tables of rows,
// root attributes. Written with pugixml directly because a reply needs named
// tables and a raw text block, which the console's document never writes.
class ReplyWriter {
public:
    ReplyWriter();

    void value(const std::string& name, const std::string& text);
    // A value whose text appears literally in the reply (a CDATA section).
    void rawValue(const std::string& name, const std::string& text);
    void table(const std::string& name, const std::vector<std::vector<std::pair<std::string, std::string>>>& rows);
    void attribute(const std::string& name, const std::string& text);
    // msgtype with the three error fields.
    void messageType(const std::string& type, const std::string& number, const std::string& content);

    std::string text() const;

private:
    pugi::xml_document doc_;
    pugi::xml_node root_;
};
