#include "UsernameToken.h"

#include "Base64.h"
#include "Sha1.h"
#include "UtcText.h"

#include <random>

namespace onvif {

std::string passwordDigest(const std::string& nonceBytes, const std::string& created, const std::string& password)
{
    const auto digest = sha1(nonceBytes + created + password);
    return base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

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
    token.created = utcSecondsText(cameraNow);
    token.digest = passwordDigest(nonceBytes, token.created, password);
    return token;
}

} // namespace onvif
