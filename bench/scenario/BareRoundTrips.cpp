// The baseline of a scenario's job steps: the same job request posted N times
// in one program with cpp-httplib alone, a connection each, as the console's
// request client makes them, after a first one. Prints the milliseconds the
// N round trips took.
//
// Usage: bare_round_trips PORT N
#include "MonotonicClock.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What a "preset-list" step sends: the job that loads a node's presets.
const std::string Request =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<KovMSG Userid=\"Admin\" Locale=\"ENG\"><MsgType>RunOnlineJob</MsgType><JobProgID>bs_Admin.Device</JobProgID>"
    "<JobCommand>LoadPresetByNodeKey</JobCommand><JobKovMsg>&lt;KovMSG&gt;&lt;NodeKey&gt;A3!B1!C1!D1&lt;/NodeKey&gt;"
    "&lt;NLSLocale&gt;ENG&lt;/NLSLocale&gt;&lt;/KovMSG&gt;</JobKovMsg></KovMSG>";

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    const int port = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    double started = 0;
    for (int k = -1; k < count; ++k) {
        if (k == 0)
            started = monotonicMilliseconds();
        httplib::Client client("127.0.0.1", port);
        client.set_tcp_nodelay(true);
        client.set_keep_alive(false);
        client.set_connection_timeout(30);
        client.set_read_timeout(30);
        client.set_write_timeout(30);
        const auto answer = client.Post("/", Request, "text/xml; charset=utf-8");
        if (!answer || answer->status != 200 || answer->body.empty())
            return 1;
    }
    std::printf("%.4f\n", monotonicMilliseconds() - started);
    return 0;
}
