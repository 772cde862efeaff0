/*
 * Decides whether the UsernameToken in a SOAP header proves the camera's account, answering each
 * refusal with the same NotAuthorized fault. check() tests the username, the password type, the
 * nonce's form and the created time, then the password or its digest, and only at the end has
 * nonceIsFresh() record the nonce. The remembered nonces are the one state that requests change,
 * and a mutex guards them.
 */
#include "UsernameTokenCheck.h"

#include "SoapFault.h"
#include "SoapRequest.h"

#include <glib.h>

#include <memory>
#include <optional>

namespace {

constexpr std::string_view DigestType = "#PasswordDigest";
constexpr std::string_view TextType = "#PasswordText";

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Strict Base64: GLib's decoder skips what it does not know.
std::optional<std::string> base64Decoded(const std::string& text)
{
    // An empty or odd-sized text is refused here, which also keeps size() - 2 below from wrapping.
    if (text.empty() || text.size() % 4 != 0
        || text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")
            != std::string::npos)
        return std::nullopt;
    const auto padding = text.find('=');
    // Padding may fill only the last two places and nothing may follow it: "QQ==" passes, "Q==="
    // and "QQ=A" do not.
    if (padding != std::string::npos && (padding < text.size() - 2 || text.find_first_not_of('=', padding) != std::string::npos))
        return std::nullopt;
    gsize size = 0;
    const std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(text.c_str(), &size), g_free);
    return std::string(reinterpret_cast<const char*>(bytes.get()), size);
}

// Compares without stopping at the first difference, so the time taken does
// not tell how much of a guessed digest was right.
bool sameText(const std::string& a, const std::string& b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

std::string passwordDigest(const std::string& nonce, const std::string& created, const std::string& password)
{
    const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sha1(g_checksum_new(G_CHECKSUM_SHA1),
                                                                      g_checksum_free);
    // The sizes are passed because a decoded nonce may hold zero bytes, which would end a C string
    // early.
    for (const std::string* piece : {&nonce, &created, &password})
        g_checksum_update(sha1.get(), reinterpret_cast<const guchar*>(piece->data()), static_cast<gssize>(piece->size()));
    guint8 digest[20];
    gsize size = sizeof digest;
    g_checksum_get_digest(sha1.get(), digest, &size);
    const std::unique_ptr<gchar, decltype(&g_free)> encoded(g_base64_encode(digest, size), g_free);
    return encoded.get();
}

UsernameTokenCheck::UsernameTokenCheck(std::string account, std::string password, std::chrono::seconds window,
                                       CamsimClock clock)
    : account_(std::move(account)), password_(std::move(password)), window_(window), clock_(clock)
{
}

void UsernameTokenCheck::check(const pugi::xml_node& header)
{
    const pugi::xml_node token = child(child(header, "Security"), "UsernameToken");
    const pugi::xml_node passwordNode = child(token, "Password");
    if (!token || !passwordNode || text(child(token, "Username")) != account_)
        throw faults::notAuthorized();
    const std::string type = attribute(passwordNode, "Type").value();
    const std::string password = text(passwordNode);
    const pugi::xml_node nonceNode = child(token, "Nonce");
    const pugi::xml_node createdNode = child(token, "Created");
    // Only the end of the Type is compared, so a full URI and a bare "#PasswordDigest" both match.
    // An empty Type is taken as plain text.
    const bool digest = endsWith(type, DigestType);
    if (!digest && !type.empty() && !endsWith(type, TextType))
        throw faults::notAuthorized();

    std::optional<std::string> nonce;
    if (nonceNode && !(nonce = base64Decoded(text(nonceNode))))
        throw faults::notAuthorized();
    const auto now = clock_.now();
    std::optional<Clock::time_point> created;
    if (createdNode) {
        created = parseDateTime(text(createdNode));
        if (!created || *created < now - window_ || *created > now + window_)
            throw faults::notAuthorized();
    }
    if (digest) {
        // The digest covers Created as text, not as the parsed time: 10:00:00Z and 10:00:00.0Z are
        // one moment but hash differently.
        if (!nonce || !created || !sameText(password, passwordDigest(*nonce, text(createdNode), password_)))
            throw faults::notAuthorized();
    } else if (!sameText(password, password_))
        throw faults::notAuthorized();
    // This comes last because asking also records the nonce: a request refused for its password
    // does not use it up.
    if (nonce && !nonceIsFresh(*nonce, now))
        throw faults::notAuthorized();
}

bool UsernameTokenCheck::nonceIsFresh(const std::string& nonce, Clock::time_point now)
{
    const std::lock_guard lock(mutex_);
    // Dropping expired nonces first keeps the map from growing for good. With a window of 300 s, a
    // token dated 300 s ahead passes until 600 s from now, and its entry is held just as long.
    std::erase_if(seenNonces_, [&](const auto& seen) { return seen.second < now; });
    // A created time may lie up to a window ahead, so a nonce matters for two.
    return seenNonces_.emplace(nonce, now + 2 * window_).second;
}
