#pragma once
#include "MessageBoxes.h"

#include <cstdint>
#include <string>

// The product's alarm listener on this machine.
inline constexpr char kListenerAddress[] = "127.0.0.1";
inline constexpr std::uint16_t kListenerPort = 8001;

// Sends one motion-detection alarm line per call over a new connection and
// tells the tester the outcome in a box. The connection stays open until the
// box is dismissed; nothing is read back and nothing is retried.
class AlarmSender {
public:
    explicit AlarmSender(MessageBoxes& boxes, std::uint16_t port = kListenerPort);
    void send(const std::string& location) const;

private:
    MessageBoxes& boxes_;
    std::uint16_t port_;
};
