/*
 * Sends alarm lines over TCP from a worker thread, so that the caller does not wait for the
 * network. send() decides under the guard whether a location is queued, deferred, merged with a
 * deferred one or dropped. serve() takes one location at a time, opens a new connection for it and
 * passes the outcome back through toWindow. The sender and its thread both hold Shared by
 * shared_ptr, so the thread's data stays valid after the sender is gone. The destructor sets
 * closing, empties both queues and wakes the thread wherever it waits.
 */
#include "AlarmLine.h"

#include "CallGate.h"
#include "Failure.h"
#include "WorkerEnd.h"

#include <QString>

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <mutex>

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
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct AddressList {
    addrinfo* first = nullptr;
    // Frees the list on the exceptions thrown inside the address loop too.
    ~AddressList()
    {
        if (first)
            ::freeaddrinfo(first);
    }
};

std::string targetText(const AlarmTarget& target)
{
    // Puts back the brackets that parse() took off: host "::1" and port "8001" give "[::1]:8001".
    return (target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host) + ":" + target.port;
}

bool digitsOnly(const std::string& text)
{
    // Signs and blanks fail as well, which std::stoi would have let through.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Waits until `fd` is ready for `events`, or `stop` is readable, or the
// deadline passes; throws for the last two.
void await(int fd, short events, int stop, steady_clock::time_point deadline, const std::string& failed,
           milliseconds timeout)
{
    for (;;) {
        // Worked out anew on each turn, so interrupted polls do not lengthen the wait. The cast
        // cuts fractions: less than a millisecond left counts as expired.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds(0))
            throw Failure(failed + "no connection within " + std::to_string(duration_cast<seconds>(timeout).count())
                          + " s");
        pollfd watched[] = {{fd, events, 0}, {stop, POLLIN, 0}};
        // A negative stop leaves the second entry out of the poll, and the wait cannot then be cut
        // short.
        const int ready = ::poll(watched, stop >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw Failure(failed + std::strerror(errno));
        // Tested before fd, so closing wins when both are ready.
        if (stop >= 0 && watched[1].revents)
            throw Failure(failed + "given up as the console closes");
        // Also true for POLLERR and POLLHUP, which poll reports unasked; the caller learns the
        // error from its next socket call.
        if (watched[0].revents)
            return;
    }
}

std::string causeOf(int error)
{
    switch (error) {
    case ECONNREFUSED: return "refused (is the alarm listener running?)";
    case ETIMEDOUT: return "no answer";
    default: return std::strerror(error);
    }
}

} // namespace

std::string alarmLine(const std::string& location) { return "CH:" + location + "#AD:1"; }

std::string alarmLineBytes(const std::string& location)
{
    // The bytes follow the system's locale, so their number can differ from that of the UTF-8
    // text.
    return QString::fromStdString(alarmLine(location)).toLocal8Bit().toStdString();
}

AlarmTarget AlarmTarget::parse(const std::string& text)
{
    const auto refuse = [&text] {
        return Failure("MotionAlarmTo \"" + text + "\" is no HOST:PORT (for instance 127.0.0.1:8001)");
    };
    // The last colon parts host from port, as an IPv6 address has colons of its own: "[::1]:8001"
    // gives "[::1]" and "8001".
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
    // The order matters: std::stoi runs only on one to five digits, at most 99999, so it can
    // neither throw nor overflow. "0" and "65536" are refused by the range.
    if (target.host.empty() || !digitsOnly(target.port) || target.port.size() > 5 || std::stoi(target.port) < 1
        || std::stoi(target.port) > 65535)
        throw refuse();
    return target;
}

void sendAlarmLine(const AlarmTarget& target, const std::string& bytes, milliseconds timeout, int stop)
{
    const std::string failed = "The alarm line to " + targetText(target) + " was not sent: ";
    // Set once: the name lookup, the attempts at all addresses and the sending draw on the same
    // timeout.
    const auto deadline = steady_clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    AddressList addresses;
    if (const int error = ::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &addresses.first))
        throw Failure(failed + "no such host (" + ::gai_strerror(error) + ")");

    // The first address that takes the connection; the last one's trouble otherwise.
    std::string trouble = "no address";
    for (const addrinfo* address = addresses.first; address; address = address->ai_next) {
        // Non-blocking, so that the waiting happens in await(), where stop can end it. Each turn
        // of the loop closes its own socket, also on continue.
        const Descriptor socket(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                         address->ai_protocol));
        if (socket.get() < 0)
            throw Failure(failed + std::strerror(errno));
        if (::connect(socket.get(), address->ai_addr, address->ai_addrlen) != 0) {
            // EINPROGRESS is the usual answer of a non-blocking connect; other errors move on to
            // the next address.
            if (errno != EINPROGRESS) {
                trouble = causeOf(errno);
                continue;
            }
            // Running out of time or being stopped throws out of the whole function; only a failed
            // connection leads to the next address.
            await(socket.get(), POLLOUT, stop, deadline, failed, timeout);
            int error = 0;
            // Writable means only that the attempt is over; SO_ERROR tells how it ended, with 0
            // for connected.
            socklen_t size = sizeof error;
            ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0) {
                trouble = causeOf(error);
                continue;
            }
        }
        // One call may take only part of the bytes: if 4 of 10 are accepted, the next call starts
        // at offset 4 with 6 left.
        for (std::size_t sent = 0; sent < bytes.size();) {
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error here instead of a SIGPIPE.
            const ssize_t n = ::send(socket.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                await(socket.get(), POLLOUT, stop, deadline, failed, timeout);
                continue;
            }
            if (n <= 0)
                throw Failure(failed + "the connection broke (" + std::strerror(errno) + ")");
            sent += static_cast<std::size_t>(n);
        }
        // Success means the system has taken all the bytes; no reply is read, and closing the
        // socket ends the exchange.
        return;
    }
    throw Failure(failed + trouble);
}

