// The WS-Discovery search on its own, against an answerer of the test's own
// on loopback that answers as it is told: well, foreign, broken, too large,
// too many.
#include "CameraDiscovery.h"
#include "LoopbackUdp.h"
#include "Trace.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;

// Takes a Probe and answers its sender with whatever the test writes.
class Answerer : public LoopbackUdp {
public:
    std::string target() const { return "127.0.0.1:" + std::to_string(port()); }

    // The next Probe's text, its message id kept; empty when none came in time.
    std::string takeProbe()
    {
        const std::string probe = receive(std::chrono::seconds(5));
        const auto start = probe.find("MessageID>");
        const auto end = probe.find('<', start);
        // "MessageID>" is ten characters, so the id starts at start + 10 and runs to the next '<':
        // in "MessageID>urn:uuid:1</" start is 0 and end 20, which leaves ten characters. Without
        // the check for npos, start + 10 would wrap round to 9, and substr would throw on an empty
        // Probe.
        messageId_ = start == std::string::npos ? "" : probe.substr(start + 10, end - start - 10);
        return probe;
    }
    const std::string& messageId() const { return messageId_; }

private:
    // Replaced by each takeProbe(), with an empty text when no id came. An answer has to quote it
    // to count as this search's, so a test takes the Probe before it answers.
    std::string messageId_;
};

std::string match(const std::string& endpoint, const std::string& scopes, const std::string& addresses)
{
    // The a: and d: prefixes are declared by the envelope of answerOf(), so this piece is no XML
    // document by itself. The arguments go in unescaped, which lets a test pass XML entities.
    return "<d:ProbeMatch><a:EndpointReference><a:Address>" + endpoint + "</a:Address></a:EndpointReference>"
        + "<d:Types>dn:NetworkVideoTransmitter</d:Types><d:Scopes>" + scopes + "</d:Scopes><d:XAddrs>" + addresses
        + "</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch>";
}

std::string answerOf(const std::string& relatesTo, const std::string& matches)
{
    // An answer whose relatesTo is not the id of the search's own Probe is left out. The matches
    // may be several pieces joined.
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><s:Header><a:RelatesTo>"
        + relatesTo + "</a:RelatesTo></s:Header><s:Body><d:ProbeMatches>" + matches
        + "</d:ProbeMatches></s:Body></s:Envelope>";
}

std::string scopes(const std::string& name)
{
    // The scopes are one list split at spaces, so a space inside a value is written %20:
    // Yard%20East is read back as "Yard East". The escapes in the name are the caller's to write.
    return "onvif://www.onvif.org/name/" + name + " onvif://www.onvif.org/location/Yard%20East "
           "onvif://www.onvif.org/hardware/HX-9";
}

// Reads what the search finds until `done` holds or the limit passes.
std::vector<FoundCamera> readUntil(CameraDiscovery& discovery, const std::function<bool(std::size_t)>& done,
                                   std::chrono::milliseconds limit = 5s)
{
    std::vector<FoundCamera> found;
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is asked between batches, not after each camera, so the result can hold more
    // than the caller waited for and a size check can catch a surplus. With n > 0 and nothing
    // arriving, the loop runs to its limit, which is how the tests show that nothing more comes.
    while (!done(found.size()) && std::chrono::steady_clock::now() < end) {
        pollfd ready{discovery.descriptor(), POLLIN, 0};
        // The result is not needed: read() is called whether data came or the 50 ms ran out, and
        // the short wait keeps the deadline checked.
        poll(&ready, 1, 50);
        for (FoundCamera& camera : discovery.read())
            found.push_back(std::move(camera));
    }
    return found;
}

std::vector<std::string> outcomesOf(const Trace& trace, const std::string& what)
{
    std::vector<std::string> outcomes;
    for (const auto& entry : trace.entries())
        if (entry->what == what)
            outcomes.push_back(entry->outcome);
    return outcomes;
}

