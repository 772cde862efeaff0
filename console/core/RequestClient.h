#pragma once
#include <cstdint>
#include <string>

// Carries one request text to the job server as an HTTP POST and returns the
// reply body byte for byte. A failure throws Failure naming host, port and
// cause (refused, timed out, HTTP status, broken answer).
class RequestClient {
public:
    explicit RequestClient(int timeoutSeconds);
    std::string SendRequest(const std::string& host, std::int32_t port, const std::string& request);

private:
    int timeoutSeconds_;
};
