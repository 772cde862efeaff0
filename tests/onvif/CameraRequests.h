#pragma once
#include "AsciiCase.h"
#include "SoapRequest.h" // camsim's reading of a request

#include <string>

// What a scripted camera reads of the requests it gets: whole HTTP requests
// as RawServer keeps them.

inline std::string bodyOf(const std::string& request)
{
    return request.substr(request.find("\r\n\r\n") + 4);
}

// "POST /onvif/media_service HTTP/1.1"
inline std::string requestLine(const std::string& request)
{
    return request.substr(0, request.find("\r\n"));
}

// The value of the header field `name` (any case); empty when there is none.
inline std::string headerOf(const std::string& request, const std::string& name)
{
    const std::string head = request.substr(0, request.find("\r\n\r\n") + 2);
    for (std::size_t line = head.find("\r\n"); line != std::string::npos && line + 2 < head.size();) {
        const std::size_t end = head.find("\r\n", line + 2);
        const std::string field = head.substr(line + 2, end - line - 2);
        const auto colon = field.find(':');
        if (colon != std::string::npos && ascii::sameIgnoringCase(field.substr(0, colon), name))
        {
            const auto value = field.find_first_not_of(' ', colon + 1);
            return value == std::string::npos ? std::string() : field.substr(value);
        }
        line = end;
    }
    return {};
}

inline SoapRequest soapOf(const std::string& request)
{
    return readSoapRequest(bodyOf(request));
}

// The namespace an element of a request belongs to, as the camera resolves its prefix.
inline std::string namespaceOf(pugi::xml_node node)
{
    const std::string name = node.name();
    const auto colon = name.find(':');
    const std::string declaration = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    for (; node; node = node.parent())
        if (const pugi::xml_attribute found = node.attribute(declaration.c_str()))
            return found.value();
    return {};
}
