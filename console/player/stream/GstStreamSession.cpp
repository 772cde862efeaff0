// The module "orvane_stream": live RTSP video decoded with GStreamer. The
// console loads it when the first camera is added, so neither GStreamer nor
// its plugin registry costs the console's start anything.
#include "StreamSession.h"

#include "Failure.h"
#include "GstEvidence.h"
#include "HttpTransport.h"
#include "RtspsrcTeardownRace.h"
#include "StreamAddress.h"
#include "TcpReach.h"
#include "Worker.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Owns one reference of a GStreamer object.
template <typename T>
struct Unref {
    void operator()(T* object) const { gst_object_unref(object); }
};
using Pipeline = std::unique_ptr<GstElement, Unref<GstElement>>;

// A decoded frame's mapping and its sample, released together when the
// last frame holding them goes: the window draws from the pipeline's own
// memory, never from a copy.
class MappedFrame {
public:
    MappedFrame(GstSample* sample, const GstVideoFrame& frame) : sample_(sample), frame_(frame) {}
    ~MappedFrame()
    {
        gst_video_frame_unmap(&frame_);
        gst_sample_unref(sample_);
    }
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;

    const std::uint8_t* pixels() const { return static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame_, 0)); }
    int stride() const { return GST_VIDEO_FRAME_PLANE_STRIDE(&frame_, 0); }

private:
    GstSample* sample_;
    GstVideoFrame frame_;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// The largest size within `place` with the display aspect of a picture of
// `stream` pixels of aspect parN:parD; the stream's own size without a place.
Size fitted(Size stream, int parN, int parD, Size place)
{
    if (place.width <= 0 || place.height <= 0 || stream.width <= 0 || stream.height <= 0)
        return stream;
    const double aspect = double(stream.width) * parN / (double(stream.height) * parD);
    if (place.width <= place.height * aspect)
        return {place.width, std::max(1, int(std::lround(place.width / aspect)))};
    return {std::max(1, int(std::lround(place.height * aspect))), place.height};
}

// The Debian package that brings decoders for the usual camera codecs.
constexpr const char* DecoderPackage = "gstreamer1.0-libav";
// How long a connection that the stream library could not open is tried
// again, to tell why it failed.
constexpr std::chrono::seconds ConnectProbeLimit{2};

std::string seconds(std::chrono::seconds value) { return std::to_string(value.count()) + " s"; }

// "H.265" for the RTP encoding name H265; other names as they are.
std::string codecName(const std::string& encoding)
{
    if (encoding == "H264" || encoding == "H265")
        return encoding.substr(0, 1) + "." + encoding.substr(1);
    return encoding;
}

// What the stream library's failure means for the tester, naming the RTSP
// server's host and port, which may differ from the camera's ONVIF ones.
class FailureWords {
public:
    FailureWords(const std::string& uri, std::chrono::seconds answerWithin)
        : address_(StreamAddress::parse(uri)), answerWithin_(answerWithin)
    {
    }

    std::string of(const GError& error, const std::string& debug, const std::string& encoding) const
    {
        return road() + cause(error, debug, encoding);
    }
    std::string ended() const { return road() + "the camera ended the stream"; }

    // The library says only that it could not connect: a connection of our
    // own (connectFailure) tells refused from unreachable.
    static bool couldNotConnect(const GError& error, const std::string& debug)
    {
        return error.domain == GST_RESOURCE_ERROR && error.code == GST_RESOURCE_ERROR_OPEN_READ_WRITE
            && debug.find("Timeout") == std::string::npos && debug.find("Failed to connect") != std::string::npos;
    }
    // Takes up to ConnectProbeLimit, unless `cancel` ends it.
    std::string connectFailure(HttpCancel& cancel) const
    {
        if (!address_)
            return road() + "cannot connect";
        const TcpReach reach =
            reachTcp(address_->host, address_->port, std::min(answerWithin_, ConnectProbeLimit), &cancel);
        switch (reach.outcome) {
        case TcpReach::Outcome::Connected: return road() + "cannot connect (it takes connections again)";
        case TcpReach::Outcome::TimedOut: return road() + timedOut();
        default: return road() + reach.why;
        }
    }

private:
    std::string road() const { return address_ ? "RTSP " + address_->hostAndPort() + ": " : std::string("RTSP: "); }

    // The path only: a query may carry what the tester should not see.
    std::string path() const { return address_ ? address_->rest.substr(0, address_->rest.find_first_of("?#")) : ""; }

    std::string timedOut() const { return "no answer within " + seconds(answerWithin_) + " (timed out)"; }

