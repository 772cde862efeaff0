#pragma once
#include "OnvifTypes.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class Trace;

// What the player tells the trace of its link to a camera: every ONVIF
// exchange, each change of the camera's stream and of its back channel, and
// the camera's events with what the player made of them, passwords masked.
// Tells nothing without a trace.
class LinkTrace {
public:
    explicit LinkTrace(Trace* trace) : trace_(trace) {}

    // For the camera's ONVIF client; runs on the client's thread. Empty
    // without a trace.
    std::function<void(const OnvifExchange&)> exchangeObserver() const;
    // "stream opened", "stream live", "stream lost", with the camera's name
    // and stream address.
    void streamChanged(const std::string& what, const std::string& outcome, const std::string& camera,
                       const std::string& address) const;
    // An event entry: "events subscribed", a message's topic, "alarm line
    // sent", with the camera's name and any further fields.
    void event(const std::string& what, const std::string& outcome, const std::string& camera,
               std::vector<std::pair<std::string, std::string>> fields = {}, const std::string& detail = {}) const;

private:
    Trace* trace_;
};
