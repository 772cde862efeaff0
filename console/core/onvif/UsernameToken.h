#pragma once
#include <chrono>
#include <string>

namespace onvif {

// The WS-Security UsernameToken of one request: a fresh nonce, the time the
// request was made on the camera's clock, and the password digest.
struct UsernameToken {
    std::string nonce;   // Base64 of 16 random bytes
    std::string created; // UTC, "2026-03-01T12:00:00Z"
    std::string digest;  // Base64(SHA-1(nonce bytes + created + password))
};

// A token for a request made at `cameraNow`, with a nonce never used before.
UsernameToken makeUsernameToken(const std::string& password, std::chrono::system_clock::time_point cameraNow);

// Base64(SHA-1(nonce + created + password)), the nonce as raw bytes.
std::string passwordDigest(const std::string& nonceBytes, const std::string& created, const std::string& password);

} // namespace onvif
