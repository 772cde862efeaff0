// The module's talk sessions: sound sent over ONVIF's audio back channel,
// with GStreamer's rtspsrc (backchannel=onvif).
#include "TalkSession.h"

#include "BackChannelOffer.h"
#include "Failure.h"
#include "StreamSession.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

// The module's stream sessions, which set GStreamer up for the module.
extern "C" StreamSessions& orvaneStreamSessions();

namespace {

constexpr guint64 PacketNanoseconds = 20 * GST_MSECOND;

// The machine's capture device (the default one when several are listed),
// as a source element; null when it has none.
GstElement* captureDevice()
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    GstDevice* chosen = devices ? GST_DEVICE(devices->data) : nullptr;
    for (GList* item = devices; item; item = item->next) {
        GstStructure* properties = gst_device_get_properties(GST_DEVICE(item->data));
        gboolean isDefault = FALSE;
        if (properties && gst_structure_get_boolean(properties, "is-default", &isDefault) && isDefault)
            chosen = GST_DEVICE(item->data);
        if (properties)
            gst_structure_free(properties);
    }
    GstElement* element = chosen ? gst_device_create_element(chosen, nullptr) : nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return element;
}

// Owns one reference of a GStreamer object.
struct Unref {
    void operator()(GstElement* element) const { gst_object_unref(element); }
};
using Pipeline = std::unique_ptr<GstElement, Unref>;

// Made and put in the pipeline at once, so the pipeline owns it even when a
// later element is missing.
GstElement* add(const Pipeline& pipeline, const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw Failure(std::string("GStreamer has no element ") + factory + ": is its plugin package installed?");
    gst_bin_add(GST_BIN(pipeline.get()), element);
    return element;
}

