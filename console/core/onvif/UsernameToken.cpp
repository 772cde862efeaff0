/*
 * Makes the token that proves knowledge of a password to a camera without sending it; the digest
 * is taken over the raw nonce bytes.
 */
#include "UsernameToken.h"

#include "Base64.h"
#include "Hashes.h"
#include "RandomBytes.h"
#include "UtcText.h"

namespace onvif {

std::string passwordDigest(const std::string& nonceBytes, const std::string& created, const std::string& password)
{
    const auto digest = sha1(nonceBytes + created + password);
    return base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

UsernameToken makeUsernameToken(const std::string& password, std::chrono::system_clock::time_point cameraNow)
{
    const std::string nonceBytes = randomBytes(16);
    UsernameToken token;
    token.nonce = base64(nonceBytes);
    token.created = utcSecondsText(cameraNow);
    // Hashes the same text that goes out in created; a second look at the clock could differ.
    token.digest = passwordDigest(nonceBytes, token.created, password);
    return token;
}

} // namespace onvif
