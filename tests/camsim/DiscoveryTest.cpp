// camsim's WS-Discovery by unicast on loopback: Probes written here, the
// answers read here, Hello and Bye heard on a loopback port of the test's.
#include "CamsimProcess.h"
#include "LogLines.h"
#include "LoopbackUdp.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;

using UdpPeer = LoopbackUdp;

std::string probe(const std::string& messageId, const std::string& types, const std::string& scopes = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:w=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">"
           "<e:Header><w:MessageID>"
        + messageId
        + "</w:MessageID><w:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To><w:Action>"
          "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action></e:Header><e:Body><d:Probe>"
        + (types.empty() ? "" : "<d:Types>" + types + "</d:Types>")
        + (scopes.empty() ? "" : "<d:Scopes>" + scopes + "</d:Scopes>") + "</d:Probe></e:Body></e:Envelope>";
}

// What one message says of one camera.
struct Announced {
    std::string action; // the last segment of wsa:Action
    std::string relatesTo;
    std::string address; // the endpoint reference
    std::vector<std::string> scopes;
    std::string xaddrs;
    std::string types;
};

pugi::xml_node findLocal(const pugi::xml_node& node, const std::string& name)
{
    for (pugi::xml_node child : node.children()) {
        const std::string full = child.name();
        if (full.substr(full.find(':') + 1) == name)
            return child;
        if (const pugi::xml_node found = findLocal(child, name))
            return found;
    }
    return {};
}

Announced read(const std::string& text)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str())) << text;
    Announced announced;
    const std::string action = findLocal(document, "Action").child_value();
    announced.action = action.substr(action.rfind('/') + 1);
    announced.relatesTo = findLocal(document, "RelatesTo").child_value();
    announced.address = findLocal(findLocal(document, "EndpointReference"), "Address").child_value();
    std::istringstream scopes(findLocal(document, "Scopes").child_value());
    for (std::string scope; scopes >> scope;)
        announced.scopes.push_back(scope);
    announced.xaddrs = findLocal(document, "XAddrs").child_value();
    announced.types = findLocal(document, "Types").child_value();
    return announced;
}

