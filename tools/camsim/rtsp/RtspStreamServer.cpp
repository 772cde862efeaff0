#include "RtspStreamServer.h"

#include "BackChannelReceiver.h"
#include "Camera.h"
#include "FrameSource.h"
#include "SharedStreams.h"
#include "TruthFile.h"

#include <gst/rtsp-server/rtsp-onvif-media-factory.h>
#include <gst/rtsp-server/rtsp-onvif-media.h>
#include <gst/rtsp-server/rtsp-onvif-server.h>

#include <atomic>
#include <utility>
#include <chrono>
#include <stdexcept>
#include <string_view>

// One profile of one camera, as its media factory sees it.
struct RtspStreamServer::Mount {
    Camera& camera;
    std::size_t profile;
    CamsimLog& log;
    int stallAfterSeconds;
    std::atomic<VideoCodec> codec; // of the medias made from now on
    GstRTSPMediaFactory* factory;
    SharedStreams* shared; // none: the camera's own picture and encoder
};

// What camsim remembers of a connected client, for the log and the cut.
struct RtspStreamServer::Client {
    RtspStreamServer& server;
    std::string address;
    std::string path; // of the first PLAY
    std::chrono::steady_clock::time_point started;
    std::string end = "closed"; // teardown, closed, cut, expired
    std::string session{};      // its id, once SETUP made one
    int timeout = 0;            // the session's, in seconds
    bool closed = false;
    bool backChannel = false; // the session carries the client's sound (talk)
    bool described = false;   // a DESCRIBE came on this connection
    bool setupUndescribed = false; // a SETUP came before any DESCRIBE
    const Mount* mount = nullptr;    // of the first PLAY
    GMainContext* context = nullptr; // the client's own, once it plays
    ~Client()
    {
        if (context)
            g_main_context_unref(context);
    }
};

namespace {

constexpr const char* ViewerRole = "viewer";

// The pipeline of one profile: its video, and a tone when the run has audio.
// Its appsrc takes frames for its own encoder, or the shared stream's
// access units.
std::string launchDescription(const StreamSetup& setup, VideoCodec codec, const StreamProfile& profile, int kbps,
                              bool shared)
{
    // One access unit a buffer with start codes: the form the frame stamp goes into.
    const std::string encoded = codec == VideoCodec::H265 ? "video/x-h265" : "video/x-h264";
    std::string launch = "( appsrc name=source format=time ! "
        + (shared ? std::string() : encoderDescription(codec, profile, kbps) + " ! ") + encoded
        + ",stream-format=byte-stream,alignment=au ! " + payloaderDescription(codec);
    if (setup.audio)
        launch += " audiotestsrc is-live=true wave=sine freq=440 volume=0.3 samplesperbuffer=160 ! "
                  "audio/x-raw,format=S16LE,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay1 pt=0";
    return launch + " )";
}

constexpr const char* PoolOwner = "camsim-rtsp-server";

// The thread pool with its threads' comings and goings told to the server
// (GStreamer offers them as class methods only).
GType watchedPoolType()
{
    static const GType type = g_type_register_static_simple(
        GST_TYPE_RTSP_THREAD_POOL, "CamsimRtspThreadPool", sizeof(GstRTSPThreadPoolClass),
        [](gpointer klass, gpointer) {
            auto* pool = GST_RTSP_THREAD_POOL_CLASS(klass);
            pool->thread_enter = [](GstRTSPThreadPool* self, GstRTSPThread* thread) {
                RtspStreamServer::threadEntered(self, thread, g_object_get_data(G_OBJECT(self), PoolOwner));
            };
            pool->thread_leave = [](GstRTSPThreadPool* self, GstRTSPThread* thread) {
                RtspStreamServer::threadLeft(self, thread, g_object_get_data(G_OBJECT(self), PoolOwner));
            };
        },
        sizeof(GstRTSPThreadPool), nullptr, GTypeFlags(0));
    return type;
}

// A cut holds the client weakly: a client gone by then needs no cut.
struct PendingCut {
    GWeakRef client;
};

} // namespace