// Two pipelines: the RTSP session (rtspsrc asking for the back channel, and
// for the camera's picture, whose packets go to a fakesink undecoded) and the
// voice (the tone or the capture device, converted to 8000 Hz mono, encoded
// and put in RTP packets of 20 ms into an appsink), whose packets are pushed
// into the back channel. The voice is made once the session's description
// tells the encoding, and starts with the picture's first packet: the camera
// plays the session by then. (A camera may answer PLAY before its session
// plays, and sound sent before that may never be heard.)
class GstTalkSession : public TalkSession {
public:
    GstTalkSession(const std::string& uri, const std::string& account, const std::string& password,
                   TalkSource source, Listener listener)
        : listener_(std::move(listener)), source_(source), session_(gst_pipeline_new("talk")),
          voice_(gst_pipeline_new("voice"))
    {
        rtsp_ = add(session_, "rtspsrc");
        gst_util_set_object_arg(G_OBJECT(rtsp_), "backchannel", "onvif");
        g_object_set(rtsp_, "location", uri.c_str(), "latency", 0u, "protocols", 4 /* TCP */, nullptr);
        if (!account.empty())
            g_object_set(rtsp_, "user-id", account.c_str(), "user-pw", password.c_str(), nullptr);
        g_signal_connect(rtsp_, "on-sdp", G_CALLBACK(&GstTalkSession::described), this);
        g_signal_connect(rtsp_, "select-stream", G_CALLBACK(&GstTalkSession::selectStream), this);
        g_signal_connect(rtsp_, "pad-added", G_CALLBACK(&GstTalkSession::pictureArrives), this);
        watch(session_, &GstTalkSession::sessionMessage);
        watch(voice_, &GstTalkSession::voiceMessage);
        if (gst_element_set_state(session_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            end("the back channel's session could not be started");
    }

    // Both pipelines' threads have ended when this returns: no listener runs after.
    ~GstTalkSession() override
    {
        {
            const std::lock_guard lock(voiceGuard_);
            closing_ = true;
        }
        gst_element_set_state(session_.get(), GST_STATE_NULL);
        gst_element_set_state(voice_.get(), GST_STATE_NULL);
        for (const Pipeline* pipeline : {&session_, &voice_}) {
            GstBus* bus = gst_element_get_bus(pipeline->get());
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
        }
    }

private:
    void watch(const Pipeline& pipeline, GstBusSyncHandler handler)
    {
        GstBus* bus = gst_element_get_bus(pipeline.get());
        gst_bus_set_sync_handler(bus, handler, this, nullptr);
        gst_object_unref(bus);
    }

    // The session's description: is there a back channel, and can the bench
    // send what it asks? The voice is made for it here.
    static void described(GstElement*, GstSDPMessage* sdp, gpointer self)
    {
        auto* session = static_cast<GstTalkSession*>(self);
        session->described_.store(true);
        const BackChannelOffer offer = offerOf(sdp);
        if (!offer.found)
            return session->end("the camera offers no audio back channel");
        if (!offer.sendable)
            return session->end("the camera's back channel asks for " + offer.encoding
                                + ", which the bench cannot send (PCMU or PCMA at 8000 Hz)");
        try {
            session->makeVoice(*offer.sendable, offer.payloadType);
            const std::lock_guard lock(session->voiceGuard_);
            session->encoding_ = offer.encoding;
        } catch (const std::exception& failure) {
            session->end(failure.what());
        }
    }

    // The back channel and the camera's first picture stream are set up;
    // its sound is not received here.
    static gboolean selectStream(GstElement*, guint id, GstCaps* caps, gpointer self)
    {
        auto* session = static_cast<GstTalkSession*>(self);
        const GstStructure* stream = gst_caps_get_structure(caps, 0);
        if (g_strcmp0(gst_structure_get_string(stream, "media"), "video") == 0)
            return !session->pictureChosen_.exchange(true);
        const bool backChannel = gst_structure_has_field(stream, "a-sendonly");
        {
            const std::lock_guard lock(session->voiceGuard_);
            if (!backChannel || session->encoding_.empty() || session->backChannel_.load() >= 0)
                return FALSE;
        }
        session->backChannel_.store(static_cast<int>(id));
        return TRUE;
    }

    // The picture's packets end in a fakesink; the first starts the voice.
    static void pictureArrives(GstElement*, GstPad* pad, gpointer self)
    {
        auto* session = static_cast<GstTalkSession*>(self);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        if (!sink)
            return session->end("GStreamer's fakesink is missing");
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add(GST_BIN(session->session_.get()), sink);
        GstPad* input = gst_element_get_static_pad(sink, "sink");
        const bool linked = gst_pad_link(pad, input) == GST_PAD_LINK_OK;
        gst_object_unref(input);
        gst_element_sync_state_with_parent(sink);
        if (!linked)
            return session->end("the camera's picture could not be received");
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer self) {
                static_cast<GstTalkSession*>(self)->startVoice();
                return GST_PAD_PROBE_REMOVE;
            },
            session, nullptr);
    }

    // The voice's source: the machine's capture device when asked for and
    // there, looked for here on the session's thread, else the tone.
    GstElement* voiceInput()
    {
        GstElement* input = source_ == TalkSource::Microphone ? captureDevice() : nullptr;
        if (input) {
            gst_bin_add(GST_BIN(voice_.get()), input);
            return input;
        }
        if (source_ == TalkSource::Microphone) {
            const std::lock_guard lock(voiceGuard_);
            note_ = "this machine has no capture device: a 1 kHz tone goes instead";
        }
        input = add(voice_, "audiotestsrc");
        g_object_set(input, "is-live", TRUE, "freq", 1000.0, "volume", 0.5, "samplesperbuffer", SampleRate / 50,
                     nullptr);
        return input;
    }

