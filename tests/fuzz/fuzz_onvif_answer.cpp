// Any bytes as any camera answer, under any HTTP status the first byte picks:
// read as SOAP and by every reader of the ONVIF client. Each either gives a
// result or fails with Failure; an encoder configuration read goes back into
// a request that reads the same again.
#include "FuzzCheck.h"

#include "Failure.h"
#include "OnvifAnswer.h"
#include "SoapEnvelope.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

template <typename Read>
void attempt(Read read)
{
    try {
        read();
    } catch (const Failure&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr int Statuses[] = {200, 400, 401, 500};
    const int status = Statuses[data[0] % 4];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    std::optional<onvif::Answer> answer;
    try {
        answer.emplace(status, body);
    } catch (const Failure&) {
        return 0;
    }
    attempt([&] { onvif::readSystemDateAndTime(*answer); });
    attempt([&] {
        for (const OnvifServices& services : {onvif::readServices(*answer), onvif::readCapabilities(*answer)})
            for (const std::string* address : {&services.device, &services.media, &services.ptz})
                FUZZ_CHECK(address->empty() || onvif::servicePath(*address).starts_with('/'));
    });
    attempt([&] {
        for (const OnvifProfile& profile : onvif::readProfiles(*answer))
            FUZZ_CHECK(!profile.token.empty());
    });
    attempt([&] { FUZZ_CHECK(!onvif::readStreamUri(*answer).empty()); });
    attempt([&] { onvif::readRelativeMoveSupport(*answer, ""); });
    attempt([&] { onvif::readRelativeMoveSupport(*answer, "ptz_node"); });
    attempt([&] {
        for (const std::string& token : onvif::readPresetTours(*answer))
            FUZZ_CHECK(!token.empty());
    });

    std::optional<OnvifEncoderConfiguration> read;
    try {
        read = onvif::readEncoderConfiguration(*answer);
    } catch (const Failure&) {
        return 0;
    }
    // What the client read, it sends back whole: read again, it is the same
    // but for the quality.
    onvif::SoapEnvelope echo(onvif::Service::Media, "GetVideoEncoderConfigurationResponse");
    onvif::appendConfiguration(echo.operation(), read->xml, 3);
    const onvif::Answer again(200, echo.text());
    const OnvifEncoderConfiguration back = onvif::readEncoderConfiguration(again);
    FUZZ_CHECK(back.token == read->token);
    FUZZ_CHECK(back.name == read->name);
    FUZZ_CHECK(back.width == read->width && back.height == read->height);
    FUZZ_CHECK(back.quality == 3);
    return 0;
}
