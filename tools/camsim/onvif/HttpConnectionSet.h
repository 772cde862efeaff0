#pragma once
#include <cstddef>
#include <memory>
#include <map>

class HttpConnection;

// The HTTP connections of one camera: at most `limit` at once, the next
// refused at once. Closing all of them, or refusing new ones for a while,
// is how a camera drops off the network.
class HttpConnectionSet {
public:
    static constexpr std::size_t DefaultLimit = 64;

    explicit HttpConnectionSet(std::size_t limit = DefaultLimit) : limit_(limit) {}
    ~HttpConnectionSet() { closeAll(); }
    HttpConnectionSet(const HttpConnectionSet&) = delete;
    HttpConnectionSet& operator=(const HttpConnectionSet&) = delete;

    // Whether a new connection may join now (under the limit, not
    // refusing). At the limit, connections their clients have closed and
    // not yet been seen to are let go first.
    bool admits();
    void add(const std::shared_ptr<HttpConnection>& connection) { connections_.emplace(connection.get(), connection); }
    // Called by a connection as it closes.
    void remove(HttpConnection* connection);

    // Closes every connection of the camera at once; answers still to come
    // go nowhere.
    void closeAll();
    // While refusing, each new connection is closed as it comes.
    void refuse(bool refusing) { refusing_ = refusing; }
    bool refusing() const { return refusing_; }
    std::size_t size() const { return connections_.size(); }

private:
    const std::size_t limit_;
    bool refusing_ = false;
    std::map<HttpConnection*, std::shared_ptr<HttpConnection>> connections_;
};
