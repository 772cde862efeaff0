// Any bytes as any camera answer, under any HTTP status the first byte picks:
// read as SOAP and by every reader of the ONVIF client, those of both media
// services and of events among them. Each either gives a result or fails
// with Failure; an encoder configuration read goes back into a request that
// reads the same again. The same bytes, line by line, as the WWW-Authenticate
// fields of a 401 (the Digest answered stays one header line) and as the
// times cameras write.
#include "FuzzCheck.h"

#include "EventAnswers.h"
#include "Failure.h"
#include "HttpDigest.h"
#include "OnvifAnswer.h"
#include "SoapEnvelope.h"
#include "TimeText.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

template <typename Read>
void attempt(Read read)
{
    try {
        read();
    } catch (const Failure&) {
    }
}

// What the client read, it sends back whole: read again, it is the same
// but for the quality.
template <typename Read>
void echoEncoderConfiguration(const onvif::Answer& answer, onvif::Service service, const char* response,
                              const char* element, Read read)
{
    std::optional<OnvifEncoderConfiguration> first;
    try {
        first = read(answer);
    } catch (const Failure&) {
        return;
    }
    onvif::SoapEnvelope echo(service, response);
    onvif::appendConfiguration(echo.operation(), element, first->xml, 3);
    const onvif::Answer again(200, echo.text(onvif::SoapVersion::Soap12));
    const OnvifEncoderConfiguration back = read(again);
    FUZZ_CHECK(back.token == first->token);
    FUZZ_CHECK(back.name == first->name);
    FUZZ_CHECK(back.encoding == first->encoding);
    FUZZ_CHECK(back.width == first->width && back.height == first->height);
    FUZZ_CHECK(back.quality == 3);
}

bool withinClocks(sys_time<milliseconds> time)
{
    // 1970 to 2200 as written, moved by at most a day's zone.
    return time >= sys_days{1969y / 12 / 31} && time < sys_days{2201y / 1 / 2};
}

void readLines(std::string_view body)
{
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < body.size() && fields.size() < 8;) {
        const std::size_t end = std::min(body.find('\n', start), body.size());
        fields.emplace_back(body.substr(start, end - start));
        start = end + 1;
    }
    attempt([&] {
        const onvif::DigestChallenge challenge = onvif::chooseDigest(onvif::readChallenges(fields));
        const onvif::DigestAnswer answer = onvif::answerDigest(challenge, "ad\"min\\", "pass", "POST",
                                                               "/onvif/device_service", body, 1, "0a1b2c3d");
        FUZZ_CHECK(answer.field.starts_with("Digest username=\"ad\\\"min\\\\\""));
        for (const char c : answer.field)
            FUZZ_CHECK(c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f));
    });
    for (const std::string& line : fields) {
        if (const auto date = onvif::readHttpDate(line))
            FUZZ_CHECK(withinClocks(*date));
        if (const auto time = onvif::readXmlDateTime(line))
            FUZZ_CHECK(withinClocks(*time));
        const std::string topic = onvif::eventTopic(line);
        FUZZ_CHECK(topic.size() <= line.size());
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
    readLines(body);

    std::optional<onvif::Answer> answer;
    try {
        answer.emplace(status, body);
    } catch (const Failure&) {
        return 0;
    }
    attempt([&] { onvif::readSystemDateAndTime(*answer); });
    attempt([&] {
        for (const OnvifServices& services : {onvif::readServices(*answer), onvif::readCapabilities(*answer)})
            for (const std::string* address :
                 {&services.device, &services.media, &services.ptz, &services.media2, &services.events})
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
    attempt([&] {
        const OnvifSubscription subscription = onvif::readSubscription(*answer);
        FUZZ_CHECK(onvif::servicePath(subscription.address).starts_with('/'));
        // Its reference parameters go into every later request's header.
        onvif::SoapEnvelope pull(onvif::Service::Events, "tev:PullMessages", "action");
        pull.addressTo(subscription.address, subscription.referenceParameters);
        const onvif::Answer sent(200, pull.text(onvif::SoapVersion::Soap11));
        sent.response("PullMessages");
    });
    attempt([&] {
        for (const OnvifEventMessage& message : onvif::readPull(*answer).messages)
            if (message.time)
                FUZZ_CHECK(withinClocks(*message.time));
    });
    attempt([&] { onvif::readRenewal(*answer); });

    echoEncoderConfiguration(*answer, onvif::Service::Media, "GetVideoEncoderConfigurationResponse",
                             "trt:Configuration", onvif::readEncoderConfiguration);
    echoEncoderConfiguration(*answer, onvif::Service::Media2, "GetVideoEncoderConfigurationsResponse",
                             "tr2:Configurations",
                             [](const onvif::Answer& read) { return onvif::readEncoderConfigurations(read, ""); });
    return 0;
}
