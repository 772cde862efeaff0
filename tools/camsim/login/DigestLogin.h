#pragma once
#include "CamsimOptions.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// HTTP Digest login (RFC 7616) of one account: MD5 and SHA-256 with
// qop=auth. Nonces carry their own issue time and a keyed hash of it, so
// none need be stored to be checked; one that has outlived its lifetime is
// answered stale=true, so a client that knows the password signs again with
// the fresh one. A nonce count that does not grow is refused (a replay).
// The counts seen are kept per nonce until it expires.
class DigestLogin {
public:
    using Clock = std::chrono::steady_clock;
    struct Settings {
        std::string realm;
        std::string account;
        std::string password;
        DigestOffer offer = DigestOffer::Both;
        std::chrono::seconds nonceLifetime{300};
    };
    enum class Verdict {
        Absent,   // no Digest credentials
        Accepted,
        Refused,  // wrong account, password, realm, address or form
        Stale,    // right, but the nonce has expired
    };

    explicit DigestLogin(Settings settings);

    // The request's Authorization header against its method and its target
    // as the request line wrote it (path and query).
    Verdict check(std::string_view authorization, std::string_view method, std::string_view target,
                  Clock::time_point now = Clock::now());
    // The username a Digest header names; empty for any other header.
    static std::string username(std::string_view authorization);
    // WWW-Authenticate values, one per algorithm, in order of preference.
    std::vector<std::string> challenges(bool stale, Clock::time_point now = Clock::now()) const;

private:
    std::string nonce(Clock::time_point now) const;
    std::string keyedHash(std::string_view issued) const;

    const Settings settings_;
    std::string key_;                        // random, for this process only
    const Clock::time_point epoch_;          // nonce times count from here
    mutable std::atomic<std::uint32_t> issuedCount_{0};
    std::map<std::string, std::uint32_t> counts_; // nonce -> highest count seen; in issue order
};
