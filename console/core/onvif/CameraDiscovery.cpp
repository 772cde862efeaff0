/*
 * Searches for cameras with WS-Discovery: a Probe goes out over one non-blocking UDP socket, and
 * the datagrams that come back to it are parsed into FoundCamera values. probe() stores a fresh
 * message id, and read() hands it to probeMatches(), which compares it with each answer's
 * RelatesTo; after a second probe(), answers to the first no longer count. The number of answers
 * read and the set of known cameras last as long as the object, across probes. A target that
 * cannot be sent to ends in the trace, not in an exception.
 */
#include "CameraDiscovery.h"

#include "Failure.h"
#include "RandomBytes.h"
#include "Trace.h"
#include "XmlNames.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// An accepted answer may be 32 KiB long; the trace keeps at most the first half of that.
constexpr std::size_t TracedAnswerBytes = 16 * 1024;

std::string uuidUrn()
{
    std::string hex = onvif::randomHex(16);
    // The offsets count in the undashed digits, so the dashes go in from the back: an insert at 8
    // first would shift the places for 12, 16 and 20. The result has groups of 8, 4, 4 and 4
    // digits, then the rest.
    for (const std::size_t at : {20u, 16u, 12u, 8u})
        hex.insert(at, "-");
    return "urn:uuid:" + hex;
}

std::string probeText(const std::string& messageId)
{
    // The message id goes in without XML escaping, which works because uuidUrn() builds it from a
    // fixed prefix, hex digits and dashes.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
           "<s:Header><a:MessageID>"
        + messageId
        + "</a:MessageID><a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
          "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action></s:Header>"
          "<s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body></s:Envelope>";
}

// The digit's value, or -1 for any other character; percentDecoded() tests for that before it
// combines two digits.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A scope's value as text: %XX decoded; a broken escape stays as written.
std::string percentDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a '%' among the last two characters is copied
        // as it is. "Front%20Door" becomes "Front Door" and "100%" stays "100%". Decoded text is
        // not scanned again: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The views point into the caller's text, so the string behind it must outlive them;
// probeMatches() keeps the scopes and addresses in named strings for that reason.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string_view::npos) {
        const auto end = text.find_first_of(" \t\r\n", at);
        found.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? text.size() : end;
    }
    return found;
}

// The value of the scope onvif://www.onvif.org/<kind>/<value>; several of a
// kind are joined by blanks.
std::string scopeValue(const std::vector<std::string_view>& scopes, std::string_view kind)
{
    // The closing slash keeps a longer kind that merely starts with this one from matching. For
    // the kind "location", values "hall" and "floor%202" in two scopes give "hall floor 2".
    const std::string prefix = "onvif://www.onvif.org/" + std::string(kind) + "/";
    std::string value;
    for (const std::string_view scope : scopes)
        if (scope.substr(0, prefix.size()) == prefix) {
            if (!value.empty())
                value += ' ';
            value += percentDecoded(scope.substr(prefix.size()));
        }
    return value;
}

// Host and port of an http:// address; false for anything else.
bool hostAndPort(std::string_view address, std::string& host, int& port)
{
    // host and port may be overwritten even when the result is false. probeMatches() can live with
    // that, since a later accepted address replaces them and a camera with no accepted address is
    // dropped.
    constexpr std::string_view scheme = "http://";
    if (address.substr(0, scheme.size()) != scheme)
        return false;
    std::string_view authority = address.substr(scheme.size());
    authority = authority.substr(0, authority.find('/'));
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        // Brackets enclose an IPv6 address, whose own colons must not be taken for the one before
        // the port: "[a::b]:8080" gives host "a::b" and port 8080.
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = std::string(authority.substr(1, close - 1));
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            portText = authority.substr(close + 2);
    } else {
        // Without a colon rfind gives npos, and substr(0, npos) takes the whole authority as the
        // host.
        const auto colon = authority.rfind(':');
        host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            portText = authority.substr(colon + 1);
    }
    // The default of HTTP, kept when no port is written or when nothing follows the colon.
    port = 80;
    if (!portText.empty()) {
        // from_chars stops at the first character that is no digit and still reports success, so
        // the comparison with the end is what rejects "80x".
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
            return false;
    }
    return !host.empty();
}

sockaddr_in ipv4(const std::string& host, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton reads dotted numbers and looks up no names, so a host name fails here. send()
    // catches this Failure and traces it.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        throw Failure("\"" + host + "\" is no IPv4 address");
    return address;
}

} // namespace

