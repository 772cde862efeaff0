#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A thread of its own for work the window must not wait on: it runs the jobs
// handed to it one after the other, each from its due time on, in the order
// they fall due. stop() drops the jobs not started and ends the call in
// flight through `interrupt` (a connection cancelled); the owner then waits
// for the thread at most JoinLimit since stop(), and lets go of one still in
// a call nothing interrupts (a host name looked up). What a job tells the
// window goes through toWindow() and gated(): both shut as the worker goes,
// so a thread let go reaches nothing the window owns.
class Worker {
public:
    using Clock = std::chrono::steady_clock;
    // Hands a function to the window's thread to run there; never runs it.
    using ToWindow = std::function<void(std::function<void()>)>;
    class Turn;
    using Job = std::function<void(Turn&)>;

    // The longest the owner waits for the thread once it stopped.
    static constexpr std::chrono::seconds JoinLimit{1};

    // `toWindow` may be empty for a worker that tells the window nothing;
    // `interrupt` runs on the owner's thread as the worker stops.
    explicit Worker(ToWindow toWindow, std::function<void()> interrupt = {});
    // stop(), then waits for the thread until JoinLimit has passed since
    // stop(), or lets it go.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void post(Job job) { postAt(Clock::now(), std::move(job)); }
    // Runs `job` once `due` has come and the jobs due before it have run.
    void postAt(Clock::time_point due, Job job);
    // Jobs waiting their turn, not yet started.
    std::size_t waiting() const;
    // Drops the jobs waiting and ends the call in flight; returns without
    // waiting, so other parts can end meanwhile. Nothing is posted after.
    void stop();

    // Hands a function to the window's thread while the worker runs.
    ToWindow toWindow() const;
    // `call` as it may be called from the worker's thread (an observer of
    // its calls): it runs until the worker is gone, the owner kept from
    // going meanwhile.
    template <typename... Args>
    std::function<void(Args...)> gated(std::function<void(Args...)> call) const;

private:
    std::shared_ptr<Turn> turn_;
    std::function<void()> interrupt_;
    Clock::time_point stopped_;
    bool stopping_ = false;
    std::thread thread_;
};

// What a job sees of its worker, on the worker's thread. Shared with the
// thread, so one let go still finds it.
class Worker::Turn {
public:
    explicit Turn(ToWindow toWindow) : toWindow_(std::move(toWindow)) {}

    bool stopping() const;
    // Waits out `delay`; true when the worker stopped first.
    bool pause(Clock::duration delay);
    // Hands `change` to the window's thread, unless the worker stopped.
    void toWindow(std::function<void()> change);
    // Runs `call` unless the owner has gone: the owner waits for it.
    template <typename Call>
    void pass(Call&& call)
    {
        const std::lock_guard lock(gate_);
        if (open_)
            call();
    }

private:
    friend class Worker;
    struct Queued {
        Clock::time_point due;
        Job job;
    };

    void serve();

    const ToWindow toWindow_;
    mutable std::mutex guard_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    bool closing_ = false;
    bool ended_ = false;
    // Held while the thread calls into what the owner has; closed as the
    // owner goes, which waits for the call under way.
    std::mutex gate_;
    bool open_ = true;
};

template <typename... Args>
std::function<void(Args...)> Worker::gated(std::function<void(Args...)> call) const
{
    return [turn = turn_, call = std::move(call)](Args... args) { turn->pass([&] { call(args...); }); };
}
