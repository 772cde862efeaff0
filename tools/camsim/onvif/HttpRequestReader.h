#pragma once
#include "HttpExchange.h"

#include <cstddef>
#include <string_view>

// Reads one HTTP/1.x request from the front of what a connection has
// received so far. Only what a camera needs: a request line, headers, and a
// body of a stated length; a chunked body is refused (411). Every part is
// bounded, so a client cannot make it hold more than the head and body
// limits.
struct HttpRequestRead {
    enum class State {
        Incomplete, // more bytes are needed
        Complete,   // `request` holds the request of the first `consumed` bytes
        Refused,    // the request cannot be served: answer `status` and close
    };
    State state = State::Incomplete;
    bool headRead = false;       // the head is complete (its body may not be)
    bool expectsContinue = false; // the head asks for "100 Continue" before the body
    std::size_t consumed = 0;
    bool keepAlive = false;      // the connection may serve another request after this one
    bool head = false;           // a HEAD request: the answer carries no body
    int status = 0;              // with Refused
    HttpRequest request;
};

inline constexpr std::size_t MaximumHttpHeadBytes = 16 * 1024;
inline constexpr std::size_t MaximumHttpHeaders = 100;

HttpRequestRead readHttpRequest(std::string_view received, std::size_t maximumBody);
