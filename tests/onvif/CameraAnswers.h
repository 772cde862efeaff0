#pragma once
#include "RawServer.h"

#include <chrono>
#include <string>

// Answers as real cameras write them, for scripted cameras.

// `body` in a SOAP 1.2 envelope declaring the usual prefixes.
inline std::string soap12(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
           "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
           "xmlns:ter=\"http://www.onvif.org/ver10/error\"><env:Body>"
        + body + "</env:Body></env:Envelope>";
}

inline std::string ok(const std::string& body)
{
    return httpAnswer("200 OK", soap12(body));
}

// A SOAP 1.2 fault: code, one subcode and a reason.
inline std::string fault12(const std::string& code, const std::string& subcode, const std::string& reason)
{
    return soap12("<env:Fault><env:Code><env:Value>" + code + "</env:Value><env:Subcode><env:Value>" + subcode
                  + "</env:Value></env:Subcode></env:Code><env:Reason><env:Text xml:lang=\"en\">" + reason
                  + "</env:Text></env:Reason></env:Fault>");
}

// GetSystemDateAndTime telling `time` (UTC).
inline std::string clockAnswer(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    const auto element = [](const char* name, long long value) {
        return "<tt:" + std::string(name) + ">" + std::to_string(value) + "</tt:" + name + ">";
    };
    return ok("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>Manual</tt:DateTimeType>"
              "<tt:DaylightSavings>false</tt:DaylightSavings><tt:TimeZone><tt:TZ>CET-1CEST,M3.5.0,M10.5.0/3</tt:TZ>"
              "</tt:TimeZone><tt:UTCDateTime><tt:Time>"
              + element("Hour", clock.hours().count()) + element("Minute", clock.minutes().count())
              + element("Second", clock.seconds().count()) + "</tt:Time><tt:Date>"
              + element("Year", static_cast<int>(date.year())) + element("Month", static_cast<unsigned>(date.month()))
              + element("Day", static_cast<unsigned>(date.day()))
              + "</tt:Date></tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>");
}