std::vector<std::string> multicastInterfaces()
{
    std::vector<std::string> found;
    ifaddrs* list = nullptr;
    // A failed query gives the same empty list as a machine without a fitting interface.
    if (getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* at = list; at; at = at->ifa_next) {
        // getifaddrs may list an interface without an address, so the null test has to come before
        // the family is read. An interface with several IPv4 addresses appears once for each of
        // them.
        if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET)
            continue;
        const unsigned flags = at->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_MULTICAST) || (flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr, text, sizeof text);
        found.emplace_back(text);
    }
    // The list belongs to this function; the addresses were copied out as text before it is freed.
    freeifaddrs(list);
    return found;
}

std::vector<FoundCamera> probeMatches(const std::string& answer, const std::string& relatesTo)
{
    std::vector<FoundCamera> cameras;
    pugi::xml_document document;
    if (!document.load_buffer(answer.data(), answer.size(), pugi::parse_default & ~pugi::parse_doctype))
        return cameras;
    const pugi::xml_node envelope = document.document_element();
    if (!onvif::named(envelope, "Envelope"))
        return cameras;
    const pugi::xml_node header = onvif::child(envelope, "Header");
    // Ties the answer to one Probe. The ids must be equal character for character, or the whole
    // answer yields no camera.
    if (onvif::text(onvif::child(header, "RelatesTo")) != relatesTo)
        return cameras;
    const pugi::xml_node matches = onvif::child(onvif::child(envelope, "Body"), "ProbeMatches");
    for (const pugi::xml_node match : matches.children()) {
        // The limit holds for a single answer too, so one datagram cannot yield more cameras than
        // read() would keep for the whole search.
        if (!onvif::named(match, "ProbeMatch") || cameras.size() == CameraDiscovery::MaximumCameras)
            continue;
        FoundCamera camera;
        camera.endpoint = onvif::text(onvif::child(onvif::child(match, "EndpointReference"), "Address"));
        const std::string scopes = onvif::text(onvif::child(match, "Scopes"));
        const std::vector<std::string_view> scopeWords = words(scopes);
        camera.name = scopeValue(scopeWords, "name");
        camera.location = scopeValue(scopeWords, "location");
        camera.hardware = scopeValue(scopeWords, "hardware");
        const std::string addresses = onvif::text(onvif::child(match, "XAddrs"));
        for (const std::string_view address : words(addresses))
            if (hostAndPort(address, camera.host, camera.port)) {
                camera.address = std::string(address);
                break;
            }
        if (!camera.address.empty())
            cameras.push_back(std::move(camera));
    }
    return cameras;
}

CameraDiscovery::CameraDiscovery(DiscoveryPlan plan, Trace* trace) : plan_(std::move(plan)), trace_(trace)
{
    // SOCK_NONBLOCK lets read() empty the queue and return instead of waiting for another
    // datagram. SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw Failure(std::string("Find cameras: no UDP socket: ") + std::strerror(errno));
    // One hop: a Probe to the group never leaves the local network.
    const unsigned char hops = 1;
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops);
}

// The object owns the descriptor, which is why it cannot be copied: a copy would close the same
// number a second time.
CameraDiscovery::~CameraDiscovery()
{
    ::close(fd_);
}

void CameraDiscovery::probe()
{
    // Set before the first send, so even the quickest reply finds its id in place. All targets get
    // the same id and text; a camera reached by two ways is sorted out by known_ in read().
    messageId_ = uuidUrn();
    const std::string text = probeText(messageId_);
    for (const std::string& interface : plan_.multicastInterfaces)
        send(text, MulticastGroup, DiscoveryPort, interface);
    for (const std::string& target : plan_.unicast) {
        // A direct target must name its port; none is assumed, unlike in hostAndPort(). The host
        // part is not checked here but by ipv4() inside send().
        const auto colon = target.rfind(':');
        int port = 0;
        const std::string portText = colon == std::string::npos ? "" : target.substr(colon + 1);
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (colon == std::string::npos || error != std::errc() || end != portText.data() + portText.size() || port < 1
            || port > 65535) {
            traced("Probe", "not sent: \"" + target + "\" is no HOST:PORT", target, 0, {});
            continue;
        }
        send(text, target.substr(0, colon), port, {});
    }
}

