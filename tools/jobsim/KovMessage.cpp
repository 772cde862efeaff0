#include "KovMessage.h"

#include <algorithm>

namespace {

constexpr const char* RootName = "KovMSG";
constexpr const char* RowName = "Row";
constexpr const char* Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Carriage returns stay as sent (no end-of-line conversion), and character
// data of blanks only is a value like any other.
constexpr unsigned ReadOptions = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata;

// All the character data directly in an element, in order.
std::string textIn(pugi::xml_node element)
{
    std::string text;
    for (pugi::xml_node child : element.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

} // namespace

KovMessage KovMessage::read(std::string_view text)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), ReadOptions, pugi::encoding_utf8);
    if (!parsed)
        throw MessageError(std::string("not well-formed XML: ") + parsed.description() + " at byte "
                           + std::to_string(parsed.offset));
    const auto elements = std::count_if(doc.children().begin(), doc.children().end(),
                                        [](pugi::xml_node node) { return node.type() == pugi::node_element; });
    if (elements != 1)
        throw MessageError("a message has one root element, not " + std::to_string(elements));
    const pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != RootName)
        throw MessageError(std::string("the root element is <") + root.name() + ">, not <" + RootName + ">");

    KovMessage message;
    for (pugi::xml_attribute attribute : root.attributes())
        message.attributes.emplace_back(attribute.name(), attribute.value());
    for (pugi::xml_node child : root.children())
        if (child.type() == pugi::node_element)
            message.values.emplace_back(child.name(), textIn(child));
    return message;
}

const std::string* KovMessage::find(const std::string& name) const
{
    const auto found =
        std::find_if(values.begin(), values.end(), [&](const NamedText& value) { return value.first == name; });
    return found == values.end() ? nullptr : &found->second;
}

KovWriter::KovWriter() : root_(doc_.append_child(RootName)) {}

void KovWriter::attribute(const std::string& name, const std::string& text)
{
    root_.append_attribute(name.c_str()).set_value(text.c_str());
}

void KovWriter::value(const std::string& name, const std::string& text)
{
    root_.append_child(name.c_str()).text().set(text.c_str());
}

void KovWriter::rawValue(const std::string& name, const std::string& text)
{
    root_.append_child(name.c_str()).append_child(pugi::node_cdata).set_value(text.c_str());
}

void KovWriter::table(const std::string& name, const std::vector<Row>& rows)
{
    pugi::xml_node table = root_.append_child(name.c_str());
    for (const Row& fields : rows) {
        pugi::xml_node row = table.append_child(RowName);
        for (const auto& [field, text] : fields)
            row.append_child(field.c_str()).text().set(text.c_str());
    }
}

std::string KovWriter::text() const
{
    StringWriter writer;
    writer.text = Declaration;
    root_.print(writer, "", pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags,
                pugi::encoding_utf8);
    return std::move(writer.text);
}
