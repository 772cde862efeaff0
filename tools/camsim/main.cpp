#include "Camera.h"
#include "CamsimLog.h"
#include "CamsimOptions.h"
#include "FrameRenderer.h"
#include "OnvifEndpoint.h"
#include "OnvifHttpServer.h"
#include "RtspStreamServer.h"
#include "Scene.h"

#include <glib-unix.h>
#include <gst/gst.h>

#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

// The setting file shipped beside the program holds the default password,
// so none is built into the code.
std::string defaultPasswordFile()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "camsim.password").string();
}

// Frames of camera 1's main view as its stream would carry them, counted
// from 0 and timed at the stream's rate.
int writeFrames(const CamsimOptions& options)
{
    const StreamProfile& main = StreamProfiles[0];
    const Camera camera(0);
    const Scene scene(camera.index);
    FrameRenderer renderer(scene, camera.name, main.width, main.height);
    std::ofstream out(options.writeFrames, std::ios::binary);
    const std::time_t start = std::time(nullptr);
    for (int frame = 0; frame < options.frames && out; ++frame) {
        const I420Image& image = renderer.render({}, start + frame / main.fps, static_cast<std::uint64_t>(frame));
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    if (!out.flush()) {
        std::cerr << "camsim: cannot write " << options.writeFrames << "\n";
        return 1;
    }
    return 0;
}

int serve(const CamsimOptions& options)
{
    const std::string password =
        readPasswordFile(options.passwordFile.empty() ? defaultPasswordFile() : options.passwordFile);
    CamsimLog log(options.logFile);
    std::deque<Camera> cameras;
    for (int k = 0; k < options.cameras; ++k)
        cameras.emplace_back(k);
    RtspStreamServer rtsp(cameras,
                          {options.listen, options.rtspPort, options.account, password, options.refuseCredentials,
                           options.cutRtspAfterSeconds, options.stallAfterSeconds},
                          log);
    const OnvifSettings onvif{options.account, password, options.refuseCredentials, options.malformedSoap};
    std::deque<OnvifEndpoint> endpoints;
    std::deque<OnvifHttpServer> servers;
    std::vector<int> ports;
    for (Camera& camera : cameras) {
        endpoints.emplace_back(camera, rtsp.port(), onvif, log);
        servers.emplace_back(endpoints.back(), options.delayMs);
        ports.push_back(servers.back().bind(options.listen, options.port == 0 ? 0 : options.port + camera.index));
    }
    for (OnvifHttpServer& server : servers)
        server.start();
    // Taken over before the addresses are told, so a stop that follows at
    // once still ends camsim cleanly.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const auto quit = [](gpointer mainLoop) {
        g_main_loop_quit(static_cast<GMainLoop*>(mainLoop));
        return gboolean(G_SOURCE_CONTINUE);
    };
    const guint interrupt = g_unix_signal_add(SIGINT, quit, loop);
    const guint terminate = g_unix_signal_add(SIGTERM, quit, loop);

    const std::string host = options.listen.find(':') == std::string::npos ? options.listen : "[" + options.listen + "]";
    for (const Camera& camera : cameras) {
        std::cout << "camera " << camera.index + 1 << " \"" << camera.name << "\" onvif http://" << host << ":"
                  << ports[static_cast<std::size_t>(camera.index)] << DeviceServicePath;
        for (const StreamProfile& profile : StreamProfiles)
            std::cout << " " << profile.token << " rtsp://" << host << ":" << rtsp.port()
                      << camera.streamPath(profile);
        std::cout << "\n";
    }
    std::cout.flush();

    g_main_loop_run(loop);
    g_source_remove(interrupt);
    g_source_remove(terminate);
    g_main_loop_unref(loop);
    for (OnvifHttpServer& server : servers)
        server.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CamsimOptions options;
    try {
        options = parseCamsimOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "camsim: " << error.what() << "\n\n" << camsimUsage();
        return 2;
    }
    if (options.help) {
        std::cout << camsimUsage();
        return 0;
    }
    gst_init(nullptr, nullptr);
    int status = 1;
    try {
        status = options.writeFrames.empty() ? serve(options) : writeFrames(options);
    } catch (const std::exception& error) {
        std::cerr << "camsim: " << error.what() << "\n";
    }
    // Everything of GStreamer is released by now; this frees what it keeps.
    gst_deinit();
    return status;
}
