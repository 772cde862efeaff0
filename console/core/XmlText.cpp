/*
 * Turns a pugixml node into a string by having pugixml print into a writer that appends each piece
 * after the prefix; a null node yields the prefix alone.
 */
#include "XmlText.h"

namespace {

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

} // namespace

std::string printXml(const pugi::xml_node& node, std::string prefix)
{
    StringWriter writer;
    writer.text = std::move(prefix);
    if (node)
        node.print(writer, "", pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags,
                   pugi::encoding_utf8);
    return std::move(writer.text);
}
