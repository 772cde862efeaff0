#pragma once
#include <optional>
#include <string>

// A stream's address taken apart where the player needs its pieces: the host
// and port a stream is fetched from (failures name them), and the same
// address at another host (a camera behind address translation reports a
// host the bench may not reach).
struct StreamAddress {
    std::string scheme;   // as written: "rtsp"
    std::string userInfo; // "user:password" when the address carries one, without the "@"
    std::string host;     // IPv6 without its brackets
    int port = 0;         // as written, else the scheme's own (554 for RTSP, 80 for HTTP)
    std::string rest;     // the path and everything after it: "/camera1/main?x=1"

    // Nothing when the text is no scheme://host[:port][/...] address.
    static std::optional<StreamAddress> parse(const std::string& address);

    // "127.0.0.1:8554", "[::1]:554".
    std::string hostAndPort() const;
    // The whole address, its port written out.
    std::string text() const;
};

// Whether two host names are one as written: letters of any case, an IPv6
// address with or without its brackets.
bool sameHost(const std::string& a, const std::string& b);
