#include "UsernameToken.h"

#include "Base64.h"
#include "Sha1.h"

#include <cstdio>
#include <random>

namespace onvif {

std::string passwordDigest(const std::string& nonceBytes, const std::string& created, const std::string& password)
{
    const auto digest = sha1(nonceBytes + created + password);
    return base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

namespace {

// "2026-03-01T12:00:00Z": whole seconds, which every camera reads.
std::string utcText(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

} // namespace

UsernameToken makeUsernameToken(const std::string& password, std::chrono::system_clock::time_point cameraNow)
{
    // The system's own random source: a camera refuses a nonce it has seen.
    thread_local std::random_device random;
    std::string nonceBytes;
    while (nonceBytes.size() < 16) {
        const unsigned int word = random();
        for (int i = 0; i < 4; ++i)
            nonceBytes += static_cast<char>(word >> (8 * i));
    }
    UsernameToken token;
    token.nonce = base64(nonceBytes);
    token.created = utcText(cameraNow);
    token.digest = passwordDigest(nonceBytes, token.created, password);
    return token;
}

} // namespace onvif
