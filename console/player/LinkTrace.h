#pragma once
#include "OnvifTypes.h"

#include <functional>
#include <string>

class Trace;

// What the player tells the trace of its link to a camera: every ONVIF
// exchange, and each change of the camera's stream, passwords masked. Tells
// nothing without a trace.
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

private:
    Trace* trace_;
};
