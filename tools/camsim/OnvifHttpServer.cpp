#include "OnvifHttpServer.h"

#include "OnvifEndpoint.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

OnvifHttpServer::OnvifHttpServer(OnvifEndpoint& endpoint, int delayMs) : server_(std::make_unique<httplib::Server>())
{
    server_->set_tcp_nodelay(true);
    server_->set_payload_max_length(MaximumRequestBytes);
    // A few threads a camera: several cameras share two processors.
    server_->new_task_queue = [] { return new httplib::ThreadPool(4); };
    server_->Post(R"(/onvif/[a-z_]+)", [&endpoint, delayMs](const httplib::Request& request,
                                                             httplib::Response& response) {
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const bool v6 = request.local_addr.find(':') != std::string::npos;
        const OnvifContext context{v6 ? "[" + request.local_addr + "]" : request.local_addr, request.local_port};
        OnvifAnswer answer = endpoint.answer(request.path, request.body, context);
        response.status = answer.status;
        if (!answer.body.empty())
            response.set_content(std::move(answer.body), "application/soap+xml; charset=utf-8");
    });
}

OnvifHttpServer::~OnvifHttpServer()
{
    stop();
}

int OnvifHttpServer::bind(const std::string& address, int port)
{
    const int bound = port == 0 ? server_->bind_to_any_port(address) : (server_->bind_to_port(address, port) ? port : -1);
    if (bound <= 0)
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    return bound;
}

void OnvifHttpServer::start()
{
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        ended_ = true;
    });
    // The HTTP library's stop() does nothing to a server that has not begun
    // its accept loop, which would then wait for ever: a camsim told to end
    // right after it listens would hang. Return once the loop runs.
    while (!server_->is_running() && !ended_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void OnvifHttpServer::stop()
{
    if (!thread_.joinable())
        return;
    server_->stop();
    thread_.join();
}