// Cuts `client` when `source` fires on `context`; takes the source.
void RtspStreamServer::planCut(GstRTSPClient* client, GSource* source, GMainContext* context)
{
    auto* cut = new PendingCut;
    g_weak_ref_init(&cut->client, client);
    g_source_set_callback(source, cutSession, cut, [](gpointer data) {
        auto* pending = static_cast<PendingCut*>(data);
        g_weak_ref_clear(&pending->client);
        delete pending;
    });
    g_source_attach(source, context);
    g_source_unref(source);
}

RtspStreamServer::RtspStreamServer(std::deque<Camera>& cameras, const RtspSettings& settings, CamsimLog& log)
    : cutAfterSeconds_(settings.cutAfterSeconds), stallAfterSeconds_(settings.stallAfterSeconds),
      sessionTimeoutSeconds_(settings.sessionTimeoutSeconds), log_(log),
      server_(gst_rtsp_onvif_server_new())
{
    gst_rtsp_server_set_address(server_.get(), settings.address.c_str());
    gst_rtsp_server_set_service(server_.get(), std::to_string(settings.port).c_str());
    // Room for a burst of clients connecting at once (GStreamer's default
    // of 5 drops the rest's first SYN, which then waits a second to retry).
    gst_rtsp_server_set_backlog(server_.get(), 128);

    GObjectPtr<GstRTSPAuth> auth(gst_rtsp_auth_new());
    gst_rtsp_auth_set_supported_methods(auth.get(),
                                        static_cast<GstRTSPAuthMethod>(GST_RTSP_AUTH_BASIC | GST_RTSP_AUTH_DIGEST));
    gst_rtsp_auth_set_realm(auth.get(), "camsim");
    if (!settings.refuseCredentials) {
        GstRTSPToken* token =
            gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, ViewerRole, nullptr);
        const GCharPtr basic(gst_rtsp_auth_make_basic(settings.account.c_str(), settings.password.c_str()));
        gst_rtsp_auth_add_basic(auth.get(), basic.get(), token);
        gst_rtsp_auth_add_digest(auth.get(), settings.account.c_str(), settings.password.c_str(), token);
        gst_rtsp_token_unref(token);
    }
    gst_rtsp_server_set_auth(server_.get(), auth.get());

    GObjectPtr<GstRTSPMountPoints> mountPoints(gst_rtsp_server_get_mount_points(server_.get()));
    for (Camera& camera : cameras) {
        for (std::size_t profile = 0; profile < camera.streams.profiles.size(); ++profile) {
            mounts_.push_back(std::unique_ptr<Mount>(
                new Mount{camera, profile, log, stallAfterSeconds_, camera.streams.codec, nullptr, settings.shared}));
            const StreamProfile& stream = camera.streams.profiles[profile];
            // ONVIF's factory: a client that asks for the audio back channel
            // gets a media of its own with it; everyone else shares one.
            GstRTSPMediaFactory* factory = gst_rtsp_onvif_media_factory_new();
            gst_rtsp_media_factory_set_media_gtype(factory, GST_TYPE_RTSP_ONVIF_MEDIA);
            mounts_.back()->factory = factory;
            gst_rtsp_media_factory_set_launch(
                factory, launchDescription(camera.streams, camera.streams.codec, stream,
                                           camera.encoders.bitrateKbps(profile), settings.shared != nullptr)
                             .c_str());
            gst_rtsp_onvif_media_factory_set_backchannel_launch(GST_RTSP_ONVIF_MEDIA_FACTORY(factory),
                                                                backChannelDescription().c_str());
            gst_rtsp_onvif_media_factory_set_backchannel_bandwidth(GST_RTSP_ONVIF_MEDIA_FACTORY(factory), 64000);
            gst_rtsp_media_factory_set_shared(factory, TRUE);
            // Unicast only: nothing is ever sent to a multicast group. RTSP
            // tunnelled over HTTP arrives on the same port and is served as TCP.
            gst_rtsp_media_factory_set_protocols(
                factory, static_cast<GstRTSPLowerTrans>(GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP));
            gst_rtsp_media_factory_add_role(factory, ViewerRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN,
                                            TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE,
                                            nullptr);
            g_signal_connect(factory, "media-configure", G_CALLBACK(configureMedia), mounts_.back().get());
            gst_rtsp_mount_points_add_factory(mountPoints.get(), camera.streamPath(stream).c_str(), factory);
        }
    }
    g_signal_connect(server_.get(), "client-connected", G_CALLBACK(clientConnected), this);
    // One thread serves every client (the pool's default, made sure of):
    // the newest client thread's context is then every open client's.
    GObjectPtr<GstRTSPThreadPool> pool(GST_RTSP_THREAD_POOL(g_object_new(watchedPoolType(), nullptr)));
    g_object_set_data(G_OBJECT(pool.get()), PoolOwner, this);
    gst_rtsp_thread_pool_set_max_threads(pool.get(), 1);
    gst_rtsp_server_set_thread_pool(server_.get(), pool.get());

    source_ = gst_rtsp_server_attach(server_.get(), nullptr);
    if (source_ == 0)
        throw std::runtime_error("cannot listen for RTSP on " + settings.address + ":" + std::to_string(settings.port));
    port_ = gst_rtsp_server_get_bound_port(server_.get());
}

