// The module "orvane_stream": live RTSP video decoded with GStreamer. The
// console loads it when the first camera is added, so neither GStreamer nor
// its plugin registry costs the console's start anything.
#include "StreamSession.h"

#include "Failure.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// Owns one reference of a GStreamer object.
template <typename T>
struct Unref {
    void operator()(T* object) const { gst_object_unref(object); }
};
using Pipeline = std::unique_ptr<GstElement, Unref<GstElement>>;

GstElement* make(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw Failure(std::string("GStreamer has no element ") + factory + ": is its plugin package installed?");
    return element;
}

// A sample and its buffer's mapping, released together when the last frame
// holding them goes.
class MappedSample {
public:
    MappedSample(GstSample* sample, const GstMapInfo& map) : sample_(sample), map_(map) {}
    ~MappedSample()
    {
        gst_buffer_unmap(gst_sample_get_buffer(sample_), &map_);
        gst_sample_unref(sample_);
    }
    MappedSample(const MappedSample&) = delete;
    MappedSample& operator=(const MappedSample&) = delete;

    const std::uint8_t* data() const { return map_.data; }

private:
    GstSample* sample_;
    GstMapInfo map_;
};

// rtspsrc ! valve ! decodebin ! videobalance ! videoconvert ! BGRx ! appsink:
// the newest picture only, dropped rather than queued when the window is slow.
class GstStreamSession : public StreamSession {
public:
    GstStreamSession(const std::string& uri, const std::string& account, const std::string& password,
                     Listener listener)
        : listener_(std::move(listener)), pipeline_(gst_pipeline_new("camera"))
    {
        GstElement* source = make("rtspsrc");
        valve_ = make("valve");
        GstElement* decoder = make("decodebin");
        balance_ = make("videobalance");
        GstElement* convert = make("videoconvert");
        GstElement* format = make("capsfilter");
        GstElement* sink = make("appsink");
        // TCP: one connection for everything, which firewalls and NAT let through.
        g_object_set(source, "location", uri.c_str(), "latency", 0u, "protocols", 4 /* TCP */, nullptr);
        if (!account.empty())
            g_object_set(source, "user-id", account.c_str(), "user-pw", password.c_str(), nullptr);
        g_object_set(valve_, "drop", TRUE, nullptr);
        GstCaps* bgrx = gst_caps_from_string("video/x-raw,format=BGRx");
        g_object_set(format, "caps", bgrx, nullptr);
        gst_caps_unref(bgrx);
        g_object_set(sink, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, nullptr);

        gst_bin_add_many(GST_BIN(pipeline_.get()), source, valve_, decoder, balance_, convert, format, sink, nullptr);
        gst_element_link_many(valve_, decoder, nullptr);
        gst_element_link_many(balance_, convert, format, sink, nullptr);
        g_signal_connect(source, "pad-added", G_CALLBACK(&GstStreamSession::sourcePadAdded), valve_);
        g_signal_connect(decoder, "pad-added", G_CALLBACK(&GstStreamSession::decodedPadAdded), balance_);

        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &GstStreamSession::newSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        GstBus* bus = gst_element_get_bus(pipeline_.get());
        gst_bus_set_sync_handler(bus, &GstStreamSession::busMessage, this, nullptr);
        gst_object_unref(bus);

        if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            reportLost("the stream could not be started");
    }

    ~GstStreamSession() override
    {
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline_.get());
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
    }

    void setPassing(bool passing) override { g_object_set(valve_, "drop", passing ? FALSE : TRUE, nullptr); }

    void setBalance(const Balance& b) override
    {
        g_object_set(balance_, "brightness", b.brightness, "contrast", b.contrast, "saturation", b.saturation, "hue",
                     b.hue, nullptr);
    }

private:
    // Only the video of the camera's stream goes on.
    static void sourcePadAdded(GstElement*, GstPad* pad, gpointer valve)
    {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        const gchar* media = structure ? gst_structure_get_string(structure, "media") : nullptr;
        GstPad* sink = gst_element_get_static_pad(static_cast<GstElement*>(valve), "sink");
        if (media && g_str_equal(media, "video") && !gst_pad_is_linked(sink))
            gst_pad_link(pad, sink);
        gst_object_unref(sink);
        if (caps)
            gst_caps_unref(caps);
    }

    static void decodedPadAdded(GstElement*, GstPad* pad, gpointer balance)
    {
        GstPad* sink = gst_element_get_static_pad(static_cast<GstElement*>(balance), "sink");
        if (!gst_pad_is_linked(sink))
            gst_pad_link(pad, sink);
        gst_object_unref(sink);
    }

    static GstFlowReturn newSample(GstAppSink* sink, gpointer self)
    {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        int width = 0, height = 0;
        gst_structure_get_int(caps, "width", &width);
        gst_structure_get_int(caps, "height", &height);
        GstMapInfo map;
        if (!gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        auto mapped = std::make_shared<const MappedSample>(sample, map);
        VideoFrame frame{width, height, width * 4, mapped->data(), mapped};
        static_cast<GstStreamSession*>(self)->listener_.frame(std::move(frame));
        return GST_FLOW_OK;
    }

    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer self)
    {
        auto* session = static_cast<GstStreamSession*>(self);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            session->reportLost(error ? error->message : "the stream failed");
            if (error)
                g_error_free(error);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            session->reportLost("the camera ended the stream");
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    // Once per session: the player opens a new one to come back.
    void reportLost(const std::string& why)
    {
        std::call_once(lostOnce_, [&] { listener_.lost(why); });
    }

    Listener listener_;
    Pipeline pipeline_;
    GstElement* valve_ = nullptr;
    GstElement* balance_ = nullptr;
    std::once_flag lostOnce_;
};

class GstStreamSessions : public StreamSessions {
public:
    GstStreamSessions()
    {
        gst_init(nullptr, nullptr);
        // Every session has ended by then: the window owns them.
        std::atexit([] { gst_deinit(); });
    }

    std::unique_ptr<StreamSession> open(const std::string& uri, const std::string& account,
                                        const std::string& password, StreamSession::Listener listener) override
    {
        return std::make_unique<GstStreamSession>(uri, account, password, std::move(listener));
    }
};

} // namespace

extern "C" StreamSessions& orvaneStreamSessions()
{
    static GstStreamSessions sessions;
    return sessions;
}
