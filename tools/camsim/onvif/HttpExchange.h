#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One HTTP request to a camera, as its server read it.
struct HttpRequest {
    std::string method;        // "POST", "GET"
    std::string path;          // as the request line wrote it, without the query
    std::string target;        // path and query as the request line wrote them
    std::string body;
    std::string contentType;
    std::string authorization;
    std::string localHost;     // the address the request came to; IPv6 in brackets
    int localPort = 0;
    std::string client;        // the peer's address
};

struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // besides Date and the body's own
};

// Hands the answer to the client: at once, or later (a long poll). Called
// once at most; a reply dropped uncalled answers nothing.
using HttpReply = std::function<void(HttpAnswer)>;
