#pragma once
#include "AddCameraArgs.h"
#include "PlayerControl.h"

#include <cstdint>
#include <string>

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
    // Read past the dispatch ids: the player's switches, when it can tell.
    std::optional<PlayerSwitches> switches() const { return control_.switches(); }

private:
    Variant put(DispId id, Variant value);
    Variant call(DispId id, VariantList args = {});

    PlayerControl& control_;
};
