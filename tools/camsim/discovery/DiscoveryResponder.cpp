/*
 * Answers WS-Discovery probes for a set of cameras and announces them, with probes handled in
 * callbacks of the default GLib main loop. A datagram on either socket goes through readable,
 * which asks the rate limit first, then has answer parse and match it and sends back one message
 * per matching camera. Both answers and announcements are built by message and leave from socket_;
 * the group socket only listens. The constructor opens the sockets and then starts watching them;
 * hello is a separate call, and the destructor says Bye before it closes anything.
 */
#include "DiscoveryResponder.h"

#include "SoapFault.h"
#include "SoapRequest.h"
#include "SoapResponse.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr const char* Addressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr const char* Discovery = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr const char* NetworkNamespace = "http://www.onvif.org/ver10/network/wsdl";
constexpr const char* DeviceNamespace = "http://www.onvif.org/ver10/device/wsdl";
constexpr const char* AnonymousReplyTo = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
constexpr const char* DiscoveryTo = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";

std::string uuidUrn()
{
    const std::unique_ptr<gchar, decltype(&g_free)> uuid(g_uuid_string_random(), g_free);
    return std::string("urn:uuid:") + uuid.get();
}

pugi::xml_node add(pugi::xml_node parent, const char* name, const std::string& text = {})
{
    pugi::xml_node node = parent.append_child(name);
    if (!text.empty())
        node.text().set(text.c_str());
    return node;
}

// Takes a numeric address only, with no name lookup, and gives null for anything else. The socket
// address keeps its own reference to the inner one, and the caller owns the result.
GSocketAddress* socketAddress(const std::string& host, int port)
{
    GInetAddress* address = g_inet_address_new_from_string(host.c_str());
    if (!address)
        return nullptr;
    GSocketAddress* socket = g_inet_socket_address_new(address, static_cast<guint16>(port));
    g_object_unref(address);
    return socket;
}

bool isLoopback(const std::string& host)
{
    GInetAddress* address = g_inet_address_new_from_string(host.c_str());
    const bool loopback = address && g_inet_address_get_is_loopback(address);
    if (address)
        g_object_unref(address);
    return loopback;
}

// Whether one of the probe's scopes is met by one of the camera's: equal,
// or a whole-segment prefix of it (the default way of matching).
bool scopeMatches(std::string_view wanted, const std::vector<std::string>& scopes)
{
    while (!wanted.empty() && wanted.back() == '/')
        wanted.remove_suffix(1);
    // The character after the prefix must be a slash: a/b meets a/b and a/b/c but not a/bc. The
    // size is compared first so that the index stays inside the scope.
    for (const std::string& scope : scopes)
        if (scope.rfind(wanted, 0) == 0 && (scope.size() == wanted.size() || scope[wanted.size()] == '/'))
            return true;
    return false;
}

// The namespace a QName's prefix stands for at `node`.
std::string qnameNamespace(const pugi::xml_node& node, std::string_view qname)
{
    // For dn:Device the attribute sought is xmlns:dn, and for a bare Device it is xmlns. The
    // search climbs from the node, so the nearest declaration wins, as XML demands; an undeclared
    // prefix gives an empty string.
    const auto colon = qname.find(':');
    const std::string declaration =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(qname.substr(0, colon));
    for (pugi::xml_node scope = node; scope; scope = scope.parent())
        if (const pugi::xml_attribute declared = scope.attribute(declaration.c_str()))
            return declared.value();
    return {};
}

std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string_view::npos) {
        // For the last word end is npos, and the oversized count that follows is cut by substr to
        // what is left.
        const auto end = text.find_first_of(" \t\r\n", at);
        found.push_back(text.substr(at, end - at));
        at = end == std::string_view::npos ? text.size() : end;
    }
    return found;
}

} // namespace

