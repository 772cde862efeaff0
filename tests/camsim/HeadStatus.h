#pragma once
#include "PtzMotion.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// The head of a camsim camera as its PTZ service tells it (GetStatus).
struct HeadStatus {
    PtzPosition position;
    bool moving = false; // pan, tilt or zoom under way
};

HeadStatus headStatus(int port, const std::string& profile = "main");

// Asks GetStatus until `wanted` holds of the head, for at most `limit`: the
// head then, or nothing when it never held.
std::optional<HeadStatus> waitForHead(int port, const std::function<bool(const HeadStatus&)>& wanted,
                                      std::chrono::milliseconds limit = std::chrono::seconds(20),
                                      const std::string& profile = "main");

// The head once it stands still; nothing when it never does within 20 s.
std::optional<HeadStatus> headAtRest(int port, const std::string& profile = "main");
