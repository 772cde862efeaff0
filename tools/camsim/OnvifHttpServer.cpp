#include "OnvifHttpServer.h"

#include "HttpExchange.h"
#include "OnvifEndpoint.h"

#include <memory>
#include <stdexcept>

namespace {

template <typename T>
struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref<T>>;

// "127.0.0.1", or an IPv6 address in brackets, and the port of a socket address.
std::pair<std::string, int> hostAndPort(GSocketAddress* address)
{
    if (!address || !G_IS_INET_SOCKET_ADDRESS(address))
        return {"", 0};
    GInetSocketAddress* inet = G_INET_SOCKET_ADDRESS(address);
    const std::unique_ptr<gchar, decltype(&g_free)> text(
        g_inet_address_to_string(g_inet_socket_address_get_address(inet)), g_free);
    std::string host = text.get();
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return {host, g_inet_socket_address_get_port(inet)};
}

} // namespace

// One request on its way to its answer: the message is held until then,
// and paused while its answer is put off.
struct OnvifHttpServer::Exchange {
    const OnvifHttpServer& server;
    SoupServerMessage* message; // a reference of its own
    bool paused = false;
    bool answered = false;

    Exchange(const OnvifHttpServer& server, SoupServerMessage* message)
        : server(server), message(SOUP_SERVER_MESSAGE(g_object_ref(message)))
    {
    }
    ~Exchange() { g_object_unref(message); }

    void pause()
    {
        if (!answered && !paused) {
            soup_server_message_pause(message);
            paused = true;
        }
    }
    void send(HttpAnswer answer)
    {
        if (answered)
            return;
        answered = true;
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        for (const auto& [name, value] : answer.headers)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        server.setDate(message);
        soup_server_message_set_status(message, static_cast<guint>(answer.status), nullptr);
        soup_server_message_set_response(message, answer.contentType.empty() ? nullptr : answer.contentType.c_str(),
                                         SOUP_MEMORY_COPY, answer.body.data(), answer.body.size());
        if (paused)
            soup_server_message_unpause(message);
    }
};

OnvifHttpServer::OnvifHttpServer(int delayMs, CamsimClock clock)
    : server_(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", "camsim", nullptr))), delayMs_(delayMs),
      clock_(clock)
{
    soup_server_add_early_handler(server_, nullptr, early, this, nullptr);
    soup_server_add_handler(server_, nullptr, handle, this, nullptr);
}

OnvifHttpServer::~OnvifHttpServer()
{
    for (const guint timer : std::set<guint>(delayed_))
        g_source_remove(timer);
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

int OnvifHttpServer::listen(OnvifEndpoint& endpoint, const std::string& address, int port)
{
    const auto fail = [&](GError* error) {
        const std::string reason = error ? error->message : "unknown cause";
        if (error)
            g_error_free(error);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " + reason);
    };
    const Owned<GInetAddress> inet(g_inet_address_new_from_string(address.c_str()));
    if (!inet)
        fail(nullptr);
    GError* error = nullptr;
    const Owned<GSocket> socket(
        g_socket_new(g_inet_address_get_family(inet.get()), G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error));
    if (!socket)
        fail(error);
    const Owned<GSocketAddress> wanted(g_inet_socket_address_new(inet.get(), static_cast<guint16>(port)));
    if (!g_socket_bind(socket.get(), wanted.get(), TRUE, &error) || !g_socket_listen(socket.get(), &error)
        || !soup_server_listen_socket(server_, socket.get(), static_cast<SoupServerListenOptions>(0), &error))
        fail(error);
    const Owned<GSocketAddress> bound(g_socket_get_local_address(socket.get(), &error));
    if (!bound)
        fail(error);
    const int boundPort = hostAndPort(bound.get()).second;
    endpoints_[boundPort] = &endpoint;
    return boundPort;
}

void OnvifHttpServer::setDate(SoupServerMessage* message) const
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
    GDateTime* now = g_date_time_new_from_unix_utc(seconds);
    const std::unique_ptr<char, decltype(&g_free)> date(soup_date_time_to_string(now, SOUP_DATE_HTTP), g_free);
    g_date_time_unref(now);
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Date", date.get());
}

void OnvifHttpServer::early(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self)
{
    // A body is read whole before it is handled: refuse what would not fit
    // before reading it.
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
    guint status = 0;
    if (encoding == SOUP_ENCODING_CHUNKED || encoding == SOUP_ENCODING_EOF)
        status = SOUP_STATUS_LENGTH_REQUIRED;
    else if (encoding == SOUP_ENCODING_CONTENT_LENGTH
             && soup_message_headers_get_content_length(headers) > static_cast<goffset>(MaximumRequestBytes))
        status = SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE;
    if (status == 0)
        return;
    static_cast<OnvifHttpServer*>(self)->setDate(message);
    soup_server_message_set_status(message, status, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection", "close");
}

void OnvifHttpServer::handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data)
{
    auto& self = *static_cast<OnvifHttpServer*>(data);
    const auto [host, port] = hostAndPort(soup_server_message_get_local_address(message));
    const auto found = self.endpoints_.find(port);
    if (found == self.endpoints_.end()) {
        self.setDate(message);
        soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        return;
    }
    OnvifEndpoint& endpoint = *found->second;
    if (endpoint.unreachable()) {
        // A camera cut off answers nothing: the connection just ends.
        GIOStream* connection = soup_server_message_steal_connection(message);
        g_io_stream_close(connection, nullptr, nullptr);
        g_object_unref(connection);
        return;
    }

    HttpRequest request;
    request.method = soup_server_message_get_method(message);
    GUri* uri = soup_server_message_get_uri(message);
    request.path = g_uri_get_path(uri);
    request.target = request.path;
    if (const char* query = g_uri_get_query(uri))
        request.target += std::string("?") + query;
    GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
    request.body.assign(bytes ? bytes : "", size);
    g_bytes_unref(body);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    const char* contentType = soup_message_headers_get_one(headers, "Content-Type");
    request.contentType = contentType ? contentType : "";
    const char* authorization = soup_message_headers_get_one(headers, "Authorization");
    request.authorization = authorization ? authorization : "";
    request.localHost = host;
    request.localPort = port;
    const char* client = soup_server_message_get_remote_host(message);
    request.client = client ? client : "";

    auto exchange = std::make_shared<Exchange>(self, message);
    HttpReply reply = [exchange](HttpAnswer answer) { exchange->send(std::move(answer)); };
    if (self.delayMs_ > 0) {
        // Held back on a timer, so other requests go on meanwhile.
        exchange->pause();
        struct Delayed {
            OnvifHttpServer& server;
            OnvifEndpoint& endpoint;
            HttpRequest request;
            HttpReply reply;
            guint timer = 0;
        };
        auto* delayed = new Delayed{self, endpoint, std::move(request), std::move(reply)};
        delayed->timer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(self.delayMs_),
            [](gpointer data) {
                auto& held = *static_cast<Delayed*>(data);
                held.endpoint.serve(held.request, std::move(held.reply));
                return gboolean(G_SOURCE_REMOVE);
            },
            delayed,
            [](gpointer data) {
                auto* held = static_cast<Delayed*>(data);
                held->server.delayed_.erase(held->timer);
                delete held;
            });
        self.delayed_.insert(delayed->timer);
        return;
    }
    endpoint.serve(request, std::move(reply));
    exchange->pause(); // an answer put off
}