DiscoveryResponder::DiscoveryResponder(const Settings& settings, std::vector<DiscoveredCamera> cameras,
                                       CamsimLog& log)
    : settings_(settings), cameras_(std::move(cameras)), log_(log), instance_(g_get_real_time() / G_USEC_PER_SEC)
{
    // A constructor that throws never reaches the destructor, so what is already held has to be
    // let go by hand.
    const auto release = [this] {
        for (GSocket* socket : {socket_, groupSocket_})
            if (socket)
                g_object_unref(socket);
        if (announceTo_)
            g_object_unref(announceTo_);
    };
    const auto bindTo = [&](const std::string& host, int port) -> GSocket* {
        GSocketAddress* local = socketAddress(host, port);
        if (!local) {
            release();
            throw std::runtime_error("discovery: " + host + " is no IPv4 or IPv6 address");
        }
        GError* error = nullptr;
        GSocket* socket =
            g_socket_new(g_socket_address_get_family(local), G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, &error);
        const bool bound = socket && g_socket_bind(socket, local, TRUE, &error);
        g_object_unref(local);
        if (!bound) {
            const std::string reason = error ? error->message : "unknown cause";
            g_clear_error(&error);
            if (socket)
                g_object_unref(socket);
            release();
            throw std::runtime_error("discovery: cannot listen on UDP port " + std::to_string(port) + ": " + reason);
        }
        // A datagram can vanish between the wake-up and the read; a blocking socket would then
        // hold up the whole main loop.
        g_socket_set_blocking(socket, FALSE);
        return socket;
    };
    if (!settings.announce.empty()) {
        // Split at the last colon, since an IPv6 host has colons of its own: a:b:80 gives a:b and
        // 80.
        const auto colon = settings.announce.rfind(':');
        announceTo_ = socketAddress(settings.announce.substr(0, colon), std::stoi(settings.announce.substr(colon + 1)));
        if (!announceTo_)
            throw std::runtime_error("discovery: cannot announce to " + settings.announce);
    }
    socket_ = bindTo(settings.listen, settings.port);
    // With port 0 the system picks one, so it is read back; the group socket must bind to the
    // same.
    GSocketAddress* boundAddress = g_socket_get_local_address(socket_, nullptr);
    port_ = boundAddress ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(boundAddress)) : settings.port;
    if (boundAddress)
        g_object_unref(boundAddress);
    // Multicast only off loopback, and only on the cameras' interface: the
    // group's own socket takes what is sent to the group there, nothing
    // else.
    if (!isLoopback(settings.listen)) {
        groupSocket_ = bindTo(MulticastGroup, port_);
        joinGroup();
        if (!announceTo_)
            announceTo_ = socketAddress(MulticastGroup, MulticastPort);
    }
    // Watching starts last: nothing after it can throw, and release does not know the sources,
    // which hold a pointer to this object.
    source_ = watch(socket_);
    if (groupSocket_)
        groupSource_ = watch(groupSocket_);
}

DiscoveryResponder::~DiscoveryResponder()
{
    // First, while the sockets and the address it sends to still exist.
    announce(false);
    // Destroyed and not merely unreferenced, because the main context holds a reference too and
    // could still call readable on a dead object.
    for (GSource* source : {source_, groupSource_})
        if (source) {
            g_source_destroy(source);
            g_source_unref(source);
        }
    if (dropTimer_)
        g_source_remove(dropTimer_);
    // The timer that would have told the last drops is gone, so they are logged here.
    tellDrops(this);
    if (announceTo_)
        g_object_unref(announceTo_);
    if (groupSocket_)
        g_object_unref(groupSocket_);
    g_object_unref(socket_);
}

GSource* DiscoveryResponder::watch(GSocket* socket)
{
    GSource* source = g_socket_create_source(socket, G_IO_IN, nullptr);
    g_source_set_callback(source, G_SOURCE_FUNC(readable), this, nullptr);
    g_source_attach(source, nullptr);
    return source;
}

