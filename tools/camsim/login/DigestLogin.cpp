/*
 * Checks HTTP Digest logins for one account and issues the challenges they answer. A nonce carries
 * its own issue time and a keyed hash, so check() can recognise one from this object without a
 * list of those handed out. Only the highest request count of a nonce is remembered, from its
 * first accepted use until it expires. challenges() and check() share the key, the epoch and the
 * settings, and both go by the `now` they are given. The verdict tells no credentials, wrong ones
 * and an outdated nonce apart.
 */
#include "DigestLogin.h"

#include "AsciiCase.h"

#include <glib.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// A nonce is when it was issued, in hexadecimal milliseconds, and a count of
// the nonces issued before it (two challenges in one millisecond differ),
// signed with the process's key.
constexpr std::size_t TimeDigits = 16;
// 24 digits, followed by 32 of keyed hash, make a nonce of 56 characters; check() cuts it at this
// place.
constexpr std::size_t IssuedDigits = TimeDigits + 8;

struct Algorithm {
    const char* name;
    GChecksumType type;
};
constexpr Algorithm Sha256{"SHA-256", G_CHECKSUM_SHA256};
constexpr Algorithm Md5{"MD5", G_CHECKSUM_MD5};

// Gives lowercase hexadecimal, the form in which Digest feeds one hash into the next. GLib
// allocates the text, so g_free has to release it.
std::string hash(GChecksumType type, std::string_view text)
{
    const std::unique_ptr<gchar, decltype(&g_free)> hex(
        g_compute_checksum_for_data(type, reinterpret_cast<const guchar*>(text.data()), text.size()), g_free);
    return hex.get();
}

// Goes through the shorter length without stopping at the first difference, collecting every
// differing bit, so the place of a mismatch does not shorten the loop.
bool sameText(std::string_view a, std::string_view b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The auth-params of a Digest credentials header; nullopt when it is no
// Digest header or cannot be read.
std::optional<std::map<std::string, std::string>> digestParameters(std::string_view header)
{
    constexpr std::string_view scheme = "digest";
    // A blank must follow the scheme, so that a longer word starting with "digest" does not count
    // as one.
    if (header.size() <= scheme.size() || !ascii::sameIgnoringCase(header.substr(0, scheme.size()), scheme)
        || (header[scheme.size()] != ' ' && header[scheme.size()] != '\t'))
        return std::nullopt;
    std::map<std::string, std::string> parameters;
    std::size_t at = scheme.size();
    const auto skipBlanks = [&] {
        while (at < header.size() && (header[at] == ' ' || header[at] == '\t'))
            ++at;
    };
    // Each round reads one NAME=VALUE and then wants either the end or a comma. A comma at the
    // very end therefore fails, as the next round finds no name.
    while (true) {
        skipBlanks();
        const std::size_t nameStart = at;
        while (at < header.size() && header[at] != '=' && header[at] != ',' && header[at] != ' ')
            ++at;
        // Lowercase names let check() look them up directly, and make "Nonce" and "nonce" count as
        // the same parameter given twice.
        std::string name = ascii::lowered(header.substr(nameStart, at - nameStart));
        skipBlanks();
        if (name.empty() || at >= header.size() || header[at] != '=')
            return std::nullopt;
        ++at;
        skipBlanks();
        std::string value;
        if (at < header.size() && header[at] == '"') {
            // Commas and blanks inside quotes belong to the value. A backslash is dropped and the
            // character after it kept, even a quote: "a\"b" yields a"b. A quote left open makes
            // the header unreadable.
            for (++at;; ++at) {
                if (at >= header.size())
                    return std::nullopt;
                if (header[at] == '"')
                    break;
                if (header[at] == '\\' && ++at >= header.size())
                    return std::nullopt;
                value += header[at];
            }
            ++at;
        } else {
            const std::size_t valueStart = at;
            while (at < header.size() && header[at] != ',' && header[at] != ' ' && header[at] != '\t')
                ++at;
            value = header.substr(valueStart, at - valueStart);
        }
        if (!parameters.emplace(std::move(name), std::move(value)).second)
            return std::nullopt; // a parameter twice
        skipBlanks();
        if (at >= header.size())
            return parameters;
        if (header[at] != ',')
            return std::nullopt;
        ++at;
    }
}

} // namespace

// The epoch is the zero of all nonce times. The key is eight random 32-bit words, 32 bytes, drawn
// anew for each object, so nonces of an earlier run fail the hash check.
DigestLogin::DigestLogin(Settings settings) : settings_(std::move(settings)), epoch_(Clock::now())
{
    for (int i = 0; i < 8; ++i) {
        const guint32 word = g_random_int();
        key_.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
}

// Returns the name the header claims, without checking the response; empty when the header is
// unreadable or names none.
std::string DigestLogin::username(std::string_view authorization)
{
    const auto parameters = digestParameters(authorization);
    if (!parameters)
        return {};
    const auto found = parameters->find("username");
    return found == parameters->end() ? std::string() : found->second;
}

std::string DigestLogin::keyedHash(std::string_view issued) const
{
    const std::unique_ptr<gchar, decltype(&g_free)> hex(
        g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key_.data()), key_.size(),
                                reinterpret_cast<const guchar*>(issued.data()), issued.size()),
        g_free);
    // Half of the 64 hexadecimal digits are kept; check() counts on exactly 32.
    return std::string(hex.get(), 32);
}