RtspStreamServer::~RtspStreamServer()
{
    stop(std::chrono::seconds(1));
    // Let the main context finish what closing started, so each pipeline
    // is gone before GStreamer is.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    server_.reset();
    // The threads of this pool's class (when it has threads of its own
    // rather than GStreamer's class's), then GStreamer's.
    auto* watched = static_cast<GstRTSPThreadPoolClass*>(g_type_class_peek(watchedPoolType()));
    auto* base = static_cast<GstRTSPThreadPoolClass*>(g_type_class_peek(GST_TYPE_RTSP_THREAD_POOL));
    if (watched && watched->pool && (!base || watched->pool != base->pool))
        g_thread_pool_free(watched->pool, FALSE, TRUE);
    if (watched)
        watched->pool = nullptr;
    gst_rtsp_thread_pool_cleanup();
    if (clientContext_)
        g_main_context_unref(clientContext_);
}

void RtspStreamServer::serveConnection(GSocket* accepted)
{
    GSocketAddress* remote = stopped_ ? nullptr : g_socket_get_remote_address(accepted, nullptr);
    if (!remote) {
        g_socket_close(accepted, nullptr);
        g_object_unref(accepted);
        return;
    }
    const GCharPtr ip(g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote))));
    const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(remote));
    g_object_unref(remote);
    gst_rtsp_server_transfer_connection(server_.get(), accepted, ip.get(), port, nullptr);
}

bool RtspStreamServer::stop(std::chrono::milliseconds limit)
{
    if (stopped_)
        return true;
    stopped_ = true;
    g_source_remove(source_);
    const bool closed = closeEveryClient(limit);
    // The clients' thread, held since it started, may end now.
    GstRTSPThread* held = nullptr;
    {
        const std::lock_guard lock(mutex_);
        held = std::exchange(clientThread_, nullptr);
        if (expiry_) {
            g_source_destroy(expiry_);
            g_source_unref(std::exchange(expiry_, nullptr));
        }
    }
    if (held)
        gst_rtsp_thread_stop(held);
    return closed;
}

bool RtspStreamServer::closeEveryClient(std::chrono::milliseconds limit)
{
    {
        // Closed from the clients' own thread: closed from here, a client's
        // connection would lose its input stream under the read in progress
        // there, which then fails for ever.
        const std::lock_guard lock(mutex_);
        if (openClients_ == 0 || !clientContext_)
            return true;
        GSource* close = g_idle_source_new();
        // Ahead of the clients' own requests, which may never pause.
        g_source_set_priority(close, G_PRIORITY_HIGH);
        // The server itself rides along: the source may run after this
        // object has let it go.
        g_source_set_callback(close, closeClients, g_object_ref(server_.get()), g_object_unref);
        g_source_attach(close, clientContext_);
        g_source_unref(close);
    }
    // The main context goes on meanwhile: a closing media may need it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::unique_lock lock(mutex_);
        if (clientClosed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return openClients_ == 0; }))
            return true;
    }
    return false;
}

