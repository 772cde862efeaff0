// A camera's session description of any shape, read as the talk session
// reads its back channel offer: either no offer, or one with a payload type
// from 0 to 127 and an encoding named; one the bench can send is PCMU or
// PCMA at 8000 Hz.
#include "FuzzCheck.h"

#include "BackChannelOffer.h"

#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (gst_init(nullptr, nullptr), true);
    (void)ready;
    // rtspsrc hands over a description only when the camera sent one.
    if (size == 0)
        return 0;
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new(&sdp);
    gst_sdp_message_parse_buffer(data, static_cast<guint>(size), sdp);
    const BackChannelOffer offer = offerOf(sdp);
    gst_sdp_message_free(sdp);
    if (!offer.found)
        return 0;
    FUZZ_CHECK(!offer.encoding.empty());
    FUZZ_CHECK(offer.payloadType >= 0 && offer.payloadType <= 127);
    if (offer.sendable) {
        const std::string encoding = offer.encoding;
        FUZZ_CHECK(encoding.ends_with("/8000"));
        FUZZ_CHECK(std::string(offer.sendable->encoder) == "mulawenc" || std::string(offer.sendable->encoder) == "alawenc");
    }
    return 0;
}
