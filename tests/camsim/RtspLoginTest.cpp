// The RTSP login, spoken by hand so each method is tried on its own: Basic
// and Digest with the account are both let in, anything else is refused,
// and --refuse-credentials refuses everyone.
#include "CamsimProcess.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

namespace {

// The status stays 0 when the connection fails or no status line arrives, so a check for 200, 401
// or 404 fails then.
struct Answer {
    int status = 0;
    std::vector<std::string> challenges; // WWW-Authenticate values
};

// One DESCRIBE on a fresh connection.
Answer describe(const std::string& uri, const std::string& authorization)
{
    // The port starts after the last colon and std::stoi stops at the first character that is no
    // digit, so an address ending ":8554/camera1/sub" gives 8554. The uri must therefore name its
    // port and hold no later colon.
    const int port = std::stoi(uri.substr(uri.rfind(':') + 1));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bounds each recv below to 20 seconds, so a server that accepts and then says nothing ends
    // the read instead of hanging the test.
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    Answer answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // With an empty authorization the header is left out altogether, which makes the anonymous
        // request that draws the server's challenges.
        const std::string request = "DESCRIBE " + uri + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n"
            + (authorization.empty() ? "" : "Authorization: " + authorization + "\r\n") + "\r\n";
        // MSG_NOSIGNAL turns a write to a peer that has already closed into an error return; the
        // default SIGPIPE would end the whole test process.
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string text;
        char buffer[2048];
        // Reads until the blank line that ends the head, since TCP may deliver it in pieces. A
        // close (0) or a timeout (-1) ends the loop too, and whatever came is still parsed.
        for (ssize_t n; text.find("\r\n\r\n") == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        std::smatch match;
        if (std::regex_search(text, match, std::regex("^RTSP/1.0 (\\d+)")))
            answer.status = std::stoi(match[1]);
        // Header names are matched in any case, and each matching line adds one entry, because a
        // server may offer Basic and Digest in separate headers.
        const std::regex challenge("WWW-Authenticate: ([^\r]*)\r\n", std::regex::icase);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), challenge); it != std::sregex_iterator(); ++it)
            answer.challenges.push_back((*it)[1]);
    }
    close(fd);
    return answer;
}

std::string md5(const std::string& text)
{
    // GLib returns a newly allocated string of lowercase hex, to be freed here. The lowercase
    // matters: digest() hashes this text again, and uppercase would give another response.
    gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_MD5, text.c_str(), static_cast<gssize>(text.size()));
    std::string digest = hex;
    g_free(hex);
    return digest;
}

std::string basic(const std::string& user, const std::string& password)
{
    const std::string pair = user + ":" + password;
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
    std::string header = std::string("Basic ") + encoded;
    g_free(encoded);
    return header;
}

// The answer to the server's Digest challenge, as a player computes it.
std::string digest(const std::vector<std::string>& challenges, const std::string& uri, const std::string& user,
                   const std::string& password)
{
    // Takes the first Digest challenge that has both a realm and a nonce. With none it returns an
    // empty string, which describe() would send as an anonymous request.
    for (const std::string& challenge : challenges) {
        std::smatch realm, nonce;
        if (challenge.rfind("Digest", 0) != 0 || !std::regex_search(challenge, realm, std::regex("realm=\"([^\"]*)\""))
            || !std::regex_search(challenge, nonce, std::regex("nonce=\"([^\"]*)\"")))
            continue;
        // The Digest form without qop: the hash of the account, the nonce and the hash of method
        // and uri. The method is fixed to DESCRIBE, so the result fits only a describe() of this
        // same uri.
        const std::string response =
            md5(md5(user + ":" + realm[1].str() + ":" + password) + ":" + nonce[1].str() + ":" + md5("DESCRIBE:" + uri));
        return "Digest username=\"" + user + "\", realm=\"" + realm[1].str() + "\", nonce=\"" + nonce[1].str()
            + "\", uri=\"" + uri + "\", response=\"" + response + "\"";
    }
    return "";
}

TEST(RtspLogin, BasicAndDigestLetTheAccountIn)
{
    CamsimProcess camsim(1);
    const std::string uri = camsim.camera(0).subUri;
    // The nonce drawn here is used again by the digest cases below, each on a connection of its
    // own, so the server has to accept it beyond the connection that asked for it.
    const Answer anonymous = describe(uri, "");
    EXPECT_EQ(anonymous.status, 401);
    bool offersBasic = false, offersDigest = false;
    for (const std::string& challenge : anonymous.challenges) {
        offersBasic |= challenge.rfind("Basic", 0) == 0;
        offersDigest |= challenge.rfind("Digest", 0) == 0;
    }
    EXPECT_TRUE(offersBasic);
    EXPECT_TRUE(offersDigest);

    // Each refused case changes one thing from an accepted one: a longer password, another user,
    // or only the case of a letter.
    const struct {
        const char* name;
        std::string authorization;
        int status;
    } cases[] = {
        {"basic", basic("root", "wren"), 200},
        {"basic, wrong password", basic("root", "wren2"), 401},
        {"basic, wrong user", basic("admin", "wren"), 401},
        {"digest", digest(anonymous.challenges, uri, "root", "wren"), 200},
        {"digest, wrong password", digest(anonymous.challenges, uri, "root", "Wren"), 401},
        {"digest, wrong user", digest(anonymous.challenges, uri, "guest", "wren"), 401},
    };
    for (const auto& c : cases) {
        // An empty header would go out as an anonymous request and earn its 401 anyway, so the
        // refused digest cases would pass without trying Digest at all.
        ASSERT_FALSE(c.authorization.empty()) << c.name;
        EXPECT_EQ(describe(uri, c.authorization).status, c.status) << c.name;
    }
    // A path no camera has is not found, for the account too.
    EXPECT_EQ(describe(uri.substr(0, uri.rfind('/')) + "/third", basic("root", "wren")).status, 404);
}

TEST(RtspLogin, RefuseCredentialsRefusesEveryone)
{
    CamsimProcess camsim(1, {"--refuse-credentials"});
    const std::string uri = camsim.camera(0).mainUri;
    const Answer anonymous = describe(uri, "");
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(describe(uri, basic("root", "wren")).status, 401);
    EXPECT_EQ(describe(uri, digest(anonymous.challenges, uri, "root", "wren")).status, 401);
}

} // namespace