gboolean RtspStreamServer::closeClients(gpointer server)
{
    GList* clients = gst_rtsp_server_client_filter(
        GST_RTSP_SERVER(server), [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REF; }, nullptr);
    for (GList* item = clients; item; item = item->next) {
        auto* record = static_cast<Client*>(g_object_get_data(G_OBJECT(item->data), "camsim-client"));
        if (record && !record->closed)
            gst_rtsp_client_close(GST_RTSP_CLIENT(item->data));
    }
    g_list_free_full(clients, g_object_unref);
    return G_SOURCE_REMOVE;
}

void RtspStreamServer::threadEntered(GstRTSPThreadPool*, GstRTSPThread* thread, gpointer data)
{
    if (!data || thread->type != GST_RTSP_THREAD_TYPE_CLIENT)
        return;
    auto& self = *static_cast<RtspStreamServer*>(data);
    const std::lock_guard lock(self.mutex_);
    if (self.clientContext_)
        g_main_context_unref(self.clientContext_);
    self.clientContext_ = g_main_context_ref(thread->context);
    // Held until camsim stops: a thread let go when its last client leaves
    // would finalize that client (and unprepare its shared media) while the
    // next client, on a new thread, is handed the same media, which then
    // fails to prepare (503). One thread keeps every client in turn.
    if (!self.clientThread_ && !self.stopped_ && gst_rtsp_thread_reuse(thread)) {
        self.clientThread_ = gst_rtsp_thread_ref(thread);
        // Sessions expire on the thread their clients run on, as a close
        // from elsewhere would leave a client's watch on a closed connection.
        self.expiry_ = g_timeout_source_new_seconds(1);
        g_source_set_callback(self.expiry_, expireSessions, &self, nullptr);
        g_source_attach(self.expiry_, thread->context);
    }
}

gboolean RtspStreamServer::expireSessions(gpointer data)
{
    auto& self = *static_cast<RtspStreamServer*>(data);
    GObjectPtr<GstRTSPSessionPool> pool(gst_rtsp_server_get_session_pool(self.server_.get()));
    gint64 now = g_get_monotonic_time();
    GList* expired = gst_rtsp_session_pool_filter(
        pool.get(),
        [](GstRTSPSessionPool*, GstRTSPSession* session, gpointer at) {
            return gst_rtsp_session_is_expired_usec(session, *static_cast<gint64*>(at)) ? GST_RTSP_FILTER_REF
                                                                                        : GST_RTSP_FILTER_KEEP;
        },
        &now);
    if (expired) {
        GList* clients = gst_rtsp_server_client_filter(
            self.server_.get(), [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REF; }, nullptr);
        for (GList* item = clients; item; item = item->next) {
            auto* record = static_cast<Client*>(g_object_get_data(G_OBJECT(item->data), "camsim-client"));
            for (GList* session = expired; record && session; session = session->next)
                if (record->session == gst_rtsp_session_get_sessionid(GST_RTSP_SESSION(session->data)))
                    record->end = "expired";
        }
        g_list_free_full(clients, g_object_unref);
        g_list_free_full(expired, g_object_unref);
        gst_rtsp_session_pool_cleanup(pool.get());
    }
    return G_SOURCE_CONTINUE;
}

void RtspStreamServer::threadLeft(GstRTSPThreadPool*, GstRTSPThread* thread, gpointer data)
{
    if (!data)
        return;
    auto& self = *static_cast<RtspStreamServer*>(data);
    const std::lock_guard lock(self.mutex_);
    if (thread->type == GST_RTSP_THREAD_TYPE_CLIENT && self.clientContext_ == thread->context) {
        g_main_context_unref(self.clientContext_);
        self.clientContext_ = nullptr;
    }
}

void RtspStreamServer::configureMedia(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data)
{
    const Mount& mount = *static_cast<Mount*>(data);
    const StreamProfile& profile = mount.camera.streams.profiles[mount.profile];
    GObjectPtr<GstElement> pipeline(gst_rtsp_media_get_element(media));
    GObjectPtr<GstElement> source(gst_bin_get_by_name_recurse_up(GST_BIN(pipeline.get()), "source"));
    if (mount.shared)
        mount.shared->feed(media, source.get(), mount.camera, mount.profile, mount.codec, mount.stallAfterSeconds);
    else
        FrameSource::attach(source.get(), mount.camera, mount.profile, mount.codec,
                            GObjectPtr<GstElement>(gst_bin_get_by_name_recurse_up(GST_BIN(pipeline.get()), "encoder")),
                            mount.stallAfterSeconds);

    // A media with a back channel is this client's own: what it sends is
    // told in the log when the media goes.
    if (GObjectPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "backchannel")); sink) {
        GstRTSPContext* context = gst_rtsp_context_get_current();
        GstRTSPConnection* connection = context && context->client ? gst_rtsp_client_get_connection(context->client) : nullptr;
        BackChannelReceiver::attach(media, GST_APP_SINK(sink.get()), mount.log, mount.camera.streamPath(profile),
                                    connection ? gst_rtsp_connection_get_ip(connection) : "");
    }
}

