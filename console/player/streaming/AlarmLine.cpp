/*
 * Builds the alarm line of a location and sends it over a TCP connection of its own, on a worker
 * that spaces and bounds the lines. send() decides under the lock whether a line is queued,
 * deferred, coalesced or dropped; deliver() later runs on the worker, parses the target, sends and
 * hands the outcome to the window. The jobs hold the state they share with the sender by
 * shared_ptr, so one still running after the sender has gone finds it alive.
 */
#include "AlarmLine.h"

#include "Failure.h"
#include "HttpTransport.h"
#include "TcpReach.h"

#include <QString>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

using namespace std::chrono;

namespace {

// Owns a file descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Puts back the brackets that parse() took off: "::1" and "8001" give "[::1]:8001".
std::string targetText(const AlarmTarget& target)
{
    return (target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host) + ":" + target.port;
}

bool digitsOnly(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string causeOf(const TcpReach& reach)
{
    switch (reach.outcome) {
    case TcpReach::Outcome::Refused: return "refused (is the alarm listener running?)";
    case TcpReach::Outcome::Cancelled: return "given up as the console closes";
    default: return reach.why;
    }
}

} // namespace

std::string alarmLine(const std::string& location) { return "CH:" + location + "#AD:1"; }

std::string alarmLineBytes(const std::string& location)
{
    return QString::fromStdString(alarmLine(location)).toLocal8Bit().toStdString();
}

AlarmTarget AlarmTarget::parse(const std::string& text)
{
    const auto refuse = [&text] {
        return Failure("MotionAlarmTo \"" + text + "\" is no HOST:PORT (for instance 127.0.0.1:8001)");
    };
    // The last colon splits host from port: "[::1]:8001" gives "[::1]" and "8001". Without
    // brackets, "::1:8001" gives the host "::1", whose colons have it refused below.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        throw refuse();
    AlarmTarget target{text.substr(0, colon), text.substr(colon + 1)};
    if (target.host.size() >= 2 && target.host.front() == '[' && target.host.back() == ']')
        target.host = target.host.substr(1, target.host.size() - 2);
    else if (target.host.find(':') != std::string::npos)
        throw refuse(); // an IPv6 address goes in brackets
    if (target.host.find_first_of("[]") != std::string::npos)
        throw refuse(); // brackets only around an address, never in it
    // The order protects std::stoi, which throws its own exceptions on text without digits or a
    // number past int: only one to five digits reach it. "70000" gets that far and fails the
    // range.
    if (target.host.empty() || !digitsOnly(target.port) || target.port.size() > 5 || std::stoi(target.port) < 1
        || std::stoi(target.port) > 65535)
        throw refuse();
    return target;
}

void sendAlarmLine(const AlarmTarget& target, const std::string& bytes, milliseconds timeout, HttpCancel* cancel)
{
    const std::string failed = "The alarm line to " + targetText(target) + " was not sent: ";
    // Taken before connecting, so connecting and waiting for room share one limit: with 5 s, a
    // connection that took 3 s leaves 2 s.
    const auto deadline = steady_clock::now() + timeout;
    int connected = -1;
    const TcpReach reach = reachTcp(target.host, std::stoi(target.port), timeout, cancel, &connected);
    if (!reach.connected())
        throw Failure(failed + causeOf(reach));
    // Owns the descriptor from here on, so it is closed on the throws below as well as at the end.
    const Descriptor socket(connected);
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL makes a peer that has gone an error here instead of a SIGPIPE, which by
        // default ends the process. Fewer bytes than asked may be taken; the loop sends the rest.
        const ssize_t n = ::send(socket.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN)
            throw Failure(failed + "the connection broke (" + std::strerror(errno) + ")");
        // A line is a few bytes: a listener that takes none of them within
        // the time left is given up.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        pollfd writable{socket.get(), POLLOUT, 0};
        // A negative time would make poll wait without limit, so it is checked first. A poll that
        // fails, as on a signal, goes round the loop again with the time left worked out anew.
        if (left <= milliseconds(0) || ::poll(&writable, 1, static_cast<int>(left.count())) == 0)
            throw Failure(failed + "no room to send within " + std::to_string(duration_cast<seconds>(timeout).count())
                          + " s");
    }
}

// `guard` covers lastTaken, deferred and unsent; target and told are const and read without it.
struct AlarmLineSender::Shared {
    Shared(std::string target, Told told) : target(std::move(target)), told(std::move(told)) {}

    const std::string target;
    const Told told;
    HttpCancel cancel; // cancelled as the sender goes
    std::mutex guard;
    // When each location's last line was taken, for the spacing.
    std::map<std::string, steady_clock::time_point> lastTaken;
    // Locations whose motion started again within the spacing: one line each
    // once it has passed, waiting on the worker.
    std::set<std::string> deferred;
    Unsent unsent;
};

AlarmLineSender::AlarmLineSender(std::string target, ToWindow toWindow, Told told)
    : target_(target), shared_(std::make_shared<Shared>(std::move(target), std::move(told))),
      worker_(std::move(toWindow), [shared = shared_] { shared->cancel.cancel(); })
{
}

AlarmLineSender::~AlarmLineSender() = default;

AlarmLineSender::Taken AlarmLineSender::send(const std::string& location)
{
    const std::lock_guard lock(shared_->guard);
    const auto now = steady_clock::now();
    // The line already waiting stands for this start too. Starts at 0, 0.3 and 0.6 s are Queued,
    // Deferred and Coalesced, and the second line is due at 1 s.
    if (shared_->deferred.contains(location)) {
        ++shared_->unsent.coalesced;
        return Taken::Coalesced;
    }
    // The deferred lines wait on the worker too.
    if (worker_.waiting() >= MostWaiting) {
        ++shared_->unsent.dropped;
        return Taken::Dropped;
    }
    const auto last = shared_->lastTaken.find(location);
    if (last != shared_->lastTaken.end() && now - last->second < Spacing) {
        shared_->deferred.insert(location);
        worker_.postAt(last->second + Spacing, [shared = shared_, location](Worker::Turn& turn) {
            {
                // The mark goes before the sending, so a start during the delivery gets a line of
                // its own. The lock is released before deliver(), or send() would wait on the
                // network.
                const std::lock_guard lock(shared->guard);
                shared->deferred.erase(location);
                shared->lastTaken[location] = steady_clock::now();
            }
            deliver(*shared, location, turn);
        });
        return Taken::Deferred;
    }
    // Forgets locations whose spacing has passed, so the map does not grow with each location ever
    // seen.
    std::erase_if(shared_->lastTaken, [&](const auto& taken) {
        return now - taken.second >= Spacing && !shared_->deferred.contains(taken.first);
    });
    shared_->lastTaken[location] = now;
    worker_.post([shared = shared_, location](Worker::Turn& turn) { deliver(*shared, location, turn); });
    return Taken::Queued;
}

AlarmLineSender::Unsent AlarmLineSender::unsent() const
{
    const std::lock_guard lock(shared_->guard);
    return shared_->unsent;
}

// A target that does not parse is told here as the line's failure, like a broken connection, since
// the constructor takes the text unchecked.
void AlarmLineSender::deliver(Shared& shared, const std::string& location, Worker::Turn& turn)
{
    const std::string line = alarmLine(location);
    std::string failure;
    try {
        sendAlarmLine(AlarmTarget::parse(shared.target), alarmLineBytes(location), Timeout, &shared.cancel);
    } catch (const std::exception& trouble) {
        failure = trouble.what();
    }
    turn.toWindow([told = shared.told, line, failure] { told(line, failure); });
}
