#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}
class OnvifEndpoint;

// The HTTP server of one camera's ONVIF services, on a thread of its own.
class OnvifHttpServer {
public:
    // Requests larger than this are refused before they are read (HTTP 413).
    static constexpr std::size_t MaximumRequestBytes = 64 * 1024;

    OnvifHttpServer(OnvifEndpoint& endpoint, int delayMs);
    ~OnvifHttpServer();
    OnvifHttpServer(const OnvifHttpServer&) = delete;
    OnvifHttpServer& operator=(const OnvifHttpServer&) = delete;

    // Binds to `address`:`port` (0: a free port) and returns the port;
    // throws std::runtime_error when it cannot.
    int bind(const std::string& address, int port);
    // Serves on a thread until stop(); returns once it accepts connections.
    void start();
    void stop();

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> ended_ = false; // the serving thread's loop is over
};
