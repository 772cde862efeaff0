/*
 * Turns an HTTP body into a SoapRequest and gives its users the lookups and value readers to take
 * arguments out of it. readSoapRequest parses the text into the request's own pugixml document,
 * then keeps handles into that tree for the header and the operation, so they are good only while
 * the document lives. A body of the wrong shape leaves as a SoapFault, whereas the lookups answer
 * with empty handles and the value readers with nullopt, which leaves the choice of fault to the
 * caller.
 */
#include "SoapRequest.h"

#include "SoapFault.h"
#include "Trimmed.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace {

std::string_view withoutPrefix(std::string_view name)
{
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Takes exactly `count` digits off the front of `text`; on failure `text` stays as it was, though
// `value` may have been written.
bool readDigits(std::string_view& text, std::size_t count, int& value)
{
    if (text.size() < count)
        return false;
    // from_chars stops at the first character that is no digit, so "12:4" read for four digits
    // ends early and is refused. It also accepts a minus, hence the test of the first character:
    // "-123" is no year.
    const auto [end, error] = std::from_chars(text.data(), text.data() + count, value);
    if (error != std::errc() || end != text.data() + count || text[0] == '-' || text[0] == '+')
        return false;
    text.remove_prefix(count);
    return true;
}

bool readSeparator(std::string_view& text, char separator)
{
    if (text.empty() || text.front() != separator)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

SoapRequest readSoapRequest(std::string_view text)
{
    SoapRequest request;
    // load_buffer copies the text, so the request does not depend on the caller's buffer. Without
    // parse_doctype pugixml would skip a DOCTYPE silently and the loop below would have nothing to
    // find.
    const pugi::xml_parse_result parsed =
        request.document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype);
    if (!parsed)
        throw faults::notWellFormed(std::string(parsed.description()) + " at offset "
                                    + std::to_string(parsed.offset));
    for (const pugi::xml_node& node : request.document.children())
        if (node.type() == pugi::node_doctype)
            throw faults::notWellFormed("a document type declaration is not allowed");
    const pugi::xml_node envelope = request.document.document_element();
    if (localName(envelope) != "Envelope")
        throw faults::notWellFormed("the document is no SOAP Envelope");
    // An envelope of no known namespace is read as the newer version, as
    // camsim always has.
    request.version = namespaceUri(envelope) == Soap11Namespace ? SoapVersion::Soap11 : SoapVersion::Soap12;
    request.header = child(envelope, "Header");
    const pugi::xml_node body = child(envelope, "Body");
    if (!body)
        throw faults::notWellFormed("the Envelope has no Body");
    // Text beside the operation is passed over; a second element is refused, since there would be
    // no telling which one to answer.
    for (const pugi::xml_node& node : body.children()) {
        if (node.type() != pugi::node_element)
            continue;
        if (request.operation)
            throw faults::notWellFormed("the Body holds more than one operation");
        request.operation = node;
    }
    if (!request.operation)
        throw faults::notWellFormed("the Body holds no operation");
    request.operationName = localName(request.operation);
    return request;
}

// The view points into the document's own memory and must not outlive it.
std::string_view localName(const pugi::xml_node& node)
{
    return withoutPrefix(node.name());
}

std::string namespaceUri(const pugi::xml_node& node)
{
    // The prefix decides which declaration to look for: "s:Envelope" needs "xmlns:s", a bare
    // "Envelope" needs "xmlns".
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    const std::string declaration =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    // Walks outwards from the node itself, so the nearest declaration wins, as XML namespaces
    // scope them.
    for (pugi::xml_node scope = node; scope; scope = scope.parent())
        if (const pugi::xml_attribute declared = scope.attribute(declaration.c_str()))
            return declared.value();
    return {};
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view name)
{
    // Looks at direct children, not deeper. An empty parent has no children in pugixml, so lookups
    // can be chained and checked once at the end.
    for (const pugi::xml_node& node : parent.children())
        if (node.type() == pugi::node_element && localName(node) == name)
            return node;
    return {};
}

pugi::xml_attribute attribute(const pugi::xml_node& node, std::string_view name)
{
    for (const pugi::xml_attribute& found : node.attributes())
        if (withoutPrefix(found.name()) == name)
            return found;
    return {};
}

std::string text(const pugi::xml_node& node)
{
    // child_value gives the first text or CDATA child, and an empty string when there is none, so
    // a missing element and an empty one read alike.
    return std::string(trimmed(node.child_value(), XmlBlanks));
}

std::optional<double> parseNumber(std::string_view text)
{
    text = trimmed(text, XmlBlanks);
    // XML Schema allows a leading plus, which from_chars does not take.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads words such as "inf" and "nan", which isfinite turns away; comparing
    // the end refuses trailing text such as "5m".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> parseBoolean(std::string_view text)
{
    text = trimmed(text, XmlBlanks);
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> parseDuration(std::string_view text)
{
    text = trimmed(text, XmlBlanks);
    if (text.empty() || text.front() != 'P')
        return std::nullopt;
    text.remove_prefix(1);
    double seconds = 0;
    // `inTime` is set once the T has passed; `any` tells "P" and "PT", which hold no amount, from
    // a duration of zero.
    bool inTime = false, any = false;
    while (!text.empty()) {
        if (text.front() == 'T') {
            if (inTime)
                return std::nullopt;
            inTime = true;
            text.remove_prefix(1);
            continue;
        }
        // Each round takes one amount with its unit letter. "P1DT2H" gives 1 * 86400, then 2 *
        // 3600: 93600 seconds, returned as 93600000 ms.
        const auto unit = text.find_first_of("DHMS");
        if (unit == std::string_view::npos || unit == 0)
            return std::nullopt;
        const std::string_view digits = text.substr(0, unit);
        double value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size() || value < 0 || digits.front() == '-')
            return std::nullopt;
        const char letter = text[unit];
        // Days belong before the T; hours, minutes and seconds after it. So "P5M", five months, is
        // refused instead of being read as five minutes. A fraction is allowed on seconds alone.
        if ((letter == 'D') == inTime || (letter != 'S' && digits.find('.') != std::string_view::npos))
            return std::nullopt;
        seconds += value * (letter == 'D' ? 86400 : letter == 'H' ? 3600 : letter == 'M' ? 60 : 1);
        any = true;
        text.remove_prefix(unit + 1);
    }
    if (!any || seconds > 1e9)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

std::optional<std::chrono::system_clock::time_point> parseDateTime(std::string_view text)
{
    text = trimmed(text, XmlBlanks);
    std::tm parts{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The readers run left to right, each taking its piece off the front, so what remains
    // afterwards is the fraction and the zone.
    if (!readDigits(text, 4, year) || !readSeparator(text, '-') || !readDigits(text, 2, month)
        || !readSeparator(text, '-') || !readDigits(text, 2, day) || !readSeparator(text, 'T')
        || !readDigits(text, 2, hour) || !readSeparator(text, ':') || !readDigits(text, 2, minute)
        || !readSeparator(text, ':') || !readDigits(text, 2, second))
        return std::nullopt;
    // Years a clock can tell: outside them the time does not fit the clock's
    // nanoseconds.
    if (year < 1970 || year > 2200 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59
        || second > 60)
        return std::nullopt;
    long long milliseconds = 0;
    // The fraction may have any number of digits but is cut, not rounded, to three: ".5" gives 500
    // and ".1239" gives 123.
    if (readSeparator(text, '.')) {
        const auto digits = text.find_first_not_of("0123456789");
        const std::string_view fraction = text.substr(0, digits);
        if (fraction.empty())
            return std::nullopt;
        for (std::size_t i = 0; i < 3; ++i)
            milliseconds = milliseconds * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
        text.remove_prefix(fraction.size());
    }
    long long offsetSeconds = 0;
    // No zone and "Z" both leave the offset at zero. Otherwise the rest must be a sign, two
    // digits, a colon and two digits, with nothing after them.
    if (!text.empty() && text != "Z") {
        const int sign = text.front() == '+' ? 1 : text.front() == '-' ? -1 : 0;
        int offsetHours = 0, offsetMinutes = 0;
        text.remove_prefix(1);
        if (sign == 0 || !readDigits(text, 2, offsetHours) || !readSeparator(text, ':')
            || !readDigits(text, 2, offsetMinutes) || !text.empty() || offsetHours > 14 || offsetMinutes > 59)
            return std::nullopt;
        // "-05:30" gives -(18000 + 1800) = -19800 seconds.
        offsetSeconds = sign * (offsetHours * 3600LL + offsetMinutes * 60LL);
    }
    // std::tm counts years from 1900 and months from 0.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC, where mktime would apply the host's own time zone. The
    // offset is then subtracted, because a zone ahead of UTC shows a later clock:
    // 2024-03-01T01:30:00+02:00 is 2024-02-29T23:30:00Z.
    const std::time_t utc = timegm(&parts);
    return std::chrono::system_clock::from_time_t(utc) - std::chrono::seconds(offsetSeconds)
        + std::chrono::milliseconds(milliseconds);
}
