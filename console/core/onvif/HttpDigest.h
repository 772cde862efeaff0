#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// HTTP Digest login, as cameras ask for it in a 401's WWW-Authenticate
// fields: MD5 and SHA-256, each also in its -sess form, with or without qop.
namespace onvif {

// One challenge of a WWW-Authenticate field: its scheme as written, and its
// parameters with their names in lower case and quoted values unquoted.
struct HttpChallenge {
    std::string scheme;
    std::vector<std::pair<std::string, std::string>> parameters;

    std::optional<std::string> parameter(std::string_view name) const;
};

// Every challenge of the fields, in order. A field stops being read where it
// stops making sense; the challenges before that are kept.
std::vector<HttpChallenge> readChallenges(const std::vector<std::string>& fields);

enum class DigestAlgorithm { Md5, Md5Session, Sha256, Sha256Session };

// A Digest challenge the client can answer.
struct DigestChallenge {
    enum class Protection { None, Auth, AuthIntegrity }; // the qop chosen
    std::string realm, nonce;
    std::optional<std::string> opaque;
    DigestAlgorithm algorithm = DigestAlgorithm::Md5;
    std::string algorithmName; // as the camera wrote it, sent back; empty when it named none
    Protection protection = Protection::None;
    bool stale = false; // the nonce was old, the answer right

    // "SHA-256, qop auth", for the trace.
    std::string description() const;
};

// The Digest challenge the client answers among a 401's: the strongest
// algorithm it speaks (SHA-256 before MD5), qop auth before auth-int. Throws
// OnvifFailure (UnsupportedLogin) saying what the camera asks for when it
// offers nothing the client answers: HTTP Basic (never sent: it would carry
// the password readable), another scheme, or Digest with another algorithm.
DigestChallenge chooseDigest(const std::vector<HttpChallenge>& challenges);

// The Authorization field's value answering `challenge` for one request.
struct DigestAnswer {
    std::string field;
    std::string response; // the hash in the field, which shows nothing in a trace
};

// `nonceCount` counts the requests made with this nonce, from 1. `cnonce` is
// the client's own nonce, fresh for each request. Throws OnvifFailure
// (UnsupportedLogin) for an account name a header field cannot carry.
DigestAnswer answerDigest(const DigestChallenge& challenge, const std::string& account, const std::string& password,
                          std::string_view method, std::string_view uri, std::string_view body,
                          std::uint32_t nonceCount, const std::string& cnonce);

} // namespace onvif
