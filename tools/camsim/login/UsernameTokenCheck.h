#pragma once
#include "CamsimClock.h"

#include <pugixml.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

// Checks the WS-Security UsernameToken of a request against the camera's
// account. PasswordDigest is Base64(SHA-1(nonce + created + password)) and
// needs a nonce and a created time; PasswordText is the password itself.
// A created time further than `window` from the camera's clock, or a nonce
// seen before within the window, is refused (a replayed request). Times are
// those of camsim's clock.
class UsernameTokenCheck {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::seconds DefaultWindow{300};

    UsernameTokenCheck(std::string account, std::string password, std::chrono::seconds window = DefaultWindow,
                       CamsimClock clock = CamsimClock());

    // Throws SoapFault (ter:NotAuthorized) unless the SOAP header carries a
    // valid token of the account.
    void check(const pugi::xml_node& header);

private:
    bool nonceIsFresh(const std::string& nonce, Clock::time_point now);

    const std::string account_;
    const std::string password_;
    const std::chrono::seconds window_;
    const CamsimClock clock_;
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> seenNonces_; // nonce -> when it stops mattering
};

// Base64(SHA-1(nonce + created + password)), nonce as raw bytes.
std::string passwordDigest(const std::string& nonce, const std::string& created, const std::string& password);
