/*
 * Builds a SOAP answer as a pugixml tree and turns it into text. The constructor lays out the
 * envelope and keeps a handle to its Body, which callers fill through append; the fault
 * constructor fills it itself. text() then serializes whatever the tree holds at that moment.
 */
#include "SoapResponse.h"

#include "NumberText.h"
#include "SoapFault.h"

namespace {

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

} // namespace

SoapResponse::SoapResponse()
{
    pugi::xml_node declaration = document_.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node envelope = document_.append_child("env:Envelope");
    envelope.append_attribute("xmlns:env") = "http://www.w3.org/2003/05/soap-envelope";
    envelope.append_attribute("xmlns:tds") = "http://www.onvif.org/ver10/device/wsdl";
    envelope.append_attribute("xmlns:trt") = "http://www.onvif.org/ver10/media/wsdl";
    envelope.append_attribute("xmlns:tptz") = "http://www.onvif.org/ver20/ptz/wsdl";
    envelope.append_attribute("xmlns:tt") = "http://www.onvif.org/ver10/schema";
    envelope.append_attribute("xmlns:ter") = "http://www.onvif.org/ver10/error";
    // This is a handle into document_, so it is usable only as long as the document lives.
    body_ = envelope.append_child("env:Body");
}

SoapResponse::SoapResponse(const SoapFault& fault) : SoapResponse()
{
    pugi::xml_node node = body_.append_child("env:Fault");
    pugi::xml_node code = node.append_child("env:Code");
    append(code, "env:Value", fault.code);
    for (const std::string& subcode : fault.subcodes) {
        // `code` moves down a level each round, so subcodes nest: with A and B, B's Subcode sits
        // inside A's.
        code = code.append_child("env:Subcode");
        append(code, "env:Value", subcode);
    }
    pugi::xml_node reason = append(node.append_child("env:Reason"), "env:Text", fault.what());
    reason.append_attribute("xml:lang") = "en";
}

std::string SoapResponse::text() const
{
    StringWriter writer;
    document_.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    // Without the move the text would be copied, since a member of a local is not moved
    // implicitly.
    return std::move(writer.text);
}

pugi::xml_node append(pugi::xml_node parent, const char* name, std::string_view text)
{
    pugi::xml_node node = parent.append_child(name);
    // Empty text adds no text node. The copy supplies the terminating null that a string_view may
    // lack.
    if (!text.empty())
        node.text().set(std::string(text).c_str());
    return node;
}

std::string formatDuration(double seconds)
{
    return "PT" + shortestText(seconds) + "S";
}
