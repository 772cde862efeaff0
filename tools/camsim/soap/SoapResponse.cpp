/*
 * Builds the envelope that answers a request and writes it out as text. The first constructor lays
 * down the declaration, the Envelope and an empty Body; the caller then hangs its answer under
 * body(), or the fault constructor fills it, and text() serialises the result. The content type
 * and HTTP status come from separate static calls, which need the same version as the envelope to
 * agree with it.
 */
#include "SoapResponse.h"

#include "NumberText.h"
#include "SoapFault.h"

namespace {

struct StringWriter : pugi::xml_writer {
    std::string text;
    // pugixml hands its output over in pieces, so each one is appended.
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

} // namespace

SoapResponse::SoapResponse(SoapVersion version)
{
    pugi::xml_node declaration = document_.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node envelope = document_.append_child("env:Envelope");
    // The prefix stays "env" in both versions and just its namespace changes, so code that writes
    // env: names need not ask for the version.
    envelope.append_attribute("xmlns:env") = version == SoapVersion::Soap11 ? Soap11Namespace : Soap12Namespace;
    // pugixml writes names without checking their prefixes: one missing here has to be declared
    // where it is used.
    static constexpr std::pair<const char*, const char*> namespaces[] = {
        {"xmlns:tds", "http://www.onvif.org/ver10/device/wsdl"},
        {"xmlns:trt", "http://www.onvif.org/ver10/media/wsdl"},
        {"xmlns:tr2", "http://www.onvif.org/ver20/media/wsdl"},
        {"xmlns:tptz", "http://www.onvif.org/ver20/ptz/wsdl"},
        {"xmlns:timg", "http://www.onvif.org/ver20/imaging/wsdl"},
        {"xmlns:tev", "http://www.onvif.org/ver10/events/wsdl"},
        {"xmlns:wsnt", "http://docs.oasis-open.org/wsn/b-2"},
        {"xmlns:wsa", "http://www.w3.org/2005/08/addressing"},
        {"xmlns:wstop", "http://docs.oasis-open.org/wsn/t-1"},
        {"xmlns:tns1", "http://www.onvif.org/ver10/topics"},
        {"xmlns:tt", "http://www.onvif.org/ver10/schema"},
        {"xmlns:ter", "http://www.onvif.org/ver10/error"},
        {"xmlns:wsrf-rw", "http://docs.oasis-open.org/wsrf/rw-2"},
        {"xmlns:xs", "http://www.w3.org/2001/XMLSchema"},
    };
    for (const auto& [name, uri] : namespaces)
        envelope.append_attribute(name) = uri;
    body_ = envelope.append_child("env:Body");
}

// Delegates first, so that the Body exists before the fault is put in it.
SoapResponse::SoapResponse(const SoapFault& fault, SoapVersion version) : SoapResponse(version)
{
    pugi::xml_node node = body_.append_child("env:Fault");
    if (version == SoapVersion::Soap11) {
        // 1.1 has one code: the innermost subcode where there is one, as
        // cameras send it, else the code under its 1.1 name.
        std::string code = fault.code == "env:Sender" ? "env:Client" : fault.code == "env:Receiver" ? "env:Server" : fault.code;
        if (!fault.subcodes.empty())
            code = fault.subcodes.back();
        // SOAP 1.1 leaves faultcode and faultstring without a namespace, hence no prefix.
        append(node, "faultcode", code);
        append(node, "faultstring", fault.what());
        return;
    }
    pugi::xml_node code = node.append_child("env:Code");
    append(code, "env:Value", fault.code);
    // `code` moves down to the new element each round, so subcodes A and B come out nested, with
    // B's Subcode inside A's, not side by side.
    for (const std::string& subcode : fault.subcodes) {
        code = code.append_child("env:Subcode");
        append(code, "env:Value", subcode);
    }
    // append returns the env:Text element, which is where SOAP 1.2 requires xml:lang.
    pugi::xml_node reason = append(node.append_child("env:Reason"), "env:Text", fault.what());
    reason.append_attribute("xml:lang") = "en";
}

const char* SoapResponse::contentType(SoapVersion version)
{
    return version == SoapVersion::Soap11 ? "text/xml; charset=utf-8" : "application/soap+xml; charset=utf-8";
}

int SoapResponse::faultStatus(const SoapFault& fault, SoapVersion version)
{
    return version == SoapVersion::Soap11 ? 500 : fault.httpStatus;
}

std::string SoapResponse::text() const { return xmlText(document_); }

std::string xmlText(const pugi::xml_document& document)
{
    StringWriter writer;
    // format_raw leaves out line breaks and indentation. A document without a declaration of its
    // own gets pugixml's default one.
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    // A member of a local is not moved by a plain return, so the move saves copying the whole
    // text.
    return std::move(writer.text);
}

pugi::xml_node append(pugi::xml_node parent, const char* name, std::string_view text)
{
    pugi::xml_node node = parent.append_child(name);
    // With no text the element stays empty, ready for children. The copy supplies the terminating
    // null that set() needs and a string_view does not promise.
    if (!text.empty())
        node.text().set(std::string(text).c_str());
    return node;
}

std::string formatDuration(double seconds)
{
    // Minutes and hours are not split out; the whole length stands in the seconds field.
    return "PT" + shortestText(seconds) + "S";
}
