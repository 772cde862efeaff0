/*
 * Checks for tests that provoke faults: whether a message box's text is readable, and whether a
 * connection to a local port has been established, found by polling the kernel's table of TCP
 * sockets.
 */
#include "FaultSupport.h"

#include <QByteArray>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

bool isUtf8(const std::string& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoding takes place as the QString is made, so hasError() means something only after this
    // line, though the text itself is not used.
    const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

void expectReadable(const RecordingDialogs::Box& box)
{
    EXPECT_FALSE(box.text.empty());
    EXPECT_LE(box.text.size(), ReadableBoxBytes) << "a box of " << box.text.size() << " bytes";
    EXPECT_TRUE(isUtf8(box.text)) << "bytes that are no UTF-8 in: " << box.text.substr(0, 200);
    EXPECT_TRUE(isUtf8(box.title));
}

namespace {

// True when /proc/net/tcp lists an established socket whose local port is
// `port`: the server's end of an accepted connection.
bool established(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const auto colon = local.find(':');
        // The port is in hexadecimal after the colon: 0100007F:1F90 is port 8080. State 01 is an
        // established connection; a socket that merely listens has 0A and does not count.
        if (colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port && state == "01")
            return true;
    }
    return false;
}

} // namespace

bool waitForConnection(int port, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (established(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
