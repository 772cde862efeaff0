/*
 * Turns the WWW-Authenticate fields of a 401 into the Authorization value that answers them.
 * readChallenges splits the fields into schemes with parameters, chooseDigest picks one Digest
 * challenge or throws saying why none will do, and answerDigest computes the hashes and writes the
 * field for one request. Nothing is remembered between calls: the caller keeps the chosen
 * challenge and passes the nonce count and client nonce each time. Realm, nonce and opaque stay as
 * the camera's text throughout, since they go back to it in the answer.
 */
#include "HttpDigest.h"

#include "AsciiCase.h"
#include "Hashes.h"
#include "OnvifFailure.h"
#include "Trimmed.h"
#include "Utf8.h"

#include <algorithm>
#include <cstdio>

namespace onvif {

namespace {

using Cause = OnvifFailure::Cause;

// token() stops at the first character refused here, so blanks, commas, quotes and '=' all end a
// word.
bool tokenCharacter(char c)
{
    // HTTP's token characters, and '/' so a token68 reads as one word.
    static constexpr std::string_view Marks = "!#$%&'*+-.^_`|~/";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || Marks.find(c) != Marks.npos;
}

bool controlCharacter(char c)
{
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // pass for a control character. A tab is let through.
    return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
}

// Reads one WWW-Authenticate field: challenges, each a scheme followed by
// name=value parameters or one token68, all separated by commas.
class ChallengeReader {
public:
    // Only a view is kept, so the field's text must outlive the reader.
    explicit ChallengeReader(std::string_view field) : rest_(field) {}

    // What follows a word decides what the word is. In: Digest realm="a", Basic realm="b", the
    // word Digest has no '=' after it and opens a challenge, realm has one and becomes its
    // parameter, and Basic closes the Digest challenge and opens the next. Each pass takes at
    // least one character, so the loop ends.
    void readInto(std::vector<HttpChallenge>& challenges)
    {
        std::optional<HttpChallenge> current;
        bool justStarted = false;
        for (;;) {
            skipSeparators();
            if (rest_.empty())
                break;
            const std::string word = token();
            if (word.empty())
                break; // not a word: the rest makes no sense
            skipBlanks();
            // The whole run of '=' is counted because a token68 may end in several, while a
            // parameter has exactly one.
            std::size_t equals = 0;
            while (equals < rest_.size() && rest_[equals] == '=')
                ++equals;
            // This only looks ahead and takes nothing from rest_. Text such as abc= followed by a
            // comma or the end is a token68; abc=x is a parameter.
            const std::string_view after = trimmed(rest_.substr(equals), " \t");
            const bool token68 = equals > 0 && (after.empty() || after.front() == ',');
            if (equals == 1 && !token68) { // a parameter of the current challenge
                rest_.remove_prefix(1);
                skipBlanks();
                const std::optional<std::string> value = parameterValue();
                if (!current || !value)
                    break;
                // The name is lowered here because HttpChallenge::parameter compares exactly.
                current->parameters.emplace_back(ascii::lowered(word), *value);
                justStarted = false;
            } else if (token68 && current && justStarted) { // credentials of a scheme: nothing to keep
                rest_.remove_prefix(equals);
                justStarted = false;
            } else if (equals == 0) { // a new challenge
                if (current)
                    challenges.push_back(std::move(*current));
                current = HttpChallenge{word, {}};
                justStarted = true;
            } else {
                break;
            }
        }
        // Reached from every break as well, so a challenge cut short by nonsense keeps the
        // parameters read before it.
        if (current)
            challenges.push_back(std::move(*current));
    }

private:
    void skipBlanks()
    {
        while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t'))
            rest_.remove_prefix(1);
    }
    void skipSeparators()
    {
        while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t' || rest_.front() == ','))
            rest_.remove_prefix(1);
    }
    std::string token()
    {
        std::size_t length = 0;
        while (length < rest_.size() && tokenCharacter(rest_[length]))
            ++length;
        std::string word(rest_.substr(0, length));
        rest_.remove_prefix(length);
        return word;
    }
    // A quoted string (backslash escapes one character) or a token; nothing
    // for a control character or an unended quote.
    std::optional<std::string> parameterValue()
    {
        // An unquoted value must have at least one character, but the quoted "" is a valid empty
        // value.
        if (rest_.empty() || rest_.front() != '"') {
            std::string word = token();
            if (word.empty())
                return std::nullopt;
            return word;
        }
        std::string value;
        for (std::size_t i = 1; i < rest_.size(); ++i) {
            char c = rest_[i];
            if (c == '"') {
                rest_.remove_prefix(i + 1);
                return value;
            }
            // The escaped character is taken before the quote test sees it, so \" does not end the
            // string. The control character test below still applies to it.
            if (c == '\\' && i + 1 < rest_.size())
                c = rest_[++i];
            if (controlCharacter(c))
                return std::nullopt;
            value += c;
        }
        return std::nullopt;
    }

