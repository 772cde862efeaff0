#pragma once
#include "PlayerControl.h"

#include <cstdint>
#include <string>

// The 22 arguments of AddCamera in call order, already converted.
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
};

// Named calls into the player: each only packs its arguments and invokes the
// fixed dispatch id with the fixed kind and types. CurrentCamera answers text;
// any other answer is a failure.
class PlayerBinding {
public:
    explicit PlayerBinding(PlayerControl& control) : control_(control) {}

    void setPlaying(bool on);
    void setCompression(std::int16_t level);
    std::string currentCamera();
    void setAudioEnabled(bool on);
    void setProperty24(bool on);
    void setBrightness(std::int16_t value);
    void setContrast(std::int16_t value);
    void setSaturation(std::int16_t value);
    void setHue(std::int16_t value);
    void setProperty33(bool on);
    void setDecoding(bool on);
    void addCamera(const AddCameraArgs& a);
    void removeCameras();
    void pan(std::int16_t step);
    void tilt(std::int16_t step);
    void zoom(std::int16_t step);
    void cruise(std::int16_t mode);
    void stopMotion();
    void home(std::int16_t position);
    void setSpeed(std::int16_t speed);
    void patrol(std::int16_t mode);
    void talk(bool on);
    void refreshLocale();

private:
    Variant put(DispId id, Variant value);
    Variant call(DispId id, VariantList args = {});

    PlayerControl& control_;
};