void RtspStreamServer::clientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer self)
{
    GstRTSPConnection* connection = gst_rtsp_client_get_connection(client);
    auto& server = *static_cast<RtspStreamServer*>(self);
    auto* record = new Client{server, connection ? gst_rtsp_connection_get_ip(connection) : "", "", {}};
    {
        const std::lock_guard lock(server.mutex_);
        ++server.openClients_;
    }
    g_object_set_data_full(G_OBJECT(client), "camsim-client", record,
                           [](gpointer data) { delete static_cast<Client*>(data); });
    g_signal_connect(client, "play-request", G_CALLBACK(playRequested), record);
    g_signal_connect(client, "teardown-request", G_CALLBACK(teardownRequested), record);
    g_signal_connect(client, "pre-describe-request", G_CALLBACK(describeRequested), record);
    g_signal_connect(client, "describe-request", G_CALLBACK(+[](GstRTSPClient*, GstRTSPContext*, gpointer data) {
                         static_cast<Client*>(data)->described = true;
                     }), record);
    g_signal_connect(client, "setup-request", G_CALLBACK(+[](GstRTSPClient*, GstRTSPContext*, gpointer data) {
                         auto& record = *static_cast<Client*>(data);
                         record.setupUndescribed = record.setupUndescribed || !record.described;
                     }), record);
    g_signal_connect(client, "new-session", G_CALLBACK(+[](GstRTSPClient*, GstRTSPSession* session, gpointer data) {
                         auto& record = *static_cast<Client*>(data);
                         record.timeout = record.server.sessionTimeoutSeconds_;
                         gst_rtsp_session_set_timeout(session, static_cast<guint>(record.timeout));
                         // A second of grace beyond the timeout told, not GStreamer's five.
                         g_object_set(session, "extra-timeout", 1u, nullptr);
                         record.session = gst_rtsp_session_get_sessionid(session);
                     }), record);
    g_signal_connect(client, "closed", G_CALLBACK(clientClosed), record);
}

void RtspStreamServer::playRequested(GstRTSPClient* client, GstRTSPContext* context, gpointer data)
{
    Client& record = *static_cast<Client*>(data);
    if (!record.path.empty())
        return; // a PLAY after a pause: the same session goes on
    record.path = context->uri && context->uri->abspath ? context->uri->abspath : "";
    gchar* require = nullptr;
    record.backChannel = context->request
        && gst_rtsp_message_get_header(context->request, GST_RTSP_HDR_REQUIRE, &require, 0) == GST_RTSP_OK
        && std::string_view(require).find("onvif.org/ver20/backchannel") != std::string_view::npos;
    record.started = std::chrono::steady_clock::now();
    record.context = g_main_context_ref_thread_default();
    if ((record.mount = record.server.mountAt(record.path)) != nullptr) {
        CameraFaults& faults = record.mount->camera.faults;
        if (faults.truth)
            faults.truth->session(record.mount->camera.index, record.mount->camera.streams.profiles[record.mount->profile].token,
                                  "start", record.address, faults.lastSent[record.mount->profile] + 1, faults.boot());
    }
    if (record.server.cutAfterSeconds_ > 0) {
        // The cut runs on the client's own context, the one this signal is
        // emitted on: closed from another thread, the client's watch goes on
        // polling a closed connection.
        planCut(client, g_timeout_source_new_seconds(static_cast<guint>(record.server.cutAfterSeconds_)),
                record.context);
    }
}

void RtspStreamServer::teardownRequested(GstRTSPClient*, GstRTSPContext*, gpointer data)
{
    static_cast<Client*>(data)->end = "teardown";
}

