#include "ReplyWriter.h"

namespace {

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

} // namespace

ReplyWriter::ReplyWriter() : root_(doc_.append_child("KovMSG")) {}

void ReplyWriter::value(const std::string& name, const std::string& text)
{
    root_.append_child(name.c_str()).text().set(text.c_str());
}

void ReplyWriter::rawValue(const std::string& name, const std::string& text)
{
    root_.append_child(name.c_str()).append_child(pugi::node_cdata).set_value(text.c_str());
}

void ReplyWriter::table(const std::string& name,
                        const std::vector<std::vector<std::pair<std::string, std::string>>>& rows)
{
    pugi::xml_node table = root_.append_child(name.c_str());
    for (const auto& fields : rows) {
        pugi::xml_node row = table.append_child("Row");
        for (const auto& [field, text] : fields)
            row.append_child(field.c_str()).text().set(text.c_str());
    }
}

void ReplyWriter::attribute(const std::string& name, const std::string& text)
{
    root_.append_attribute(name.c_str()).set_value(text.c_str());
}

void ReplyWriter::messageType(const std::string& type, const std::string& number, const std::string& content)
{
    attribute("msgtype", type);
    attribute("Errmsgno", number);
    attribute("ErrSource", "jobsim");
    attribute("Errcontent", content);
}

std::string ReplyWriter::text() const
{
    StringWriter writer;
    writer.text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    root_.print(writer, "", pugi::format_raw | pugi::format_no_empty_element_tags, pugi::encoding_utf8);
    return std::move(writer.text);
}
