#pragma once
#include "HttpExchange.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class HttpConnectionSet;

// How long a connection may sit in each state before it is closed.
struct HttpTimeouts {
    std::chrono::milliseconds idle{30000};        // between requests, or an answer not taken
    std::chrono::milliseconds halfRequest{10000}; // from a request's first byte to its last
    std::chrono::milliseconds linger{2000};       // reading what follows an answer that closes
};

// One client connection of a camera's HTTP side, served on the default main
// context: reads requests one at a time, hands each to the camera, writes
// its answer (at once or later), and closes when the client does, when it
// stays idle or half-sent too long, or when its camera's set closes it.
// While an answer is put off the connection still reads, so a client that
// goes is let go at once; what it sends meanwhile waits, bounded.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    // Serves one request; `reply` answers it.
    using Handler = std::function<void(HttpRequest, HttpReply)>;
    // Writes the Date header's value for an answer.
    using Dater = std::function<std::string()>;

    HttpConnection(GSocket* socket, HttpConnectionSet& set, Handler handler, Dater date, std::size_t maximumBody,
                   HttpTimeouts timeouts);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Starts reading. Called once, after the set holds the connection.
    void start();
    // Closes the socket at once and leaves the set; an answer still to come
    // is dropped.
    void close();
    // Whether the client has closed its side, whatever it sent before.
    bool peerClosed() const;

private:
    enum class Phase { Reading, Answering, Writing, Lingering };

    static gboolean ready(GSocket* socket, GIOCondition condition, gpointer self);
    static gboolean timedOut(gpointer self);
    void release();
    void receive();
    void serveNext();
    void serveOne();
    void answer(std::uint64_t serial, HttpAnswer answer);
    void write(std::string text);
    void flush();
    void watch(GIOCondition condition);
    void arm(std::chrono::milliseconds after);

    GSocket* socket_;
    HttpConnectionSet& set_;
    const Handler handler_;
    const Dater date_;
    const std::size_t maximumBody_;
    const HttpTimeouts timeouts_;
    std::string client_;
    std::string localHost_;
    int localPort_ = 0;
    Phase phase_ = Phase::Reading;
    std::string in_;
    std::string out_;
    bool closeAfterAnswer_ = false;
    bool continueSent_ = false;
    bool head_ = false;           // the request being answered is a HEAD: no body goes back
    bool requestStarted_ = false; // bytes of a request have come, so the half-request limit runs
    std::uint64_t serial_ = 0;    // of the request being answered: a late answer to a gone one is dropped
    GSource* watch_ = nullptr;
    GIOCondition watching_ = GIOCondition(0);
    GSource* timer_ = nullptr;
    bool closed_ = false;
    bool serving_ = false; // in serveNext
    bool again_ = false;   // serveNext was asked for again meanwhile
};

// The status line's reason for a status camsim answers with.
const char* httpReason(int status);
