#include "ReplyWriter.h"

#include "XmlText.h"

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
    return printXml(root_, XmlDeclaration);
}