void DiscoveryResponder::joinGroup()
{
    // The group on the interface of the cameras' address, and
    // announcements sent out of it, one hop.
    ip_mreq membership{};
    inet_pton(AF_INET, MulticastGroup, &membership.imr_multiaddr);
    inet_pton(AF_INET, settings_.listen.c_str(), &membership.imr_interface);
    const int group = g_socket_get_fd(groupSocket_);
    setsockopt(group, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
    // Only the group joined here, not every group the host is in; and the
    // unicast socket (bound to any address with --listen 0.0.0.0) none, so
    // a probe to the group is answered once.
    const int none = 0;
    setsockopt(group, IPPROTO_IP, IP_MULTICAST_ALL, &none, sizeof none);
    const int unicast = g_socket_get_fd(socket_);
    setsockopt(unicast, IPPROTO_IP, IP_MULTICAST_ALL, &none, sizeof none);
    // Announcements go out of this socket and not the group's, so the sending interface and hop
    // limit are set here.
    setsockopt(unicast, IPPROTO_IP, IP_MULTICAST_IF, &membership.imr_interface, sizeof membership.imr_interface);
    g_socket_set_multicast_ttl(socket_, 1);
}

// Left to the caller, so that cameras are announced only when asked; Bye is sent whether or not
// this was called.
void DiscoveryResponder::hello()
{
    announce(true);
}

std::string DiscoveryResponder::message(const char* action, const char* to, const std::string& relatesTo,
                                        const std::function<void(pugi::xml_node)>& body)
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node envelope = document.append_child("env:Envelope");
    // The prefixes are declared on the envelope because body uses them, even inside text:
    // dn:NetworkVideoTransmitter in wsd:Types means nothing without xmlns:dn.
    envelope.append_attribute("xmlns:env") = Soap12Namespace;
    envelope.append_attribute("xmlns:wsa") = Addressing;
    envelope.append_attribute("xmlns:wsd") = Discovery;
    envelope.append_attribute("xmlns:dn") = NetworkNamespace;
    envelope.append_attribute("xmlns:tds") = DeviceNamespace;
    pugi::xml_node header = envelope.append_child("env:Header");
    add(header, "wsa:MessageID", uuidUrn());
    if (!relatesTo.empty())
        add(header, "wsa:RelatesTo", relatesTo);
    add(header, "wsa:To", to);
    add(header, "wsa:Action", std::string(Discovery) + "/" + action);
    pugi::xml_node sequence = add(header, "wsd:AppSequence");
    // WS-Discovery orders messages by this pair: the instance is the start time in seconds, so it
    // grows after a restart, when the message number begins at 1 again.
    sequence.append_attribute("InstanceId") = static_cast<long long>(instance_);
    sequence.append_attribute("MessageNumber") = ++messageNumber_;
    body(envelope.append_child("env:Body"));
    return xmlText(document);
}

void DiscoveryResponder::appendCamera(pugi::xml_node parent, const DiscoveredCamera& camera, const std::string& host,
                                      bool all) const
{
    // The endpoint address is all that a Bye carries; it must be the same as in the Hello for
    // listeners to pair them.
    add(add(parent, "wsa:EndpointReference"), "wsa:Address", camera.endpointUuid);
    if (!all)
        return;
    add(parent, "wsd:Types", "dn:NetworkVideoTransmitter tds:Device");
    std::string scopes;
    for (const std::string& scope : camera.scopes)
        scopes += (scopes.empty() ? "" : " ") + scope;
    add(parent, "wsd:Scopes", scopes);
    const std::string& own = camera.host.empty() ? host : camera.host;
    // A colon means IPv6, and in a URL such a host needs brackets to keep it apart from the port.
    const std::string bracketed = own.find(':') != std::string::npos ? "[" + own + "]" : own;
    add(parent, "wsd:XAddrs", "http://" + bracketed + ":" + std::to_string(camera.onvifPort) + "/onvif/device_service");
    add(parent, "wsd:MetadataVersion", "1");
}

void DiscoveryResponder::announce(bool hello)
{
    if (!announceTo_)
        return;
    const std::string host = cameraHost(announceTo_);
    for (const DiscoveredCamera& camera : cameras_)
        send(message(hello ? "Hello" : "Bye", DiscoveryTo, "",
                     [&](pugi::xml_node body) {
                         appendCamera(body.append_child(hello ? "wsd:Hello" : "wsd:Bye"), camera, host, hello);
                     }),
             announceTo_);
}

// The group socket is bound to a multicast address, which cannot be a sender's, so replies to
// group probes leave from here too.
void DiscoveryResponder::send(const std::string& text, GSocketAddress* to)
{
    g_socket_send_to(socket_, to, text.data(), text.size(), nullptr, nullptr);
}

std::string DiscoveryResponder::cameraHost(GSocketAddress* prober) const
{
    if (settings_.listen != "0.0.0.0" && settings_.listen != "::")
        return settings_.listen;
    // Listening everywhere: the address this machine reaches the prober
    // from is one the prober reaches the cameras at.
    GSocket* probe = g_socket_new(g_socket_address_get_family(prober), G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP,
                                  nullptr);
    std::string host = settings_.listen;
    // Connecting a UDP socket sends nothing; it makes the system choose a route and with it the
    // local address, which is then read. If that fails the listening address stands.
    if (probe && g_socket_connect(probe, prober, nullptr, nullptr)) {
        if (GSocketAddress* local = g_socket_get_local_address(probe, nullptr)) {
            gchar* text = g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(local)));
            host = text;
            g_free(text);
            g_object_unref(local);
        }
    }
    if (probe)
        g_object_unref(probe);
    return host;
}