std::string DigestLogin::nonce(Clock::time_point now) const
{
    char issued[IssuedDigits + 1];
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now - epoch_).count();
    // Fixed widths with leading zeros make text order equal issue order, which the clean-up in
    // check() relies on. After 1500 ms the first nonce starts with 00000000000005dc and then
    // 00000000.
    std::snprintf(issued, sizeof issued, "%016llx%08x", static_cast<unsigned long long>(milliseconds),
                  static_cast<unsigned>(issuedCount_++));
    return issued + keyedHash(issued);
}

std::vector<std::string> DigestLogin::challenges(bool stale, Clock::time_point now) const
{
    // One nonce for every algorithm offered: a client that reads only the
    // last challenge still signs with a nonce of this camera.
    const std::string fresh = nonce(now);
    std::vector<std::string> offered;
    for (const Algorithm* algorithm : {&Sha256, &Md5}) {
        // Any offer other than the two named here yields both challenges, SHA-256 ahead of MD5.
        if ((algorithm == &Sha256 && settings_.offer == DigestOffer::Md5)
            || (algorithm == &Md5 && settings_.offer == DigestOffer::Sha256))
            continue;
        // The realm first: some clients read the challenge by position.
        offered.push_back("Digest realm=\"" + settings_.realm + "\", qop=\"auth\", nonce=\"" + fresh
                          + "\", algorithm=" + algorithm->name + (stale ? ", stale=true" : ""));
    }
    return offered;
}

DigestLogin::Verdict DigestLogin::check(std::string_view authorization, std::string_view method,
                                        std::string_view target, Clock::time_point now)
{
    if (authorization.empty())
        return Verdict::Absent;
    const auto parameters = digestParameters(authorization);
    // A broken Digest header is a failed login, while another scheme such as Basic counts as no
    // Digest login at all.
    if (!parameters)
        return ascii::sameIgnoringCase(authorization.substr(0, 7), "digest ") ? Verdict::Refused : Verdict::Absent;
    const auto value = [&](const char* name) -> std::string {
        const auto found = parameters->find(name);
        return found == parameters->end() ? std::string() : found->second;
    };

    // Digest defines MD5 as the algorithm when the client names none. It is still refused below if
    // only SHA-256 is offered.
    const std::string algorithmName = value("algorithm").empty() ? "MD5" : value("algorithm");
    const Algorithm* algorithm = ascii::sameIgnoringCase(algorithmName, "SHA-256") ? &Sha256
        : ascii::sameIgnoringCase(algorithmName, "MD5")                           ? &Md5
                                                                                  : nullptr;
    const bool offered = algorithm
        && !((algorithm == &Sha256 && settings_.offer == DigestOffer::Md5)
             || (algorithm == &Md5 && settings_.offer == DigestOffer::Sha256));
    const std::string nonceText = value("nonce");
    const std::string ncText = value("nc");
    std::uint32_t count = 0;
    const auto [end, error] = std::from_chars(ncText.data(), ncText.data() + ncText.size(), count, 16);
    // These checks come before any response is computed. The count must be exactly eight
    // hexadecimal digits, so "0000000a" is 10, and not 0, since 0 stands for a nonce not used yet.
    // The hash at the end shows the nonce was made with this key, so its time digits can be parsed
    // below without an error check.
    if (!offered || value("qop") != "auth" || value("username") != settings_.account || value("realm") != settings_.realm
        || value("uri") != target || value("userhash") == "true" || value("cnonce").empty() || ncText.size() != 8
        || error != std::errc() || end != ncText.data() + ncText.size() || count == 0
        || nonceText.size() != IssuedDigits + 32
        || !sameText(nonceText.substr(IssuedDigits), keyedHash(std::string_view(nonceText).substr(0, IssuedDigits))))
        return Verdict::Refused;

    const std::string ha1 = hash(algorithm->type, settings_.account + ":" + settings_.realm + ":" + settings_.password);
    const std::string ha2 = hash(algorithm->type, std::string(method) + ":" + std::string(target));
    // The response covers nonce, count, client nonce, method and target, so changing one of them
    // calls for a new one made with the password.
    const std::string expected =
        hash(algorithm->type, ha1 + ":" + nonceText + ":" + ncText + ":" + value("cnonce") + ":auth:" + ha2);
    if (!sameText(value("response"), expected))
        return Verdict::Refused;

    unsigned long long issuedMs = 0;
    std::from_chars(nonceText.data(), nonceText.data() + TimeDigits, issuedMs, 16);
    const auto issued = epoch_ + std::chrono::milliseconds(issuedMs);
    const auto expiry = settings_.nonceLifetime;
    // Forget the counts of nonces that have expired: they are refused as
    // stale by their time alone. The map is in issue order.
    while (!counts_.empty()) {
        unsigned long long oldest = 0;
        std::from_chars(counts_.begin()->first.data(), counts_.begin()->first.data() + TimeDigits, oldest, 16);
        // Oldest first, so the first nonce still valid ends the loop. The limit matches the one
        // for Stale below: a count is dropped only once its nonce is no longer accepted, and
        // cannot start over from 0.
        if (epoch_ + std::chrono::milliseconds(oldest) + expiry > now)
            break;
        counts_.erase(counts_.begin());
    }
    // Reached only with a right response, so Stale means the password was good and a fresh nonce
    // is enough. A wrong password on an old nonce is Refused instead.
    if (issued + expiry <= now || issued > now)
        return Verdict::Stale;
    // Creates the entry with 0 on first use. Requests with a wrong response never get here, so
    // they add nothing to the map.
    std::uint32_t& highest = counts_[nonceText];
    // Counts must rise but may skip: after 3, a second 3 is a replay and refused, while 5 is
    // accepted; a 4 arriving after that is refused as well.
    if (count <= highest)
        return Verdict::Refused;
    highest = count;
    return Verdict::Accepted;
}
