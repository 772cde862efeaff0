#pragma once
#include <pugixml.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// jobsim's own reading and writing of the job protocol's messages, so that a
// fault the console's side has in the format cannot hide in jobsim too. The
// format's rules are kept here and nowhere else in jobsim:
// - the root element is <KovMSG>; its attributes are the message's
//   attributes (Userid, Locale on requests; msgtype, Errmsgno, ErrSource,
//   Errcontent on replies);
// - a named value is a child element of the root, its text the value, in
//   order; a table is a child element holding one <Row> per row, one child
//   element per field;
// - a message nested as a value (JobKovMsg, Parameter) is that value's text,
//   so it travels escaped;
// - a message starts with the XML declaration; carriage returns in a text
//   are kept as sent, never turned into line feeds.

using NamedText = std::pair<std::string, std::string>;

// A text that is no message of the protocol; what() says why.
class MessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One message as read: its root attributes and its named values, in order.
// A table's element is listed as a value too, with the text directly in it.
struct KovMessage {
    std::vector<NamedText> attributes;
    std::vector<NamedText> values;

    // Throws MessageError for text that is not well-formed XML or has no
    // single <KovMSG> root.
    static KovMessage read(std::string_view text);

    // The first value of that name; null when there is none.
    const std::string* find(const std::string& name) const;
};

// Composes one message: root attributes, named values, tables of rows.
class KovWriter {
public:
    KovWriter();

    void attribute(const std::string& name, const std::string& text);
    void value(const std::string& name, const std::string& text);
    // A value whose text appears literally (a CDATA section): "]]>" must not
    // be in it.
    void rawValue(const std::string& name, const std::string& text);
    using Row = std::vector<NamedText>;
    void table(const std::string& name, const std::vector<Row>& rows);

    // The message with the XML declaration, without indentation or added
    // line ends, every empty element as a start and an end tag.
    std::string text() const;

private:
    pugi::xml_document doc_;
    pugi::xml_node root_;
};