struct AlarmLineSender::Shared {
    Shared(std::string target, ToWindow toWindow, Told told)
        : target(std::move(target)), toWindow(std::move(toWindow)), told(std::move(told)),
          stop(::eventfd(0, EFD_CLOEXEC))
    {
    }

    // When the first deferred line may go. Under the guard.
    steady_clock::time_point nextDue() const
    {
        // Stays at max() when nothing is deferred; serve() tests for that first and waits without
        // a time limit.
        auto due = steady_clock::time_point::max();
        for (const std::string& location : deferred) {
            const auto last = lastTaken.find(location);
            due = std::min(due, last == lastTaken.end() ? steady_clock::now() : last->second + Spacing);
        }
        return due;
    }
    // Queues the deferred lines whose spacing has passed; whether a line
    // waits its turn. Under the guard.
    bool takeDeferred()
    {
        const auto now = steady_clock::now();
        for (auto location = deferred.begin(); location != deferred.end();) {
            const auto last = lastTaken.find(*location);
            if (last != lastTaken.end() && now - last->second < Spacing) {
                ++location;
                continue;
            }
            // The spacing runs from the moment a line is queued, not from when it is sent.
            lastTaken[*location] = now;
            locations.push_back(*location);
            location = deferred.erase(location);
        }
        // Lines that send() queued directly count too, so true does not mean that a deferred one
        // was moved.
        return !locations.empty();
    }

    void tell(const std::string& line, const std::string& failure)
    {
        // The callback owns copies of told, line and failure, so it needs nothing of Shared when
        // the window runs it. An empty failure means the line was sent.
        gate.pass([&] { toWindow([told = told, line, failure] { told(line, failure); }); });
    }

    const std::string target;
    const ToWindow toWindow;
    const Told told;
    const Descriptor stop; // readable once the sender goes
    CallGate gate;
    std::mutex guard;
    std::condition_variable changed;
    std::deque<std::string> locations;
    // When each location's last line was taken, for the spacing.
    std::map<std::string, steady_clock::time_point> lastTaken;
    // Locations whose motion started again within the spacing: one line each
    // once it has passed.
    std::set<std::string> deferred;
    // Counts coalesced and dropped calls; a deferred one is not counted, as its line is still to
    // go.
    Unsent unsent;
    bool closing = false;
    bool ended = false;
};