TEST(CameraDiscovery, ProbesForVideoTransmittersAndReadsEachMatch)
{
    Answerer answerer;
    Trace trace;
    CameraDiscovery discovery({{}, {answerer.target()}}, &trace);
    discovery.probe();
    const std::string probe = answerer.takeProbe();
    EXPECT_NE(probe.find("dn:NetworkVideoTransmitter</d:Types>"), std::string::npos) << probe;
    EXPECT_NE(probe.find("discovery/Probe</a:Action>"), std::string::npos) << probe;
    // rfind at position 0 can match at the start alone, so this tests for a prefix; an id that was
    // not found is empty and fails here too.
    ASSERT_EQ(answerer.messageId().rfind("urn:uuid:", 0), 0u) << probe;

    // Two matches in one answer, the second with its IPv4 address after an
    // IPv6 one that is taken as it is; then the first camera again.
    answerer.answer(answerOf(answerer.messageId(),
                                 match("urn:uuid:1", scopes("Gate%20North"), "http://127.0.0.1:8080/onvif/device_service")
                                     + match("urn:uuid:2", scopes("Dock"),
                                             "https://127.0.0.9/x http://[::1]:81/onvif/device_service "
                                             "http://127.0.0.2/onvif/device_service")));
    answerer.answer(answerOf(answerer.messageId(),
                                 match("urn:uuid:1", scopes("Gate%20North"), "http://127.0.0.1:8080/onvif/device_service")));
    const auto found = readUntil(discovery, [](std::size_t n) { return n >= 2; });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Gate North");
    EXPECT_EQ(found[0].location, "Yard East");
    EXPECT_EQ(found[0].hardware, "HX-9");
    EXPECT_EQ(found[0].host, "127.0.0.1");
    EXPECT_EQ(found[0].port, 8080);
    // The https address is passed over, the first http one is used, and its brackets are gone from
    // the host.
    EXPECT_EQ(found[1].host, "::1");
    EXPECT_EQ(found[1].port, 81);
    // This wait also gets the second answer read, if the first wait ended before it, so that its
    // outcome is in the trace checked below.
    EXPECT_TRUE(readUntil(discovery, [](std::size_t n) { return n > 0; }, 300ms).empty())
        << "the camera that answered twice is listed once";
    EXPECT_EQ(outcomesOf(trace, "Probe"), std::vector<std::string>{"sent"});
    // New cameras out of the matches in that answer, one entry for each datagram.
    EXPECT_EQ(outcomesOf(trace, "ProbeMatches"), (std::vector<std::string>{"2 new of 2", "0 new of 1"}));
}

// Each answer that names no camera this search can reach.
TEST(CameraDiscovery, AnswersThatNameNoCameraAreLeftOut)
{
    const std::string id = "urn:uuid:0000";
    // Usable in itself, so a case that carries it is left out for its other flaw.
    const std::string good = "http://127.0.0.1:80/onvif/device_service";
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"another search's", answerOf("urn:uuid:other", match("urn:uuid:1", scopes("A"), good))},
        {"no relation", answerOf("", match("urn:uuid:1", scopes("A"), good))},
        {"no address", answerOf(id, match("urn:uuid:1", scopes("A"), ""))},
        {"not http", answerOf(id, match("urn:uuid:1", scopes("A"), "ftp://127.0.0.1/ https://127.0.0.1/"))},
        {"port out of range", answerOf(id, match("urn:uuid:1", scopes("A"), "http://127.0.0.1:70000/"))},
        {"port not a number", answerOf(id, match("urn:uuid:1", scopes("A"), "http://127.0.0.1:8o/"))},
        {"no host", answerOf(id, match("urn:uuid:1", scopes("A"), "http://:80/"))},
        {"broken XML", answerOf(id, match("urn:uuid:1", scopes("A"), good)).substr(0, 200)},
        {"not SOAP", "<ProbeMatches><ProbeMatch><XAddrs>" + good + "</XAddrs></ProbeMatch></ProbeMatches>"},
        {"empty", ""},
    };
    for (const auto& [name, answer] : cases)
        EXPECT_TRUE(probeMatches(answer, id).empty()) << name;
}