void RtspStreamServer::clientClosed(GstRTSPClient*, gpointer data)
{
    Client& record = *static_cast<Client*>(data);
    if (record.closed)
        return;
    record.closed = true;
    RtspStreamServer& server = record.server;
    if (!record.path.empty()) { // never played: no session to tell of
        if (record.mount && record.mount->camera.faults.truth) {
            CameraFaults& faults = record.mount->camera.faults;
            faults.truth->session(record.mount->camera.index,
                                  record.mount->camera.streams.profiles[record.mount->profile].token, "end",
                                  record.address, faults.lastSent[record.mount->profile], faults.boot());
        }
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - record.started;
        server.log_.write(CamsimLog::RtspSession{record.path, record.address, seconds.count(), record.end,
                                                 record.backChannel, !record.setupUndescribed, record.timeout});
    }
    const std::lock_guard lock(server.mutex_);
    --server.openClients_;
    server.clientClosed_.notify_all();
}

gboolean RtspStreamServer::cutSession(gpointer data)
{
    GstRTSPClient* client = static_cast<GstRTSPClient*>(g_weak_ref_get(&static_cast<PendingCut*>(data)->client));
    if (!client)
        return G_SOURCE_REMOVE;
    auto* record = static_cast<Client*>(g_object_get_data(G_OBJECT(client), "camsim-client"));
    if (record && !record->closed) {
        record->end = "cut";
        gst_rtsp_client_close(client);
    }
    g_object_unref(client);
    return G_SOURCE_REMOVE;
}

const RtspStreamServer::Mount* RtspStreamServer::mountAt(const std::string& path) const
{
    for (const auto& mount : mounts_)
        if (mount->camera.streamPath(mount->camera.streams.profiles[mount->profile]) == path)
            return mount.get();
    return nullptr;
}

GstRTSPStatusCode RtspStreamServer::describeRequested(GstRTSPClient*, GstRTSPContext* context, gpointer data)
{
    // A camera cut off or rebooting takes no new session; one whose
    // password changed refuses the account.
    const Client& record = *static_cast<Client*>(data);
    const Mount* mount = record.server.mountAt(context->uri && context->uri->abspath ? context->uri->abspath : "");
    if (mount && mount->camera.faults.unreachable())
        return GST_RTSP_STS_SERVICE_UNAVAILABLE;
    if (mount && mount->camera.faults.loginRefused())
        return GST_RTSP_STS_UNAUTHORIZED;
    return GST_RTSP_STS_OK;
}

void RtspStreamServer::closeSessions(int cameraIndex)
{
    GList* clients = gst_rtsp_server_client_filter(
        server_.get(), [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REF; }, nullptr);
    for (GList* item = clients; item; item = item->next) {
        auto* record = static_cast<Client*>(g_object_get_data(G_OBJECT(item->data), "camsim-client"));
        if (!record || record->closed || !record->mount || record->mount->camera.index != cameraIndex
            || !record->context)
            continue;
        // Closed on the client's own context, as the timed cut is.
        planCut(GST_RTSP_CLIENT(item->data), g_idle_source_new(), record->context);
    }
    g_list_free_full(clients, g_object_unref);
}

void RtspStreamServer::useOtherCodec(int cameraIndex, bool other)
{
    // A media is made for each new session of a profile nobody watches: it
    // takes the codec its factory has then.
    for (const auto& mount : mounts_) {
        if (mount->camera.index != cameraIndex)
            continue;
        const VideoCodec own = mount->camera.streams.codec;
        const VideoCodec codec = !other ? own : own == VideoCodec::H264 ? VideoCodec::H265 : VideoCodec::H264;
        const StreamProfile& stream = mount->camera.streams.profiles[mount->profile];
        GObjectPtr<GstRTSPMediaFactory> factory(GST_RTSP_MEDIA_FACTORY(g_object_ref(mount->factory)));
        mount->codec = codec;
        gst_rtsp_media_factory_set_launch(
            factory.get(),
            launchDescription(mount->camera.streams, codec, stream, mount->camera.encoders.bitrateKbps(mount->profile),
                              mount->shared != nullptr)
                .c_str());
    }
}