    std::string cause(const GError& error, const std::string& debug, const std::string& encoding) const
    {
        const bool timeout = debug.find("Timeout") != std::string::npos;
        if (error.domain == GST_RESOURCE_ERROR) {
            switch (error.code) {
            case GST_RESOURCE_ERROR_NOT_AUTHORIZED: return "not authorised (401: the camera refused the account)";
            case GST_RESOURCE_ERROR_NOT_FOUND: return "no such stream (404): " + path();
            case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
            case GST_RESOURCE_ERROR_READ:
            case GST_RESOURCE_ERROR_WRITE:
                if (timeout)
                    return timedOut();
                break;
            default: break;
            }
        }
        if ((error.domain == GST_CORE_ERROR && error.code == GST_CORE_ERROR_MISSING_PLUGIN)
            || (error.domain == GST_STREAM_ERROR && error.code == GST_STREAM_ERROR_CODEC_NOT_FOUND))
            return "no installed decoder takes its " + (encoding.empty() ? std::string() : codecName(encoding) + " ")
                + "video: install the package " + DecoderPackage;
        return error.message ? error.message : "the stream failed";
    }

    std::optional<StreamAddress> address_;
    std::chrono::seconds answerWithin_;
};

// rtspsrc ! decodebin ! videoscale ! (the place's size) ! videobalance !
// videoconvert ! BGRx ! appsink: scaled before it is converted (fewer
// pixels to convert), the newest picture only, dropped rather than queued
// when the window is slow. What reaches the decoder is held back at its
// input while the session does not pass pictures; let through again, only
// from the next key frame on.
class GstStreamSession : public StreamSession {
public:
    GstStreamSession(const std::string& uri, const std::string& account, const std::string& password,
                     std::chrono::seconds answerWithin, Listener listener)
        : listener_(std::move(listener)), words_(uri, answerWithin), pipeline_(gst_pipeline_new("camera"))
    {
        GstElement* source = add("rtspsrc");
        GstElement* decoder = add("decodebin");
        GstElement* scale = add("videoscale");
        place_ = add("capsfilter");
        balance_ = add("videobalance");
        GstElement* convert = add("videoconvert");
        GstElement* format = add("capsfilter");
        GstElement* sink = add("appsink");
        // TCP: one connection for everything, which firewalls and NAT let through.
        g_object_set(source, "location", uri.c_str(), "latency", 0u, "protocols", 4 /* TCP */, "tcp-timeout",
                     static_cast<guint64>(std::chrono::microseconds(answerWithin).count()), nullptr);
        if (!account.empty())
            g_object_set(source, "user-id", account.c_str(), "user-pw", password.c_str(), nullptr);
        GstCaps* bgrx = gst_caps_from_string("video/x-raw,format=BGRx");
        g_object_set(format, "caps", bgrx, nullptr);
        gst_caps_unref(bgrx);
        g_object_set(sink, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, nullptr);

        // Linked without asking each pair for its caps, which costs the start
        // several milliseconds: these fit, and negotiate when data flows.
        GstElement* const chain[] = {scale, place_, balance_, convert, format, sink};
        for (std::size_t i = 1; i < std::size(chain); ++i)
            gst_element_link_pads_full(chain[i - 1], "src", chain[i], "sink", GST_PAD_LINK_CHECK_NOTHING);
        decoder_ = decoder;
        g_signal_connect(source, "pad-added", G_CALLBACK(&GstStreamSession::sourcePadAdded), this);
        g_signal_connect(decoder, "pad-added", G_CALLBACK(&GstStreamSession::decodedPadAdded), scale);
        g_signal_connect(decoder, "deep-element-added", G_CALLBACK(&GstStreamSession::elementAdded), this);
        GstPad* scaleInput = gst_element_get_static_pad(scale, "sink");
        gst_pad_add_probe(scaleInput, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &GstStreamSession::decodedCaps, this,
                          nullptr);
        gst_pad_add_probe(scaleInput, GST_PAD_PROBE_TYPE_BUFFER, &GstStreamSession::decodedPicture, this, nullptr);
        gst_object_unref(scaleInput);

        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &GstStreamSession::newSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        GstBus* bus = gst_element_get_bus(pipeline_.get());
        gst_bus_set_sync_handler(bus, &GstStreamSession::busMessage, this, nullptr);
        gst_object_unref(bus);

        if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            reportLost("the stream could not be started");
    }

    // The pipeline's threads have ended when this returns, and the probe of
    // a failed connection with them (or let go): no listener runs after.
    ~GstStreamSession() override
    {
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline_.get());
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        prober_.reset();
    }

    void setPassing(bool passing) override
    {
        if (passing)
            awaitingKey_.store(true);
        passing_.store(passing);
    }

    void setBalance(const Balance& b) override
    {
        g_object_set(balance_, "brightness", b.brightness, "contrast", b.contrast, "saturation", b.saturation, "hue",
                     b.hue, nullptr);
    }

    void setPlace(int width, int height) override
    {
        const std::lock_guard lock(sizes_);
        placeSize_ = {width, height};
        applyPlace();
    }

    VideoFrame fullPicture() override { return evidence_.fullPicture(); }
    void keepCoded(std::chrono::seconds span) override { evidence_.keepCoded(span); }
    void startClip(const std::string& file) override { evidence_.startClip(file); }
    void stopClip() override { evidence_.stopClip(); }
    bool recording() const override { return evidence_.recording(); }