void CameraDiscovery::send(const std::string& text, const std::string& host, int port, const std::string& interface)
{
    const std::string peer = host + ":" + std::to_string(port) + (interface.empty() ? "" : " via " + interface);
    // Failures stop at this function so that one dead interface or bad address does not keep the
    // Probe from the targets after it.
    try {
        // IP_MULTICAST_IF stays set on the socket for later sends, so it is set again for each
        // interface. Direct targets come with an empty interface and leave the route to the
        // system.
        if (!interface.empty()) {
            const in_addr out = ipv4(interface, 0).sin_addr;
            if (setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out) != 0)
                throw Failure(std::strerror(errno));
        }
        const sockaddr_in to = ipv4(host, port);
        if (::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
            throw Failure(std::strerror(errno));
        // For UDP this means the system took the datagram, not that a camera received it.
        traced("Probe", "sent", peer, text.size(), text);
    } catch (const Failure& failure) {
        traced("Probe", std::string("not sent: ") + failure.what(), peer, 0, text);
    }
}

std::vector<FoundCamera> CameraDiscovery::read()
{
    std::vector<FoundCamera> found;
    std::string buffer(MaximumAnswerBytes, '\0');
    // answers_ counts over the whole search, not for this call.
    while (answers_ < MaximumAnswers) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        // MSG_TRUNC: the datagram's whole size, so one too large is known and dropped.
        const ssize_t size = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                                        reinterpret_cast<sockaddr*>(&from), &fromSize);
        // Usually nothing more is waiting; any other receive error ends the loop in the same way.
        if (size < 0)
            break;
        // Counted before any check, so oversized and unrelated answers use up the limit as well.
        ++answers_;
        char host[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
        const std::string peer = std::string(host) + ":" + std::to_string(ntohs(from.sin_port));
        // With MSG_TRUNC the size can exceed what was stored: of a datagram of 40000 bytes the
        // buffer holds 32768. The test must come before the answer is cut out and parsed, or a
        // truncated answer would be read as a whole one.
        if (static_cast<std::size_t>(size) > buffer.size()) {
            traced("ProbeMatches", "dropped: " + std::to_string(size) + " bytes, more than "
                       + std::to_string(MaximumAnswerBytes), peer, static_cast<std::size_t>(size), {});
            continue;
        }
        const std::string answer = buffer.substr(0, static_cast<std::size_t>(size));
        std::vector<FoundCamera> cameras = probeMatches(answer, messageId_);
        std::size_t kept = 0;
        for (FoundCamera& camera : cameras) {
            if (known_.size() == MaximumCameras)
                break;
            // insert() reports whether the key is new, which filters a camera that answers through
            // two interfaces or to a second Probe. The endpoint is preferred as the key; the
            // address serves when the answer has none.
            if (!known_.insert(camera.endpoint.empty() ? camera.address : camera.endpoint).second)
                continue;
            found.push_back(std::move(camera));
            ++kept;
        }
        // Moving cameras out left the vector's length unchanged, so it still tells how many were
        // in the answer: a repeated answer with two cameras reads "0 new of 2".
        traced("ProbeMatches",
               cameras.empty() ? "no camera of this search" : std::to_string(kept) + " new of " + std::to_string(cameras.size()),
               peer, answer.size(), answer.substr(0, TracedAnswerBytes));
    }
    // answers_ is not reset, so once the limit is reached each later read() skips the loop above
    // and only drains. An empty datagram returns 0, hence the test for >= 0.
    if (answers_ == MaximumAnswers) {
        // The rest is not read: drained so the descriptor stops waking the caller.
        while (::recv(fd_, buffer.data(), 1, MSG_TRUNC) >= 0)
            ;
    }
    return found;
}

void CameraDiscovery::traced(const std::string& what, const std::string& outcome, const std::string& peer,
                             std::size_t bytes, const std::string& detail) const
{
    // Without a trace the search works the same and records nothing.
    if (!trace_)
        return;
    TraceEntry entry;
    entry.kind = TraceEntry::Kind::Camera;
    entry.time = std::chrono::system_clock::now();
    entry.what = what;
    entry.outcome = outcome;
    // For an answer, bytes is the datagram's full size, though detail may hold only its beginning
    // or nothing.
    entry.fields = {{"peer", peer}, {"bytes", std::to_string(bytes)}};
    entry.detail = detail;
    trace_->add(std::move(entry));
}
