/*
 * Plays the server half of HTTP Digest for tests: challenge() builds the WWW-Authenticate value a
 * scripted camera sends, and verify() later takes the client's whole request, parses it with
 * fields() and recomputes the response from the same account, password, realm and opaque. An
 * object remembers no nonce or count, so the caller hands verify() the nonce it put in the
 * challenge and the count it expects. verify() returns the first mismatch as text instead of
 * throwing.
 */
#pragma once
#include "CameraRequests.h"

#include <glib.h>

#include <map>
#include <string>

// A camera's side of HTTP Digest, hashed with GLib rather than the client's
// own hashes: the challenge it sends, and its check of an answer.
class DigestCheck {
public:
    // `algorithm` as the camera names it: "MD5", "MD5-sess", "SHA-256", "SHA-256-sess".
    DigestCheck(std::string algorithm, std::string account, std::string password, std::string qop = "auth")
        : algorithm_(std::move(algorithm)), account_(std::move(account)), password_(std::move(password)),
          qop_(std::move(qop))
    {
    }

    // The WWW-Authenticate value with this nonce.
    std::string challenge(const std::string& nonce, bool stale = false) const
    {
        // The algorithm and stale go out as bare tokens, the rest as quoted strings. qop_ shapes
        // this offer alone: verify() wants the answer to say auth whatever was offered here.
        return "Digest realm=\"" + Realm + "\", qop=\"" + qop_ + "\", algorithm=" + algorithm_ + ", nonce=\"" + nonce
            + "\", opaque=\"" + Opaque + "\"" + (stale ? ", stale=true" : "");
    }

    // The parameters of the request's Authorization: Digest field, unquoted.
    static std::map<std::string, std::string> fields(const std::string& request)
    {
        std::map<std::string, std::string> found;
        const std::string field = headerOf(request, "Authorization");
        // rfind from position 0 is a prefix test, and the 7 below is the length of "Digest ".
        if (field.rfind("Digest ", 0) != 0)
            return found;
        for (std::size_t at = 7; at < field.size();) {
            // With only blanks or commas left this gives npos, and the find after it gives npos
            // too, so the loop ends.
            at = field.find_first_not_of(", ", at);
            const auto equals = field.find('=', at);
            if (at == std::string::npos || equals == std::string::npos)
                break;
            const std::string name = field.substr(at, equals - at);
            std::string value;
            at = equals + 1;
            if (at < field.size() && field[at] == '"') {
                for (++at; at < field.size() && field[at] != '"'; ++at)
                    value += field[at] == '\\' ? field[++at] : field[at];
                ++at;
            } else {
                const auto end = field.find(',', at);
                value = field.substr(at, end == std::string::npos ? std::string::npos : end - at);
                at = end == std::string::npos ? field.size() : end;
            }
            found[name] = value;
        }
        return found;
    }

    // Empty when the request answers the challenge of `nonce` rightly with
    // nonce count `count`; else what is wrong.
    std::string verify(const std::string& request, const std::string& nonce, unsigned count) const
    {
        auto given = fields(request);
        if (given.empty())
            return "no Digest Authorization";
        char nc[9];
        std::snprintf(nc, sizeof nc, "%08x", count);
        // given[name] makes an empty entry for a parameter that did not come, so a missing one is
        // reported as "". The map runs in name order: of several mismatches, algorithm is told
        // first.
        for (const auto& [name, wanted] :
             std::map<std::string, std::string>{{"username", account_}, {"realm", Realm}, {"nonce", nonce},
                                                {"algorithm", algorithm_}, {"opaque", Opaque}, {"qop", "auth"},
                                                {"nc", nc}})
            if (given[name] != wanted)
                return name + " is \"" + given[name] + "\", not \"" + wanted + "\"";
        const std::string line = requestLine(request);
        // 5 is the length of "POST ". In "POST /a HTTP/1.1" the last blank is at 7, so 2
        // characters are taken: "/a".
        const std::string uri = line.substr(5, line.rfind(' ') - 5);
        if (given["uri"] != uri)
            return "uri is " + given["uri"] + ", the request's " + uri;
        // The session algorithms hash this secret once more with both nonces; the plain ones use
        // it as it is.
        std::string secret = hash(account_ + ":" + Realm + ":" + password_);
        if (algorithm_.ends_with("-sess"))
            secret = hash(secret + ":" + nonce + ":" + given["cnonce"]);
        const std::string expected =
            hash(secret + ":" + nonce + ":" + nc + ":" + given["cnonce"] + ":auth:" + hash("POST:" + uri));
        return given["response"] == expected ? "" : "a wrong response";
    }

    inline static const std::string Realm = "camera@bench";
    inline static const std::string Opaque = "5ccc069c403ebaf9f0171e9517f40e41";

private:
    std::string hash(const std::string& text) const
    {
        GChecksum* checksum = g_checksum_new(algorithm_.starts_with("SHA-256") ? G_CHECKSUM_SHA256 : G_CHECKSUM_MD5);
        g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
        // The text belongs to the checksum, so it is copied before the checksum is freed.
        std::string digest = g_checksum_get_string(checksum);
        g_checksum_free(checksum);
        return digest;
    }

    std::string algorithm_, account_, password_, qop_;
};
