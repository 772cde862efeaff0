// Passwords are taken out of traced texts by their place: every element
// named ...Password and the user information of every address, whatever
// the password holds, and nothing else changes, even for a password that
// stands elsewhere in the text.
#include "PasswordMask.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace {

std::string replaced(std::string text, const std::string& placeholder, const std::string& value)
{
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
        text.replace(at, placeholder.size(), value), at += value.size();
    return text;
}

// As XML text holds it.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// As an address's user information holds it.
std::string percentEncoded(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            out += hex;
        }
    }
    return out;
}

// Every password in every place: the text with {P} as the password is
// written there, and the same with *** in its place.
TEST(MaskPasswords, EveryPasswordInEveryPlaceAndNothingElse)
{
    const char* passwords[] = {"1", "admin", "wren", "pa/ss", "a&b", "p@ss", "two words", "<tag>",
                               "Kennwort-\xc3\xa4\xc3\xb6\xc3\xbc-\xe9\x96\x80"};
    struct Place {
        const char* name;
        std::string text;                       // {P}: the password as written there
        std::string (*written)(const std::string&);
    };
    const auto once = [](const std::string& p) { return escaped(p); };
    const auto twice = [](const std::string& p) { return escaped(escaped(p)); };
    const auto inAddress = [](const std::string& p) { return percentEncoded(p); };
    const auto inAddressInXml = [](const std::string& p) { return escaped(percentEncoded(p)); };
    const Place places[] = {
        {"element", "<KovMSG><DeviceAccount>admin</DeviceAccount><DevicePassword>{P}</DevicePassword><A>1</A></KovMSG>",
         once},
        {"element in a nested message",
         "<Parameter>&lt;KovMSG&gt;&lt;DevicePassword&gt;{P}&lt;/DevicePassword&gt;&lt;NodeKey&gt;A1!B1&lt;/NodeKey&gt;"
         "&lt;/KovMSG&gt;</Parameter>",
         twice},
        {"element in a message nested twice",
         "<JobKovMsg>&amp;lt;DBPassword&amp;gt;{P}&amp;lt;/DBPassword&amp;gt;&amp;lt;Id&amp;gt;1&amp;lt;/Id&amp;gt;"
         "</JobKovMsg>",
         [](const std::string& p) { return escaped(escaped(escaped(p))); }},
        {"token with attributes",
         "<wsse:UsernameToken><wsse:Username>admin</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/wss/"
         "2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText\">{P}</wsse:Password></wsse:UsernameToken>",
         once},
        {"element in CDATA, masked whole", "<devicepassword>{P}</devicepassword><n>1</n>",
         [](const std::string& p) { return "<![CDATA[" + p + "]]>"; }},
        {"rtsp address", "rtsp://admin:{P}@127.0.0.1:8554/camera1/main?x=1", inAddress},
        {"RTSP address", "opening RTSP://root:{P}@127.0.0.1/camera1/sub failed", inAddress},
        {"rtsps address", "rtsps://root:{P}@127.0.0.1:322/live", inAddress},
        {"http address", "http://root:{P}@127.0.0.1:8080/onvif/device_service", inAddress},
        {"https address without a path", "at https://admin:{P}@127.0.0.1: refused", inAddress},
        {"address in XML", "<tt:Uri>rtsp://root:{P}@127.0.0.1/x</tt:Uri><tt:Timeout>PT1S</tt:Timeout>", inAddressInXml},
        {"address in a nested message", "&lt;Uri&gt;rtsp://root:{P}@127.0.0.1&lt;/Uri&gt;1", inAddressInXml},
    };
    for (const Place& place : places)
        for (const char* password : passwords) {
            SCOPED_TRACE(std::string(place.name) + ", password " + password);
            const std::string text = replaced(place.text, "{P}", place.written(password));
            EXPECT_EQ(maskPasswords(text), replaced(place.text, "{P}", "***"));
        }
}

// Addresses as a camera or a tester writes them, the password not escaped:
// whatever characters it holds, it goes, and nothing else changes.
TEST(MaskPasswords, AnUnescapedPasswordInAnAddressGoesWhateverItHolds)
{
    const char* passwords[] = {"pa/ss", "a?b=1", "x#y", "two words", "say \"hi\"", "p@ss/x", "1234/5", "a:b/c?d#e f",
                               "'quoted'", "tab\there", "//x", "a://b", "p@ss://x"};
    const char* places[] = {
        "opening rtsp://admin:{P}@127.0.0.1:554/camera1/main?x=1 failed",
        "rtsp://admin:{P}@127.0.0.1/x",
        "at http://root:{P}@[::1]:8080/onvif/device_service: refused",
        "stream lost: rtsp://admin:{P}@camera.local/live and rtsp://127.0.0.1:554/other",
        "{\"address\":\"rtsp://admin:{P}@127.0.0.1:554/x\"}",
    };
    for (const char* place : places)
        for (const char* password : passwords) {
            SCOPED_TRACE(std::string(place) + ", password " + password);
            EXPECT_EQ(maskPasswords(replaced(place, "{P}", password)), replaced(place, "{P}", "***"));
        }
}

TEST(MaskPasswords, TextWithoutAPasswordStaysAsItIs)
{
    for (const char* text : {
             "<DevicePassword></DevicePassword><DevicePassword/><DevicePassword xml:space=\"keep\"/>",
             "</DevicePassword>after",
             "the Password> is no element, nor is <Passwords>x</Passwords> one ending in Password",
             "rtsp://127.0.0.1/x and rtsp://root@127.0.0.1/x and rtsp://127.0.0.1:554/stream@main",
             "a user without password: http://admin@127.0.0.1/ and a time 12:30@noon",
             "://no scheme:x@y",
             "<Uri>rtsp://127.0.0.1:554/a</Uri><Mail>ops@example.com</Mail>",
             "rtsp://127.0.0.1:554/x?at=a@b then http://127.0.0.1:80/y",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(maskPasswords(text), text);
    }
}

} // namespace
