#pragma once
#include "CamsimLog.h"
#include "GstOwners.h"

#include <gst/rtsp-server/rtsp-server.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct Camera;
class SharedStreams;

struct RtspSettings {
    std::string address;
    int port;                 // 0: a free port
    std::string account;
    std::string password;
    bool refuseCredentials;   // no login is accepted
    int cutAfterSeconds;      // 0: sessions are never cut
    int stallAfterSeconds;    // 0: frames never stop
    SharedStreams* shared = nullptr; // every camera's streams from it; none: each camera its own
    int sessionTimeoutSeconds = 60;  // a session not kept alive this long ends
};

// The RTSP server of all cameras: each camera's two profiles at paths of
// their own (Camera::streamPath), H.264 or H.265 (and a G.711 tone with
// audio) in RTP over UDP, TCP or RTSP tunnelled over HTTP on the same port,
// login by Basic or Digest. A profile's pipeline exists while someone
// watches it, and is shared by everyone who does; a client that asks for
// ONVIF's audio back channel gets a pipeline of its own with it, and what it
// sends is measured and logged. Runs on the default GLib main context, which
// the caller's main loop serves.
class RtspStreamServer {
public:
    // Throws std::runtime_error when the port cannot be bound.
    RtspStreamServer(std::deque<Camera>& cameras, const RtspSettings& settings, CamsimLog& log);
    ~RtspStreamServer();
    RtspStreamServer(const RtspStreamServer&) = delete;
    RtspStreamServer& operator=(const RtspStreamServer&) = delete;

    int port() const { return port_; }
    // Ends every session of a camera at once, as its reboot does.
    void closeSessions(int cameraIndex);
    // New sessions of a camera get the codec the run does not use, or its own again.
    void useOtherCodec(int cameraIndex, bool other);
    // Serves a connection accepted on another of the cameras' addresses;
    // takes the socket.
    void serveConnection(GSocket* accepted);

    // Stops taking connections and closes every client on its own thread,
    // waiting for them for at most `limit`; false when some did not close
    // by then (the caller then ends the process: cleaning up the thread
    // pool would wait on them for ever). The destructor stops too when this
    // was not called.
    bool stop(std::chrono::milliseconds limit);

    // Told by the thread pool, on the thread itself.
    static void threadEntered(GstRTSPThreadPool* pool, GstRTSPThread* thread, gpointer self);
    static void threadLeft(GstRTSPThreadPool* pool, GstRTSPThread* thread, gpointer self);

private:
    struct Mount;
    struct Client;

    static void configureMedia(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer mount);
    static void clientConnected(GstRTSPServer* server, GstRTSPClient* client, gpointer self);
    static void playRequested(GstRTSPClient* client, GstRTSPContext* context, gpointer record);
    static void teardownRequested(GstRTSPClient* client, GstRTSPContext* context, gpointer record);
    static void clientClosed(GstRTSPClient* client, gpointer record);
    static GstRTSPStatusCode describeRequested(GstRTSPClient* client, GstRTSPContext* context, gpointer record);
    const Mount* mountAt(const std::string& path) const;
    static gboolean cutSession(gpointer client);
    static void planCut(GstRTSPClient* client, GSource* source, GMainContext* context);
    static gboolean closeClients(gpointer server);
    // Ends the sessions whose timeout passed, their clients' lines saying so.
    static gboolean expireSessions(gpointer server);
    // Closes every client on the clients' thread and waits for them, at most `limit`.
    bool closeEveryClient(std::chrono::milliseconds limit);

    std::vector<std::unique_ptr<Mount>> mounts_;
    const int cutAfterSeconds_;
    const int stallAfterSeconds_;
    const int sessionTimeoutSeconds_;
    CamsimLog& log_;
    GObjectPtr<GstRTSPServer> server_;
    guint source_ = 0;
    int port_ = 0;
    std::atomic<bool> stopped_ = false;

    // Clients are served on one thread of the pool: its context, where a
    // client may be closed, and the clients still open.
    std::mutex mutex_;
    std::condition_variable clientClosed_;
    GMainContext* clientContext_ = nullptr;
    // The one thread every RTSP client runs on, kept for camsim's life.
    GstRTSPThread* clientThread_ = nullptr;
    GSource* expiry_ = nullptr; // on the clients' thread, every second
    int openClients_ = 0;
};