    std::string_view rest_;
};

std::optional<DigestAlgorithm> algorithmNamed(std::string_view name)
{
    // chooseDigest passes an empty name when the challenge has no algorithm parameter, and that
    // means MD5.
    if (name.empty() || ascii::sameIgnoringCase(name, "MD5"))
        return DigestAlgorithm::Md5;
    if (ascii::sameIgnoringCase(name, "MD5-sess"))
        return DigestAlgorithm::Md5Session;
    if (ascii::sameIgnoringCase(name, "SHA-256"))
        return DigestAlgorithm::Sha256;
    if (ascii::sameIgnoringCase(name, "SHA-256-sess"))
        return DigestAlgorithm::Sha256Session;
    return std::nullopt;
}

// Stronger algorithms rank lower; a session variant after its plain one.
int rank(DigestAlgorithm algorithm)
{
    switch (algorithm) {
    case DigestAlgorithm::Sha256: return 0;
    case DigestAlgorithm::Sha256Session: return 1;
    case DigestAlgorithm::Md5: return 2;
    case DigestAlgorithm::Md5Session: break;
    }
    return 3;
}

// The qop to use of the camera's list "auth, auth-int"; nothing when it
// lists only kinds the client does not know.
std::optional<DigestChallenge::Protection> protectionOf(const std::optional<std::string>& qop)
{
    // A missing qop selects the older form of the answer, without count or client nonce in the
    // response hash. A qop that is present but empty is different: it yields nothing, like a list
    // of unknown kinds.
    if (!qop)
        return DigestChallenge::Protection::None;
    bool integrity = false;
    std::string_view list = *qop;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view kind = trimmed(list.substr(0, comma));
        if (ascii::sameIgnoringCase(kind, "auth"))
            return DigestChallenge::Protection::Auth;
        // auth-int is only remembered, since auth may still follow: "auth-int, auth" gives Auth.
        integrity = integrity || ascii::sameIgnoringCase(kind, "auth-int");
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    if (integrity)
        return DigestChallenge::Protection::AuthIntegrity;
    return std::nullopt;
}

// The reverse of what ChallengeReader does to quoted values: a"b is written as "a\"b", so the
// camera gets back the value it sent.
std::string quotedValue(std::string_view value)
{
    std::string text = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

// A word of the camera's challenge, short enough for a failure text.
std::string cameraWord(std::string_view word)
{
    constexpr std::size_t Longest = 40;
    word = trimmed(word);
    if (word.size() <= Longest)
        return std::string(word);
    return std::string(word.substr(0, utf8::characterStart(word, Longest))) + "...";
}

// Never returns, which lets chooseDigest end on a call to it without a return value.
[[noreturn]] void unsupported(const std::string& what)
{
    throw OnvifFailure(Cause::UnsupportedLogin, "no login possible: " + what);
}

} // namespace

// The name must be given in lower case. Of parameters with the same name the first one counts.
std::optional<std::string> HttpChallenge::parameter(std::string_view name) const
{
    for (const auto& [key, value] : parameters)
        if (key == name)
            return value;
    return std::nullopt;
}

// Each field gets its own reader, so a challenge never runs on into the next field and a broken
// field does not stop the ones after it.
std::vector<HttpChallenge> readChallenges(const std::vector<std::string>& fields)
{
    std::vector<HttpChallenge> challenges;
    for (const std::string& field : fields)
        ChallengeReader(field).readInto(challenges);
    return challenges;
}

std::string DigestChallenge::description() const
{
    std::string text = algorithmName.empty() ? "MD5" : algorithmName;
    switch (protection) {
    case Protection::None: return text + ", no qop";
    case Protection::Auth: return text + ", qop auth";
    case Protection::AuthIntegrity: break;
    }
    return text + ", qop auth-int";
}

// Looks through all challenges before deciding, so their order matters only between equals. When
// nothing can be answered, the failure names a Digest problem first, then Basic, then the first
// other scheme.
DigestChallenge chooseDigest(const std::vector<HttpChallenge>& challenges)
{
    std::optional<DigestChallenge> chosen;
    std::string digestTrouble, otherScheme;
    bool basic = false;
    for (const HttpChallenge& challenge : challenges) {
        if (ascii::sameIgnoringCase(challenge.scheme, "Basic")) {
            basic = true;
            continue;
        }
        if (!ascii::sameIgnoringCase(challenge.scheme, "Digest")) {
            otherScheme = otherScheme.empty() ? challenge.scheme : otherScheme;
            continue;
        }
        const std::string name = challenge.parameter("algorithm").value_or("");
        const auto algorithm = algorithmNamed(name);
        const auto protection = protectionOf(challenge.parameter("qop"));
        const auto nonce = challenge.parameter("nonce");
        // Only the first problem found is kept for the failure text. The qop can be dereferenced
        // below because protectionOf gives nothing only when the parameter is present.
        if (digestTrouble.empty()) {
            if (!algorithm)
                digestTrouble = "the camera asks for HTTP Digest with " + cameraWord(name)
                    + ", which the client does not speak";
            else if (!protection)
                digestTrouble = "the camera asks for HTTP Digest with qop " + cameraWord(*challenge.parameter("qop"))
                    + ", which the client does not speak";
            else if (!nonce)
                digestTrouble = "the camera's HTTP Digest challenge carries no nonce";
        }
        if (!algorithm || !protection || !nonce)
            continue;
        // A lower rank is stronger. With MD5 chosen (2), a SHA-256 challenge (0) replaces it; one
        // of equal rank does not, so the camera's first stays.
        if (chosen && rank(chosen->algorithm) <= rank(*algorithm))
            continue;
        const std::string stale = challenge.parameter("stale").value_or("");
        chosen = DigestChallenge{challenge.parameter("realm").value_or(""),
                                 *nonce,
                                 challenge.parameter("opaque"),
                                 *algorithm,
                                 name,
                                 *protection,
                                 ascii::sameIgnoringCase(stale, "true")};
    }
    if (chosen)
        return *chosen;
    if (!digestTrouble.empty())
        unsupported(digestTrouble);
    if (basic)
        unsupported("the camera asks for HTTP Basic, which is not sent: it would carry the password readable");
    if (!otherScheme.empty())
        unsupported("the camera asks for HTTP " + cameraWord(otherScheme) + ", which the client does not speak");
    unsupported("the camera's WWW-Authenticate names no login the client can read");
}

DigestAnswer answerDigest(const DigestChallenge& challenge, const std::string& account, const std::string& password,
                          std::string_view method, std::string_view uri, std::string_view body,
                          std::uint32_t nonceCount, const std::string& cnonce)
{
    // Checked before anything is hashed, because the account name is written into the header field
    // and a line break there would end it.
    if (std::any_of(account.begin(), account.end(), controlCharacter))
        unsupported("the account name holds control characters, which an HTTP Digest login cannot carry");
    const bool sha256 =
        challenge.algorithm == DigestAlgorithm::Sha256 || challenge.algorithm == DigestAlgorithm::Sha256Session;
    const auto hash = [sha256](std::string_view bytes) { return sha256 ? hex(onvif::sha256(bytes)) : hex(md5(bytes)); };
    const bool session =
        challenge.algorithm == DigestAlgorithm::Md5Session || challenge.algorithm == DigestAlgorithm::Sha256Session;

    // Eight hexadecimal digits and the closing null: a count of 1 becomes 00000001, and the
    // largest 32-bit value still fits. The same text must be used in the hash and in nc.
    char count[9];
    std::snprintf(count, sizeof count, "%08x", nonceCount);
    // The hashes use the raw account and realm, while the field below carries them escaped.
    std::string secret = hash(account + ":" + challenge.realm + ":" + password);
    if (session)
        secret = hash(secret + ":" + challenge.nonce + ":" + cnonce);
    std::string request = std::string(method) + ":" + std::string(uri);
    // auth-int also covers the body, so the caller must pass exactly the bytes it sends.
    if (challenge.protection == DigestChallenge::Protection::AuthIntegrity)
        request += ":" + hash(body);
    const char* qop = challenge.protection == DigestChallenge::Protection::Auth ? "auth" : "auth-int";
    const std::string response =
        challenge.protection == DigestChallenge::Protection::None
            ? hash(secret + ":" + challenge.nonce + ":" + hash(request))
            : hash(secret + ":" + challenge.nonce + ":" + count + ":" + cnonce + ":" + qop + ":" + hash(request));

    std::string field = "Digest username=" + quotedValue(account) + ", realm=" + quotedValue(challenge.realm)
        + ", nonce=" + quotedValue(challenge.nonce) + ", uri=" + quotedValue(uri);
    // Sent only if the camera named an algorithm, and in the camera's own spelling.
    if (!challenge.algorithmName.empty())
        field += ", algorithm=" + challenge.algorithmName;
    field += ", response=\"" + response + "\"";
    if (challenge.opaque)
        field += ", opaque=" + quotedValue(*challenge.opaque);
    if (challenge.protection != DigestChallenge::Protection::None)
        field += std::string(", qop=") + qop + ", nc=" + count + ", cnonce=\"" + cnonce + "\"";
    return {field, response};
}

} // namespace onvif
