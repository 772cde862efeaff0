#pragma once
#include "WatchedChild.h"

#include <memory>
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
// when the object goes. Watched as WatchedChild says: a critical it prints or
// a stop it does not finish in time fails the test.
class CamsimProcess {
public:
    explicit CamsimProcess(int cameras = 1, const std::vector<std::string>& options = {});
    ~CamsimProcess();
    CamsimProcess(const CamsimProcess&) = delete;
    CamsimProcess& operator=(const CamsimProcess&) = delete;

    // Camera k, from 0.
    const CameraAddresses& camera(int k) const { return cameras_.at(static_cast<std::size_t>(k)); }
    int onvifPort(int k = 0) const { return camera(k).onvifPort; }
    pid_t pid() const { return child_->pid(); }
    // How many threads camsim has now.
    int threads() const { return child_->threads(); }
    // What camsim printed first: "camsim: N cameras, shared streams".
    const std::string& firstLine() const { return firstLine_; }
    // The UDP port camsim answers Probes on; 0 with discovery off.
    int discoveryPort() const { return discoveryPort_; }
    // Ends camsim as an operator would (SIGTERM) and returns its exit status.
    int stop() { return child_->stop(); }
    // What camsim printed on standard error so far.
    std::string errorText() const { return child_->errorText(); }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // Runs camsim with `args` to its end.
    static Run run(const std::vector<std::string>& args);

private:
    std::unique_ptr<WatchedChild> child_;
    std::vector<CameraAddresses> cameras_;
    int discoveryPort_ = 0;
    std::string firstLine_;
};

