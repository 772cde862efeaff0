#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// What camsim announced for one camera.
struct CameraAddresses {
    std::string name;
    int onvifPort = 0;
    std::string deviceUrl;
    std::string mainUri;
    std::string subUri;
};

// camsim started as a child process on free loopback ports (later options
// may name others), its WS-Discovery off unless the options name a
// discovery port (tests probe on a port of their own, never 3702); stopped
// when the object goes.
class CamsimProcess {
public:
    explicit CamsimProcess(int cameras = 1, const std::vector<std::string>& options = {});
    ~CamsimProcess();
    CamsimProcess(const CamsimProcess&) = delete;
    CamsimProcess& operator=(const CamsimProcess&) = delete;

    // Camera k, from 0.
    const CameraAddresses& camera(int k) const { return cameras_.at(static_cast<std::size_t>(k)); }
    int onvifPort(int k = 0) const { return camera(k).onvifPort; }
    pid_t pid() const { return pid_; }
    // The UDP port camsim answers Probes on; 0 with discovery off.
    int discoveryPort() const { return discoveryPort_; }
    // Ends camsim as an operator would (SIGTERM) and returns its exit status.
    int stop();

    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // Runs camsim with `args` to its end.
    static Run run(const std::vector<std::string>& args);

private:
    pid_t pid_ = -1;
    std::vector<CameraAddresses> cameras_;
    int discoveryPort_ = 0;
};