// One answer per camera, each with its own endpoint reference, its scopes
// and its device service address; a Probe camsim's cameras do not match
// gets no answer.
TEST(CamsimDiscovery, ProbeFindsEveryCamera)
{
    CamsimProcess camsim(3, {"--discovery-port", "0", "--location", "test bench"});
    UdpPeer peer;
    // A probe for something no camera is, then one for what they are: the
    // first answer relates to the second.
    peer.send(camsim.discoveryPort(), probe("urn:uuid:1", "dn:NetworkVideoDisplay"));
    peer.send(camsim.discoveryPort(), probe("urn:uuid:2", "dn:NetworkVideoTransmitter"));
    std::map<std::string, Announced> byAddress;
    for (int i = 0; i < 3; ++i) {
        const Announced match = read(peer.receive());
        EXPECT_EQ(match.action, "ProbeMatches");
        EXPECT_EQ(match.relatesTo, "urn:uuid:2");
        byAddress[match.xaddrs] = match;
    }
    std::set<std::string> references;
    for (int k = 0; k < 3; ++k) {
        const auto found = byAddress.find(camsim.camera(k).deviceUrl);
        ASSERT_NE(found, byAddress.end()) << camsim.camera(k).deviceUrl;
        const Announced& match = found->second;
        references.insert(match.address);
        EXPECT_EQ(match.address.rfind("urn:uuid:", 0), 0u) << match.address;
        EXPECT_NE(match.types.find("dn:NetworkVideoTransmitter"), std::string::npos);
        for (const std::string& scope : std::vector<std::string>{
                 "onvif://www.onvif.org/Profile/Streaming", "onvif://www.onvif.org/hardware/camsim",
              "onvif://www.onvif.org/name/Camera%20" + std::to_string(k + 1),
              std::string("onvif://www.onvif.org/location/test%20bench")})
            EXPECT_NE(std::find(match.scopes.begin(), match.scopes.end(), scope), match.scopes.end()) << scope;
    }
    EXPECT_EQ(references.size(), 3u) << "each camera its own endpoint reference";

    // By scope: a whole segment matches, part of one does not. (From
    // other addresses: each source is answered 4 times a second at most.)
    UdpPeer second("127.0.0.2");
    second.send(camsim.discoveryPort(), probe("urn:uuid:3", "", "onvif://www.onvif.org/name/Camera%202"));
    EXPECT_EQ(read(second.receive()).xaddrs, camsim.camera(1).deviceUrl);
    second.send(camsim.discoveryPort(), probe("urn:uuid:4", "tds:Device", "onvif://www.onvif.org/name/Cam"));
    second.send(camsim.discoveryPort(), probe("urn:uuid:5", "tds:Device", "onvif://www.onvif.org/location"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read(second.receive()).relatesTo, "urn:uuid:5");
    // Anything else is no probe: no answer, and the next probe is answered.
    UdpPeer third("127.0.0.3");
    third.send(camsim.discoveryPort(), "<not-a-probe/>");
    third.send(camsim.discoveryPort(), probe("urn:uuid:6", ""));
    EXPECT_EQ(read(third.receive()).relatesTo, "urn:uuid:6");
}

// The probes camsim's log says it dropped, by source.
std::map<std::string, int> droppedProbes(const std::string& log)
{
    std::map<std::string, int> dropped;
    const std::regex line(R"re("discovery":"probes dropped","source":"([^"]+)","count":([0-9]+))re");
    for (const std::string& text : logLines(log))
        if (std::smatch found; std::regex_search(text, found, line))
            dropped[found[1].str()] += std::atoi(found[2].str().c_str());
    return dropped;
}

// A flood of probes from one source (which may be forged): at most 4 of
// them answered in any second, the rest dropped and counted in the log;
// another source is answered all the same.
TEST(CamsimDiscovery, AFloodIsAnsweredFourTimesASecondAtMost)
{
    char log[] = "/tmp/camsim-flood-log-XXXXXX";
    close(mkstemp(log));
    CamsimProcess camsim(2, {"--discovery-port", "0", "--log", log});
    constexpr int Flood = 40;
    UdpPeer flood;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < Flood; ++k)
        flood.send(camsim.discoveryPort(), probe("urn:uuid:flood-" + std::to_string(k), ""));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    UdpPeer other("127.0.0.2");
    other.send(camsim.discoveryPort(), probe("urn:uuid:other", ""));
    for (int camera = 0; camera < 2; ++camera)
        EXPECT_EQ(read(other.receive()).relatesTo, "urn:uuid:other");

    // Every probe of the flood is answered (two cameras: two answers) or
    // counted as dropped.
    int answers = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (answers / 2 + droppedProbes(log)["127.0.0.1"] < Flood && std::chrono::steady_clock::now() < deadline)
        answers += !flood.receive(100ms).empty();
    const int answered = answers / 2;
    EXPECT_EQ(answered + droppedProbes(log)["127.0.0.1"], Flood);
    EXPECT_GE(answered, 4);
    EXPECT_LE(answered, 4 * (1 + static_cast<int>(seconds.count()))) << "sent in " << seconds.count() << " s";
    EXPECT_EQ(droppedProbes(log).count("127.0.0.2"), 0u);
    unlink(log);
}

// Hello for each camera once it listens, Bye at the end; the endpoint
// references are the same on every start with the same options, and differ
// with others.
TEST(CamsimDiscovery, HelloAndByeWithTheSameReferenceEveryStart)
{
    UdpPeer listener;
    const std::vector<std::string> options{"--discovery-port", "0", "--discovery-announce",
                                           "127.0.0.1:" + std::to_string(listener.port())};
    std::vector<std::string> first;
    {
        CamsimProcess camsim(2, options);
        for (int i = 0; i < 2; ++i) {
            const Announced hello = read(listener.receive());
            EXPECT_EQ(hello.action, "Hello");
            EXPECT_FALSE(hello.xaddrs.empty());
            first.push_back(hello.address);
        }
        EXPECT_EQ(camsim.stop(), 0);
        for (int i = 0; i < 2; ++i) {
            const Announced bye = read(listener.receive());
            EXPECT_EQ(bye.action, "Bye");
            EXPECT_EQ(bye.address, first[static_cast<std::size_t>(i)]);
        }
    }
    {
        CamsimProcess again(2, options);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(read(listener.receive()).address, first[static_cast<std::size_t>(i)]);
    }
    while (!listener.receive(0ms).empty()) {
    }
    std::vector<std::string> other = options;
    other.insert(other.end(), {"--account", "admin"});
    CamsimProcess elsewhere(2, other);
    EXPECT_NE(read(listener.receive()).address, first[0]);
}

} // namespace
