#pragma once
#include "Variant.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// How a dispatch id is used: write a property, read one, or call a method.
enum class InvokeKind { Put, Get, Call };

using DispId = std::uint32_t;

// The switches as the player has them now, for the window to show what is
// so. No player here plays sound: "Audio" stays the tester's choice for the
// next start of play.
struct PlayerSwitches {
    bool playing = false;
    bool decoding = true;
    bool talking = false; // talk is on (asked and not released)
};

// The hosted player, reached only through dispatch ids. A failing call throws
// Failure with the player's description.
class PlayerControl {
public:
    // Code and text of the player's PlayerMessage event.
    using MessageSink = std::function<void(const std::string& code, const std::string& text)>;
    // The location of the device a node key names, for the alarm lines of a
    // camera's motion: the catalogue's, else the node key itself.
    using AlarmLocation = std::function<std::string(const std::string& nodeKey)>;

    virtual ~PlayerControl() = default;
    virtual Variant invoke(DispId id, InvokeKind kind, VariantList& args) = 0;
    virtual void setMessageSink(MessageSink sink) = 0;
    // Asked on the window's thread as a camera is added. A player that sends
    // no alarm lines has no use for it.
    virtual void setAlarmLocation(AlarmLocation /*location*/) {}
    // The player's switches as they stand; none from a player that cannot tell.
    virtual std::optional<PlayerSwitches> switches() const { return std::nullopt; }
};

// The dispatch ids the console uses.
namespace dispid {
inline constexpr DispId Playing = 3;
inline constexpr DispId Compression = 11;
inline constexpr DispId CurrentCamera = 20;
inline constexpr DispId AudioEnabled = 22;
inline constexpr DispId Property24 = 24;
inline constexpr DispId Brightness = 29;
inline constexpr DispId Contrast = 30;
inline constexpr DispId Saturation = 31;
inline constexpr DispId Hue = 32;
inline constexpr DispId Property33 = 33;
inline constexpr DispId Decoding = 37;
inline constexpr DispId AddCamera = 38;
inline constexpr DispId RemoveCameras = 41;
inline constexpr DispId Pan = 43;
inline constexpr DispId Tilt = 44;
inline constexpr DispId Zoom = 45;
inline constexpr DispId Cruise = 46;
inline constexpr DispId StopMotion = 52;
inline constexpr DispId Home = 53;
inline constexpr DispId SetSpeed = 56;
inline constexpr DispId Patrol = 59;
inline constexpr DispId Talk = 60;
inline constexpr DispId RefreshLocale = 61;
// Served by the host's site of the control (the window), never by a player.
inline constexpr DispId Height = 0x80010006u;
} // namespace dispid
