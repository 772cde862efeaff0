// SOAP requests of any shape read by a camsim camera, as its HTTP server
// hands them over: the input holds up to eight requests split at NUL bytes,
// the first byte of each choosing the service (device, media, PTZ), answered
// in turn by one camera so a later request sees what an earlier one did.
// A camera never fails on a request: every answer is a well-formed SOAP
// envelope, a fault whenever the status is not 200.
#include "FuzzCheck.h"

#include "Camera.h"
#include "CamsimLog.h"
#include "OnvifEndpoint.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const paths[] = {DeviceServicePath, MediaServicePath, PtzServicePath};
    Camera camera(0);
    CamsimLog log("/dev/null"); // writes every line, so the JSON is composed too
    OnvifEndpoint endpoint(camera, 8554, {"root", "wren", false, false}, log);
    const OnvifContext context{"127.0.0.1", 8080};

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int request = 0; request < 8 && !rest.empty(); ++request) {
        const std::size_t end = rest.find('\0');
        const std::string_view text = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (text.empty())
            continue;

        const OnvifAnswer answer =
            endpoint.answer(paths[static_cast<unsigned char>(text[0]) % 3], text.substr(1), context);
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
    return 0;
}