TEST(CameraDiscovery, ScopesAreReadAsTextWhateverTheyHold)
{
    const std::string id = "urn:uuid:0000";
    const auto read = [&](const std::string& name) {
        const auto found = probeMatches(answerOf(id, match("urn:uuid:1", scopes(name), "http://127.0.0.1/")), id);
        // "(none)" tells a match that was lost from one whose name is empty.
        return found.empty() ? std::string("(none)") : found[0].name;
    };
    // C3 A9 is the UTF-8 form of é: the two escapes give two bytes, which are read together as one
    // character.
    EXPECT_EQ(read("Caf%C3%A9"), "Café");
    EXPECT_EQ(read("100%25"), "100%");
    EXPECT_EQ(read("broken%2"), "broken%2") << "a broken escape stays as written";
    EXPECT_EQ(read("%zz"), "%zz");
    EXPECT_EQ(read("&lt;b&gt;"), "<b>");
}

TEST(CameraDiscovery, AnswersAreBoundedInSizeAndCount)
{
    Answerer answerer;
    Trace trace;
    CameraDiscovery discovery({{}, {answerer.target()}}, &trace);
    discovery.probe();
    ASSERT_FALSE(answerer.takeProbe().empty());
    const std::string id = answerer.messageId();

    // Too large: dropped whole, though it holds a camera.
    std::string padding(CameraDiscovery::MaximumAnswerBytes, ' ');
    // The padding alone is as long as the limit, so the answer exceeds it. Blanks after the root
    // element leave the XML well formed, so its size is the one reason to refuse it. It is sent
    // first, hence the drop is expected at outcomes[0].
    answerer.answer(answerOf(id, match("urn:uuid:big", scopes("Big"), "http://127.0.0.1/") + padding));
    // Far more cameras than are kept, in one answer within the size.
    std::string many;
    // Ports 1000 to 1299 make 300 different addresses, so none is a repeat of another.
    for (int k = 0; k < 300; ++k)
        many += "<d:ProbeMatch><d:XAddrs>http://127.0.0.1:" + std::to_string(1000 + k) + "/</d:XAddrs></d:ProbeMatch>";
    const std::string crowded = answerOf(id, many);
    // Over the size, it would be dropped like the first answer and the limit on the count would go
    // untested.
    ASSERT_LT(crowded.size(), CameraDiscovery::MaximumAnswerBytes);
    answerer.answer(crowded);

    const auto found = readUntil(discovery, [](std::size_t n) { return n >= CameraDiscovery::MaximumCameras; });
    EXPECT_EQ(found.size(), CameraDiscovery::MaximumCameras);
    // The surplus is discarded, not held back for a later read.
    EXPECT_TRUE(readUntil(discovery, [](std::size_t n) { return n > 0; }, 300ms).empty());
    for (const FoundCamera& camera : found)
        EXPECT_NE(camera.name, "Big");
    const auto outcomes = outcomesOf(trace, "ProbeMatches");
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].rfind("dropped: ", 0), 0u) << outcomes[0];
}

TEST(CameraDiscovery, ATargetThatIsNoAddressIsTracedAndTheOthersStillAsked)
{
    Answerer answerer;
    Trace trace;
    // Three that cannot be used: no port, a host name, port 0. The good one stands last, so its
    // Probe arrives only if the search goes on past the failures.
    CameraDiscovery discovery({{}, {"127.0.0.1", "camera:80", "127.0.0.1:0", answerer.target()}}, &trace);
    discovery.probe();
    EXPECT_FALSE(answerer.takeProbe().empty());
    const auto outcomes = outcomesOf(trace, "Probe");
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0], "not sent: \"127.0.0.1\" is no HOST:PORT");
    EXPECT_EQ(outcomes[1], "not sent: \"camera\" is no IPv4 address");
    EXPECT_EQ(outcomes[2], "not sent: \"127.0.0.1:0\" is no HOST:PORT");
    EXPECT_EQ(outcomes[3], "sent");
}

} // namespace
