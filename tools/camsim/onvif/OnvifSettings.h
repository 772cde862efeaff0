#pragma once
#include "CamsimClock.h"
#include "CamsimOptions.h"

#include <chrono>
#include <set>
#include <string>

// What every camera of one camsim shares, from its command line.
struct OnvifSettings {
    std::string account;
    std::string password;
    LoginRule login = LoginRule::Either;
    DigestOffer digestOffer = DigestOffer::Both;
    std::chrono::seconds nonceLifetime{300};
    ClockRule clockRule = ClockRule::Open;
    CamsimClock clock;
    SoapRule soap = SoapRule::Both;
    std::string reportHost; // empty: the address each request came to
    bool media2Only = false;
    std::string location = "bench";
    bool refuseCredentials = false;
    bool malformedSoap = false;
    std::set<std::string> unanswered; // operations taken and never answered
};