// target_ copies the text that the initialiser of shared_ moves away, so it must be declared
// before shared_.
AlarmLineSender::AlarmLineSender(std::string target, ToWindow toWindow, Told told)
    : target_(target), shared_(std::make_shared<Shared>(std::move(target), std::move(toWindow), std::move(told)))
{
    // Captures the shared state and not this, so the thread does not touch the sender itself.
    thread_ = std::thread([shared = shared_] { serve(shared); });
}

AlarmLineSender::~AlarmLineSender()
{
    {
        // Setting closing under the guard keeps the worker from missing it between its test and
        // its wait.
        const std::lock_guard lock(shared_->guard);
        shared_->closing = true;
        shared_->locations.clear();
        shared_->deferred.clear();
    }
    shared_->changed.notify_all();
    const std::uint64_t one = 1;
    // The notification reaches a worker waiting for lines, this one a worker inside poll. An
    // eventfd takes an 8-byte number; as nobody reads it, stop stays readable for every later
    // wait.
    [[maybe_unused]] const ssize_t written = ::write(shared_->stop.get(), &one, sizeof one);
    endWorker(thread_, *shared_, std::chrono::steady_clock::now() + JoinLimit);
}

AlarmLineSender::Taken AlarmLineSender::send(const std::string& location)
{
    {
        const std::lock_guard lock(shared_->guard);
        const auto now = steady_clock::now();
        // Comes before the limit, so a location already deferred is reported as coalesced even
        // when the queues are full.
        if (shared_->deferred.contains(location)) {
            ++shared_->unsent.coalesced;
            return Taken::Coalesced;
        }
        // Both queues count together, so takeDeferred() can move lines between them without
        // checking the limit.
        if (shared_->locations.size() + shared_->deferred.size() >= MostWaiting) {
            ++shared_->unsent.dropped;
            return Taken::Dropped;
        }
        const auto last = shared_->lastTaken.find(location);
        // For a line taken at time t, motion at t + Spacing / 2 is deferred and its line falls due
        // at t + Spacing.
        if (last != shared_->lastTaken.end() && now - last->second < Spacing) {
            shared_->deferred.insert(location);
            // The worker may be waiting without a time limit or for a later line; it has to work
            // out the due time again.
            shared_->changed.notify_all();
            return Taken::Deferred;
        }
        // Times older than the spacing no longer hold anything back; removing them keeps the map
        // from growing with every location seen.
        std::erase_if(shared_->lastTaken, [&](const auto& taken) {
            return now - taken.second >= Spacing && !shared_->deferred.contains(taken.first);
        });
        shared_->lastTaken[location] = now;
        shared_->locations.push_back(location);
    }
    shared_->changed.notify_all();
    return Taken::Queued;
}

AlarmLineSender::Unsent AlarmLineSender::unsent() const
{
    const std::lock_guard lock(shared_->guard);
    return shared_->unsent;
}

void AlarmLineSender::serve(const std::shared_ptr<Shared>& shared)
{
    for (;;) {
        std::string location;
        {
            std::unique_lock lock(shared->guard);
            // Wakes may come without cause, so both conditions are tested again after each wait.
            // closing goes first: nothing more is queued once the sender is going.
            while (!shared->closing && !shared->takeDeferred())
                if (shared->deferred.empty())
                    shared->changed.wait(lock);
                else
                    shared->changed.wait_until(lock, shared->nextDue());
            if (shared->closing)
                break;
            location = std::move(shared->locations.front());
            shared->locations.pop_front();
        }
        // The guard is released by now, so send() is not held up while the network is slow.
        const std::string line = alarmLine(location);
        std::string failure;
        try {
            // Parsing here makes a bad target a failure reported for each line; an exception
            // leaving the thread would end the program.
            sendAlarmLine(AlarmTarget::parse(shared->target), alarmLineBytes(location), Timeout, shared->stop.get());
        } catch (const std::exception& trouble) {
            failure = trouble.what();
        }
        {
            const std::lock_guard lock(shared->guard);
            if (shared->closing)
                break; // given up as the player goes: nobody is told
        }
        // Called without the guard, which is not recursive: a callback that ran at once and called
        // send() or unsent() would otherwise lock up.
        shared->tell(line, failure);
    }
    {
        const std::lock_guard lock(shared->guard);
        // Set on the way out of the loop and announced below, after which the worker does no more
        // work on the lines.
        shared->ended = true;
    }
    shared->changed.notify_all();
}
