#pragma once
#include "Variant.h"

#include <cstdint>
#include <string>

// The 22 arguments of AddCamera, by meaning; the others are fixed values.
struct AddCameraArgs {
    std::int16_t connectType = 0;      // 1
    std::string deviceLib;             // 3
    std::int16_t deviceKey = 0;        // 4
    std::int16_t domeType = 0;         // 5
    std::int16_t videoStandard = 0;    // 6
    std::string serverIP;              // 7
    std::int32_t serverPort = 0;       // 8
    std::string networkIP;             // 9
    std::int32_t networkPort = 0;      // 10
    std::int16_t channel = 0;          // 11
    std::int16_t* out = nullptr;       // 13, by reference
    std::string nodeKey;               // 20
    std::string account;               // 21
    std::string password;              // 22

    // The connect types the console passes (its list's index plus 1).
    static constexpr std::int16_t ConnectServer = 1;
    static constexpr std::int16_t ConnectCamera = 2;
    static constexpr std::int16_t ConnectProxy = 4;

    // In call order, as the automation call carries them.
    VariantList pack() const;
    // From a call already checked for the argument types.
    static AddCameraArgs unpack(const VariantList& args);

    // "di_DLinkCam3 192.168.1.64:80 ch1 A3!B1!C1!D1": never the account or password.
    std::string cameraName() const;
};
