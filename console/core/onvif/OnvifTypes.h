#pragma once
#include <chrono>
#include <cstddef>
#include <string>

// A camera as the tester typed it or the catalogue lists it.
struct OnvifCamera {
    std::string host;
    int port = 80;
    std::string account;
    std::string password;
};

// The addresses of the camera's services, as the camera reported them.
struct OnvifServices {
    std::string device, media, ptz; // ptz empty when the camera has none
};

struct OnvifProfile {
    std::string token, name;
    int width = 0, height = 0;     // of its video encoder; 0 when it has none
    std::string encoderToken;
    bool hasPtz = false;
    std::string ptzNodeToken;      // the PTZ node its configuration steers
};

struct OnvifEncoderConfiguration {
    std::string token;
    double quality = 0;
    std::string name, encoding;
    int width = 0, height = 0;
    // The configuration element as the camera wrote it, with the namespaces
    // it uses: a change sends it back whole, so nothing the client does not
    // know of is lost.
    std::string xml;
};

// One request and its answer, for a trace. Never carries a password, a nonce
// or a digest.
struct OnvifExchange {
    std::string operation;
    std::string host;
    int port = 0;
    std::size_t requestBytes = 0, answerBytes = 0;
    std::chrono::milliseconds duration{0};
    std::string outcome; // "ok" or the failure text
    std::string request, answer; // as sent and received, secrets written as ***
};