private:
    // Made and put in the pipeline at once, so the pipeline owns it even
    // when a later element is missing.
    GstElement* add(const char* factory)
    {
        GstElement* element = gst_element_factory_make(factory, nullptr);
        if (!element)
            throw Failure(std::string("GStreamer has no element ") + factory + ": is its plugin package installed?");
        gst_bin_add(GST_BIN(pipeline_.get()), element);
        return element;
    }

    // Only the video of the camera's stream goes on; its encoding names the
    // codec should no decoder take it.
    static void sourcePadAdded(GstElement*, GstPad* pad, gpointer self)
    {
        auto* session = static_cast<GstStreamSession*>(self);
        GstCaps* caps = gst_pad_get_current_caps(pad);
        const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        const gchar* media = structure ? gst_structure_get_string(structure, "media") : nullptr;
        GstPad* sink = gst_element_get_static_pad(session->decoder_, "sink");
        if (media && g_str_equal(media, "video") && !gst_pad_is_linked(sink)) {
            if (const gchar* encoding = gst_structure_get_string(structure, "encoding-name")) {
                const std::lock_guard lock(session->encodingGuard_);
                session->encoding_ = encoding;
            }
            gst_pad_link(pad, sink);
        }
        gst_object_unref(sink);
        if (caps)
            gst_caps_unref(caps);
    }

    static void decodedPadAdded(GstElement*, GstPad* pad, gpointer scale)
    {
        GstPad* sink = gst_element_get_static_pad(static_cast<GstElement*>(scale), "sink");
        if (!gst_pad_is_linked(sink))
            gst_pad_link(pad, sink);
        gst_object_unref(sink);
    }

    // The decoder's input is where pictures are held back: parsed there, each
    // buffer is one whole coded picture that tells whether it is a key frame.
    static void elementAdded(GstBin*, GstBin*, GstElement* element, gpointer self)
    {
        GstElementFactory* factory = gst_element_get_factory(element);
        const gchar* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
        if (!klass || !std::strstr(klass, "Decoder") || !std::strstr(klass, "Video"))
            return;
        GstPad* input = gst_element_get_static_pad(element, "sink");
        if (!input)
            return;
        gst_pad_add_probe(input, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          &GstStreamSession::codedPicture, self, nullptr);
        gst_object_unref(input);
    }

    static GstPadProbeReturn codedPicture(GstPad* pad, GstPadProbeInfo* info, gpointer self)
    {
        auto* session = static_cast<GstStreamSession*>(self);
        std::call_once(session->connectedOnce_, [session] {
            if (session->listener_.connected)
                session->listener_.connected();
        });
        // Kept for clips whether or not it is decoded.
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
            GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
            for (guint i = 0; i < gst_buffer_list_length(list); ++i)
                session->evidence_.coded(pad, gst_buffer_list_get(list, i));
        } else {
            session->evidence_.coded(pad, GST_PAD_PROBE_INFO_BUFFER(info));
        }
        if (!session->passing_.load())
            return GST_PAD_PROBE_DROP;
        if (session->awaitingKey_.load()) {
            GstBuffer* buffer = (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
                ? gst_buffer_list_get(GST_PAD_PROBE_INFO_BUFFER_LIST(info), 0)
                : GST_PAD_PROBE_INFO_BUFFER(info);
            if (!buffer || GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT))
                return GST_PAD_PROBE_DROP;
            session->awaitingKey_.store(false);
        }
        return GST_PAD_PROBE_OK;
    }

    // The decoded size, before scaling: the place's caps follow it.
    static GstPadProbeReturn decodedCaps(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        GstVideoInfo video;
        if (!gst_video_info_from_caps(&video, caps))
            return GST_PAD_PROBE_OK;
        auto* session = static_cast<GstStreamSession*>(self);
        const std::lock_guard lock(session->sizes_);
        session->streamSize_ = {GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video)};
        session->parN_ = std::max(1, GST_VIDEO_INFO_PAR_N(&video));
        session->parD_ = std::max(1, GST_VIDEO_INFO_PAR_D(&video));
        session->streamWidth_.store(session->streamSize_.width);
        session->streamHeight_.store(session->streamSize_.height);
        session->applyPlace();
        session->evidence_.decodedFormat(video);
        return GST_PAD_PROBE_OK;
    }

    // The newest decoded picture, kept by reference for a full-size snapshot.
    static GstPadProbeReturn decodedPicture(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        static_cast<GstStreamSession*>(self)->evidence_.decoded(GST_PAD_PROBE_INFO_BUFFER(info));
        return GST_PAD_PROBE_OK;
    }

    // Under sizes_. A change makes the scaler negotiate again before its next frame.
    void applyPlace()
    {
        const Size size = fitted(streamSize_, parN_, parD_, placeSize_);
        if (size == applied_)
            return;
        applied_ = size;
        GstCaps* caps = size.width > 0 ? gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, size.width, "height",
                                                             G_TYPE_INT, size.height, "pixel-aspect-ratio",
                                                             GST_TYPE_FRACTION, 1, 1, nullptr)
                                       : gst_caps_new_empty_simple("video/x-raw");
        g_object_set(place_, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }

    static GstFlowReturn newSample(GstAppSink* sink, gpointer self)
    {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        GstVideoInfo video;
        GstVideoFrame mapped;
        if (!gst_video_info_from_caps(&video, gst_sample_get_caps(sample))
            || !gst_video_frame_map(&mapped, &video, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        auto* session = static_cast<GstStreamSession*>(self);
        auto frame = std::make_shared<const MappedFrame>(sample, mapped);
        session->listener_.frame(VideoFrame{GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video), frame->stride(),
                                            frame->pixels(), frame, session->streamWidth_.load(),
                                            session->streamHeight_.load()});
        return GST_FLOW_OK;
    }

    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer self)
    {
        auto* session = static_cast<GstStreamSession*>(self);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            std::string encoding;
            {
                const std::lock_guard lock(session->encodingGuard_);
                encoding = session->encoding_;
            }
            const GError unknown{GST_CORE_ERROR, GST_CORE_ERROR_FAILED, nullptr};
            const GError& failed = error ? *error : unknown;
            if (FailureWords::couldNotConnect(failed, debug ? debug : ""))
                session->probeThenLose();
            else
                session->reportLost(session->words_.of(failed, debug ? debug : "", encoding));
            if (error)
                g_error_free(error);
            g_free(debug);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            session->reportLost(session->words_.ended());
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    // Once per session: the player opens a new one to come back.
    void reportLost(const std::string& why)
    {
        if (!lostClaimed_.exchange(true))
            listener_.lost(why);
    }

    // The probe of a failed connection runs on a worker of its own, never on
    // the pipeline's thread, which closing the session waits for.
    void probeThenLose()
    {
        if (lostClaimed_.exchange(true))
            return;
        auto cancel = std::make_shared<HttpCancel>();
        prober_ = std::make_unique<Worker>(Worker::ToWindow(), [cancel] { cancel->cancel(); });
        prober_->post([words = words_, lost = listener_.lost, cancel](Worker::Turn& turn) {
            const std::string why = words.connectFailure(*cancel);
            turn.pass([&] {
                if (!turn.stopping())
                    lost(why);
            });
        });
    }

    Listener listener_;
    const FailureWords words_;
    // Before the pipeline: its threads end before this goes.
    SessionEvidence evidence_;
    Pipeline pipeline_;
    GstElement* decoder_ = nullptr;
    GstElement* place_ = nullptr;
    GstElement* balance_ = nullptr;
    std::atomic<bool> passing_{false};
    std::atomic<bool> awaitingKey_{true};
    std::once_flag connectedOnce_;
    std::atomic<bool> lostClaimed_{false};
    std::unique_ptr<Worker> prober_; // made for a failed connection
    std::mutex encodingGuard_;
    std::string encoding_; // of the video's RTP caps: "H264", "H265"

    std::mutex sizes_;
    Size streamSize_;
    int parN_ = 1;
    int parD_ = 1;
    Size placeSize_;
    Size applied_;
    std::atomic<int> streamWidth_{0};
    std::atomic<int> streamHeight_{0};
};

class GstStreamSessions : public StreamSessions {
public:
    GstStreamSessions()
    {
        gst_init(nullptr, nullptr);
        dropRtspsrcTeardownSeqnumCritical();
        // Every session has ended by then: the window owns them.
        std::atexit([] { gst_deinit(); });
    }

    std::unique_ptr<StreamSession> open(const std::string& uri, const std::string& account,
                                        const std::string& password, std::chrono::seconds answerWithin,
                                        StreamSession::Listener listener) override
    {
        return std::make_unique<GstStreamSession>(uri, account, password, answerWithin, std::move(listener));
    }

    std::string version() const override
    {
        gchar* text = gst_version_string();
        std::string version = text;
        g_free(text);
        return version;
    }
};

} // namespace

extern "C" StreamSessions& orvaneStreamSessions()
{
    static GstStreamSessions sessions;
    return sessions;
}
