#pragma once
#include "JobsimProcess.h"
#include "LoopbackPort.h"
#include "RawServer.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The far end the server fields point at while a test row runs: nobody, a
// server answering fixed bytes, or a jobsim with options of its own. Each
// row of a table carries how to start its peer, and the peer lives only
// during that row.
struct Peer {
    int port = 0;
    std::unique_ptr<RefusingPort> refusing;
    std::unique_ptr<RawServer> raw;
    std::unique_ptr<JobsimProcess> jobsim;
    std::thread helper; // joined when the peer goes

    ~Peer()
    {
        if (helper.joinable())
            helper.join();
    }
};

using StartPeer = std::function<void(Peer&)>;

// A port that refuses every connection.
inline StartPeer nobodyListening()
{
    return [](Peer& peer) {
        peer.refusing = std::make_unique<RefusingPort>();
        peer.port = peer.refusing->port();
    };
}

// A peer answering with the bytes made when the row runs, so large answers
// live only during their own row.
inline StartPeer answering(std::function<std::string()> bytes)
{
    return [bytes = std::move(bytes)](Peer& peer) {
        peer.raw = std::make_unique<RawServer>(bytes());
        peer.port = peer.raw->port();
    };
}

inline StartPeer jobsimWith(std::vector<std::string> options)
{
    return [options = std::move(options)](Peer& peer) {
        peer.jobsim = std::make_unique<JobsimProcess>(options);
        peer.port = peer.jobsim->port();
    };
}
