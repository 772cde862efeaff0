/*
 * Builds the text of camera replies in layers: an XML fragment is wrapped in a SOAP envelope, and
 * the envelope in an HTTP answer. The fault builder stops at the envelope, so a caller still has
 * to add the HTTP head, while the clock builder returns a whole 200 answer. Arguments are pasted
 * in unescaped, so a "<" or "&" in plain text must already be written as an entity.
 */
#pragma once
#include "RawServer.h"

#include <chrono>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

// Answers as real cameras write them, for scripted cameras.

// `body` in a SOAP 1.2 envelope declaring the usual prefixes.
inline std::string soap12(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
           "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
           "xmlns:ter=\"http://www.onvif.org/ver10/error\" xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\" "
           "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
           "xmlns:wsa=\"http://www.w3.org/2005/08/addressing\" xmlns:tns1=\"http://www.onvif.org/ver10/topics\">"
           "<env:Body>"
        + body + "</env:Body></env:Envelope>";
}

inline std::string ok(const std::string& body)
{
    return httpAnswer("200 OK", soap12(body));
}

// `body` in a SOAP 1.1 envelope.
inline std::string soap11(const std::string& body)
{
    // Fewer prefixes are bound here than in soap12: a body using tptz, ter or tr2 has to declare
    // them itself or it is not namespace-well-formed.
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
           "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><SOAP-ENV:Body>"
        + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// An HTTP answer with header fields of its own (WWW-Authenticate, Date).
inline std::string answerWith(const std::string& status, const std::vector<std::pair<std::string, std::string>>& fields,
                              const std::string& body)
{
    std::string head = "HTTP/1.1 " + status + "\r\n";
    // Pairs in a vector keep their order and may repeat a name, so one answer can carry two
    // WWW-Authenticate fields.
    for (const auto& [name, value] : fields)
        head += name + ": " + value + "\r\n";
    // The length counts bytes, not characters, as HTTP requires; an empty body gives 0. The blank
    // line ends the head.
    return head + "Content-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// The HTTP Date of `time`: "Sun, 06 Nov 1994 08:49:37 GMT".
inline std::string httpDate(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    // gmtime_r fills the local `utc`, where gmtime would share one static buffer between threads.
    gmtime_r(&seconds, &utc);
    char text[64];
    // %a and %b follow the C locale setting; the English names HTTP demands rely on the default
    // "C" locale.
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// A SOAP 1.2 fault: code, one subcode and a reason.
inline std::string fault12(const std::string& code, const std::string& subcode, const std::string& reason)
{
    // Code and subcode are qualified names, so their prefixes must be among those soap12 declares,
    // as in env:Sender with ter:NotAuthorized.
    return soap12("<env:Fault><env:Code><env:Value>" + code + "</env:Value><env:Subcode><env:Value>" + subcode
                  + "</env:Value></env:Subcode></env:Code><env:Reason><env:Text xml:lang=\"en\">" + reason
                  + "</env:Text></env:Reason></env:Fault>");
}

// GetSystemDateAndTime telling `time` (UTC).
inline std::string clockAnswer(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // floor rounds down even before 1970, so the time of day left over is never negative.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    const auto element = [](const char* name, long long value) {
        return "<tt:" + std::string(name) + ">" + std::to_string(value) + "</tt:" + name + ">";
    };
    // Only the UTC fields follow `time`; the zone is fixed text. Numbers are unpadded and
    // fractions dropped: 08:49:37.9 gives Hour 8, Minute 49, Second 37.
    return ok("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>Manual</tt:DateTimeType>"
              "<tt:DaylightSavings>false</tt:DaylightSavings><tt:TimeZone><tt:TZ>CET-1CEST,M3.5.0,M10.5.0/3</tt:TZ>"
              "</tt:TimeZone><tt:UTCDateTime><tt:Time>"
              + element("Hour", clock.hours().count()) + element("Minute", clock.minutes().count())
              + element("Second", clock.seconds().count()) + "</tt:Time><tt:Date>"
              + element("Year", static_cast<int>(date.year())) + element("Month", static_cast<unsigned>(date.month()))
              + element("Day", static_cast<unsigned>(date.day()))
              + "</tt:Date></tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>");
}
