/*
 * Owns a camera's connections through shared pointers and drops each one when its close calls back
 * into remove.
 */
#include "HttpConnectionSet.h"

#include "HttpConnection.h"

#include <vector>

bool HttpConnectionSet::admits()
{
    if (refusing_)
        return false;
    if (connections_.size() >= limit_) {
        // Collected first, since close erases from connections_ and would invalidate the iterator;
        // the copies also keep each object alive through its own close.
        std::vector<std::shared_ptr<HttpConnection>> gone;
        for (const auto& [raw, connection] : connections_)
            if (connection->peerClosed())
                gone.push_back(connection);
        for (const auto& connection : gone)
            connection->close();
    }
    return connections_.size() < limit_;
}

void HttpConnectionSet::remove(HttpConnection* connection)
{
    connections_.erase(connection);
}

void HttpConnectionSet::closeAll()
{
    std::vector<std::shared_ptr<HttpConnection>> all;
    for (const auto& [raw, connection] : connections_)
        all.push_back(connection);
    for (const auto& connection : all)
        connection->close();
}