    void makeVoice(const Encoding& encoding, int payloadType)
    {
        GstElement* const chain[] = {voiceInput(),
                                     add(voice_, "audioconvert"),
                                     add(voice_, "audioresample"),
                                     add(voice_, "capsfilter"),
                                     add(voice_, encoding.encoder),
                                     add(voice_, encoding.payloader),
                                     add(voice_, "appsink")};
        GstCaps* raw = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                                           SampleRate, "channels", G_TYPE_INT, 1, nullptr);
        g_object_set(chain[3], "caps", raw, nullptr);
        gst_caps_unref(raw);
        g_object_set(chain[5], "pt", static_cast<guint>(payloadType), "max-ptime", gint64(PacketNanoseconds),
                     nullptr);
        GstElement* sink = chain[6];
        g_object_set(sink, "sync", FALSE, nullptr);
        for (std::size_t i = 1; i < std::size(chain); ++i)
            if (!gst_element_link(chain[i - 1], chain[i]))
                throw Failure(std::string("the sound for the back channel could not be made (")
                              + GST_ELEMENT_NAME(chain[i - 1]) + " to " + GST_ELEMENT_NAME(chain[i]) + ")");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &GstTalkSession::packet;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    }

    static GstFlowReturn packet(GstAppSink* sink, gpointer self)
    {
        auto* session = static_cast<GstTalkSession*>(self);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_EOS;
        const std::lock_guard lock(session->voiceGuard_);
        if (session->closing_) {
            gst_sample_unref(sample);
            return GST_FLOW_FLUSHING;
        }
        // This action takes the sample it is handed, in every GStreamer
        // version (push-backchannel-sample did so only until 1.22).
        GstFlowReturn pushed = GST_FLOW_OK;
        g_signal_emit_by_name(session->rtsp_, "push-backchannel-buffer", guint(session->backChannel_.load()), sample,
                              &pushed);
        return GST_FLOW_OK;
    }

    static GstBusSyncReply sessionMessage(GstBus*, GstMessage* message, gpointer self)
    {
        auto* session = static_cast<GstTalkSession*>(self);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: session->endWith(message, "the back channel failed"); break;
        case GST_MESSAGE_EOS: session->end("the camera ended the back channel"); break;
        default: break;
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    static GstBusSyncReply voiceMessage(GstBus*, GstMessage* message, gpointer self)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            static_cast<GstTalkSession*>(self)->endWith(message, "the sound source failed");
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    void startVoice()
    {
        if (backChannel_.load() < 0)
            return end("the camera set up no back channel");
        std::string note;
        std::string encoding;
        {
            const std::lock_guard lock(voiceGuard_);
            if (closing_ || voiceStarted_)
                return;
            voiceStarted_ = true;
            if (gst_element_set_state(voice_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
                return end("the sound for the back channel could not be started");
            note = note_;
            encoding = encoding_;
        }
        if (!note.empty() && listener_.noted)
            listener_.noted(note);
        listener_.talking(encoding);
    }

    // A camera without a back channel refuses the description of a session
    // that requires one (RTSP 551, Option not supported), which rtspsrc tells
    // as a resource it cannot set.
    void endWith(GstMessage* message, const char* otherwise)
    {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::string why = error ? error->message : otherwise;
        if (error && !described_.load() && error->domain == GST_RESOURCE_ERROR
            && error->code == GST_RESOURCE_ERROR_SETTINGS)
            why = "the camera offers no audio back channel (it describes no session with one)";
        if (error)
            g_error_free(error);
        end(why);
    }

    // Once per session: the player opens a new one to talk again.
    void end(const std::string& why)
    {
        std::call_once(endedOnce_, [&] { listener_.ended(why); });
    }

    Listener listener_;
    const TalkSource source_;
    Pipeline session_;
    Pipeline voice_;
    GstElement* rtsp_ = nullptr;
    std::atomic<int> backChannel_{-1};
    std::atomic<bool> pictureChosen_{false};
    std::atomic<bool> described_{false}; // the camera described the session
    // The voice's start and its packets against the session's end, and what
    // the description tells the threads that start the voice.
    std::mutex voiceGuard_;
    bool closing_ = false;
    bool voiceStarted_ = false;
    std::string note_;
    std::string encoding_; // set as the description is read, before the back channel is chosen
    std::once_flag endedOnce_;
};

class GstTalkSessions : public TalkSessions {
public:
    std::unique_ptr<TalkSession> open(const std::string& uri, const std::string& account, const std::string& password,
                                     TalkSource source, TalkSession::Listener listener) override
    {
        return std::make_unique<GstTalkSession>(uri, account, password, source, std::move(listener));
    }
};

} // namespace

extern "C" TalkSessions& orvaneTalkSessions()
{
    orvaneStreamSessions(); // sets GStreamer up for the whole module, once
    static GstTalkSessions sessions;
    return sessions;
}