std::vector<std::string> DiscoveryResponder::answer(std::string_view datagram, const std::string& host)
{
    std::vector<std::string> answers;
    SoapRequest probe;
    try {
        probe = readSoapRequest(datagram);
    } catch (const SoapFault&) {
        return answers; // not for us: a discovery responder stays silent
    }
    if (probe.operationName != "Probe" || namespaceUri(probe.operation) != Discovery)
        return answers;
    // Every type asked for must be one of the cameras'.
    if (const pugi::xml_node types = child(probe.operation, "Types"))
        for (const std::string_view type : words(types.child_value())) {
            // Prefixes are the prober's own choice, so the local name is compared together with
            // the namespace its prefix stands for. A single type that is not the cameras' silences
            // the answer; no Types at all accepts any.
            const auto colon = type.find(':');
            const std::string_view local = colon == std::string_view::npos ? type : type.substr(colon + 1);
            const std::string space = qnameNamespace(types, type);
            if (!((local == "NetworkVideoTransmitter" && space == NetworkNamespace)
                  || (local == "Device" && space == DeviceNamespace)))
                return answers;
        }
    std::vector<std::string_view> wanted;
    if (const pugi::xml_node scopes = child(probe.operation, "Scopes")) {
        // An absent MatchBy means the default rule; under any other rule no answer is better than
        // a match by the wrong one.
        const std::string matchBy = attribute(scopes, "MatchBy").value();
        if (!matchBy.empty() && matchBy != "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc3986")
            return answers;
        wanted = words(scopes.child_value());
    }
    // Echoed so that the prober can pair the answer with its probe.
    const std::string relatesTo = text(child(probe.header, "MessageID"));
    for (const DiscoveredCamera& camera : cameras_) {
        // A camera must meet all the wanted scopes, so with none wanted it matches.
        bool matches = true;
        for (const std::string_view scope : wanted)
            matches = matches && scopeMatches(scope, camera.scopes);
        if (!matches)
            continue;
        answers.push_back(message("ProbeMatches", AnonymousReplyTo, relatesTo, [&](pugi::xml_node body) {
            appendCamera(body.append_child("wsd:ProbeMatches").append_child("wsd:ProbeMatch"), camera, host, true);
        }));
    }
    return answers;
}

gboolean DiscoveryResponder::readable(GSocket* socket, GIOCondition, gpointer data)
{
    auto& self = *static_cast<DiscoveryResponder*>(data);
    std::string buffer(MaximumProbeBytes, '\0');
    GSocketAddress* from = nullptr;
    const gssize size = g_socket_receive_from(socket, &from, buffer.data(), buffer.size(), nullptr, nullptr);
    if (size > 0 && from) {
        gchar* source = g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(from)));
        // Asked before the parse, so a flood costs little work per datagram.
        const bool admitted = self.limit_.admit(source, ProbeRateLimit::Clock::now());
        g_free(source);
        if (admitted) {
            buffer.resize(static_cast<std::size_t>(size));
            for (const std::string& answer : self.answer(buffer, self.cameraHost(from)))
                self.send(answer, from);
        } else if (!self.dropTimer_) {
            // The first drop starts a single one-second timer and later ones join its report, so a
            // flood gives one log round a second.
            self.dropTimer_ = g_timeout_add_seconds(1, [](gpointer data) {
                auto& responder = *static_cast<DiscoveryResponder*>(data);
                // Cleared since the source ends itself; a stale id would keep later drops from
                // starting a timer and be removed again by the destructor.
                responder.dropTimer_ = 0;
                tellDrops(data);
                return gboolean(G_SOURCE_REMOVE);
            }, &self);
        }
    }
    if (from)
        g_object_unref(from);
    return G_SOURCE_CONTINUE;
}

gboolean DiscoveryResponder::tellDrops(gpointer data)
{
    auto& self = *static_cast<DiscoveryResponder*>(data);
    for (const auto& [source, count] : self.limit_.takeDrops())
        self.log_.write(CamsimLog::ProbesDropped{source, count});
    return G_SOURCE_REMOVE;
}
