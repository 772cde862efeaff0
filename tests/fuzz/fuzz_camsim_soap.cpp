// SOAP requests of any shape read by a camsim camera, as its HTTP server
// hands them over: the input holds up to eight requests split at NUL bytes,
// the first byte of each choosing where it goes ('0' device, '1' media, '2'
// PTZ, '3' media 2, '4' imaging, '5' events, '6' and '7' the first two
// pull-point subscriptions made, at the addresses their answers gave), answered in turn by one camera so a later
// request sees what an earlier one did. A camera never fails on a request:
// every answer is a well-formed SOAP envelope, a fault whenever the status
// is not 200, and only a pull may wait to be answered.
#include "FuzzCheck.h"

#include "Camera.h"
#include "CameraIdentity.h"
#include "CamsimLog.h"
#include "OnvifEndpoint.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

void checkAnswer(const HttpAnswer& answer)
{
    FUZZ_CHECK(answer.status == 200 || answer.status == 400 || answer.status == 500);
    pugi::xml_document document;
    if (!document.load_buffer(answer.body.data(), answer.body.size())) {
        std::fprintf(stderr, "answer that is no XML:\n%s\n", answer.body.c_str());
        FUZZ_CHECK(!"camsim answered with broken XML");
    }
    const pugi::xml_node body = document.child("env:Envelope").child("env:Body");
    FUZZ_CHECK(body);
    FUZZ_CHECK((answer.status == 200) == !body.child("env:Fault"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const paths[] = {DeviceServicePath, MediaServicePath,   PtzServicePath,
                                        Media2ServicePath, ImagingServicePath, EventServicePath};
    std::vector<std::string> subscriptions{"/onvif/subscription/none", "/onvif/subscription/none"};
    std::size_t made = 0;
    Camera camera(0);
    CamsimLog log("/dev/null"); // writes every line, so the JSON is composed too
    OnvifSettings settings;
    settings.account = "root";
    settings.password = "wren";
    settings.login = LoginRule::Token; // the inputs carry tokens; Digest has tests of its own
    AccountCheck account(settings);
    {
        OnvifEndpoint endpoint(camera, cameraIdentity(1, "fuzz"), 8554, settings, account, log,
                               nullptr);
        std::string_view rest(reinterpret_cast<const char*>(data), size);
        for (int request = 0; request < 8 && !rest.empty(); ++request) {
            const std::size_t end = rest.find('\0');
            const std::string_view text = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (text.empty())
                continue;
            HttpRequest http;
            http.method = "POST";
            const unsigned choice = static_cast<unsigned char>(text[0]) % 8;
            http.path = http.target = choice < 6 ? std::string(paths[choice]) : subscriptions[choice - 6];
            http.body = text.substr(1);
            http.contentType = "application/soap+xml; charset=utf-8";
            http.localHost = "127.0.0.1";
            http.localPort = 8080;
            // A pull put off is answered while a later request runs.
            const auto answered = std::make_shared<bool>(false);
            endpoint.serve(http, [answered, &subscriptions, &made](HttpAnswer answer) {
                *answered = true;
                checkAnswer(answer);
                // A subscription's address, as the answer gives it.
                const auto at = answer.body.find(SubscriptionPathPrefix);
                if (at != std::string::npos && made < subscriptions.size())
                    subscriptions[made++] = answer.body.substr(at, answer.body.find('<', at) - at);
            });
            // Only a pull may wait for something to hand over.
            FUZZ_CHECK(*answered || std::string_view(http.body).find("PullMessages") != std::string_view::npos);
        }
    }
    return 0;
}
