#include "AlarmListener.h"
#include "JobSimulator.h"
#include "JobsimOptions.h"
#include "JsonText.h"
#include "PresetStore.h"
#include "RequestLog.h"

#include <httplib.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <thread>

int main(int argc, char** argv)
{
    JobsimOptions options;
    try {
        options = parseJobsimOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "jobsim: " << error.what() << "\n\n" << jobsimUsage();
        return 2;
    }
    if (options.help) {
        std::cout << jobsimUsage();
        return 0;
    }

    try {
        PresetStore presets(options.dbFile);
        RequestLog log(options.logFile);
        JobSimulator simulator(options, presets, log);

        httplib::Server server;
        server.set_tcp_nodelay(true);
        server.Post("/", [&](const httplib::Request& request, httplib::Response& response) {
            if (options.delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(options.delayMs));
            response.set_content(simulator.answer(request.body), "text/xml; charset=utf-8");
        });

        // Loopback only: the stand-in is never reachable from elsewhere.
        const char* host = "127.0.0.1";
        const int port = options.port == 0 ? server.bind_to_any_port(host) : options.port;
        if (port < 0 || (options.port != 0 && !server.bind_to_port(host, port))) {
            std::cerr << "jobsim: cannot listen on " << host << ":" << options.port << "\n";
            return 1;
        }
        // A taken alarm port is reported; the jobs are served all the same.
        std::unique_ptr<AlarmListener> alarms;
        if (options.alarmPort) {
            try {
                alarms = std::make_unique<AlarmListener>(
                    *options.alarmPort, std::chrono::milliseconds(options.alarmTimeoutMs),
                    [&log](const AlarmLine& line) { log.writeLine(line.toJson()); },
                    [&log](const std::string& note) {
                        log.writeLine("{\"listener\":" + json::quoted(note) + "}");
                        std::cerr << "jobsim: " << note << std::endl;
                    });
                std::cout << "alarm listener on " << host << ":" << alarms->port() << std::endl;
            } catch (const std::exception& error) {
                std::cout << "jobsim: no alarm listener: " << error.what() << std::endl;
            }
        }
        std::cout << "jobsim listening on " << host << ":" << port << std::endl;
        return server.listen_after_bind() ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "jobsim: " << error.what() << "\n";
        return 1;
    }
}
