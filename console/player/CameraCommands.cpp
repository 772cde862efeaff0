/*
 * Runs queued commands one at a time on a worker thread, which takes each from the front of a
 * locked queue and calls it with the client. Owner and worker share the state, so a worker that
 * outlives its owner still has valid memory. Failures go to the window as functions posted through
 * the gate. Destruction marks the state closing, empties the queue, wakes the worker, cancels the
 * client and only then hands the thread to endWorker().
 */
#include "CameraCommands.h"

#include "CallGate.h"
#include "WorkerEnd.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

struct CameraCommands::Shared {
    Shared(OnvifClient client, std::chrono::seconds timeout, Hooks hooks)
        : client(std::move(client)), timeout(timeout), hooks(std::move(hooks))
    {
    }

    void post(std::function<void()> function)
    {
        gate.pass([&] { hooks.toWindow(std::move(function)); });
    }

    struct Queued {
        Kind kind;
        Command command;
    };

    OnvifClient client; // the thread's own
    const std::chrono::seconds timeout;
    const Hooks hooks;
    CallGate gate;
    std::mutex guard;
    std::condition_variable changed;
    std::deque<Queued> queue;
    bool closing = false;
    bool ended = false;
};

CameraCommands::CameraCommands(OnvifClient client, std::chrono::seconds timeout, Hooks hooks)
    : shared_(std::make_shared<Shared>(std::move(client), timeout, std::move(hooks))), canceller_(shared_->client)
{
    // The observer is stored in the client that Shared owns, so it captures a plain pointer: a
    // shared one would keep Shared alive through itself.
    if (shared_->hooks.observer)
        shared_->client.setObserver([shared = shared_.get()](const OnvifExchange& exchange) {
            shared->gate.pass([&] { shared->hooks.observer(exchange); });
        });
    thread_ = std::thread([shared = shared_] { serve(shared); });
}

CameraCommands::~CameraCommands()
{
    {
        const std::lock_guard lock(shared_->guard);
        shared_->closing = true;
        shared_->queue.clear();
    }
    shared_->changed.notify_all();
    canceller_.cancel();
    endWorker(thread_, *shared_, std::chrono::steady_clock::now() + JoinLimit);
}

void CameraCommands::send(Kind kind, Command command)
{
    {
        const std::lock_guard lock(shared_->guard);
        if (shared_->closing)
            return;
        std::deque<Shared::Queued>& queue = shared_->queue;
        // With a stop, a setting and move A queued, a new move B leaves stop, setting, B; a new
        // stop instead drops A and the old stop and leaves stop, setting.
        if (kind != Kind::Setting)
            std::erase_if(queue, [kind](const Shared::Queued& queued) {
                return queued.kind == Kind::Move || queued.kind == kind;
            });
        if (kind == Kind::Stop)
            queue.push_front({kind, std::move(command)});
        else
            queue.push_back({kind, std::move(command)});
    }
    shared_->changed.notify_all();
}

CameraCommands::ToWindow CameraCommands::toWindow() const
{
    return [shared = shared_](std::function<void()> function) { shared->post(std::move(function)); };
}

void CameraCommands::serve(const std::shared_ptr<Shared>& shared)
{
    for (;;) {
        Command command;
        {
            std::unique_lock lock(shared->guard);
            shared->changed.wait(lock, [&] { return shared->closing || !shared->queue.empty(); });
            if (shared->closing)
                break;
            command = std::move(shared->queue.front().command);
            shared->queue.pop_front();
        }
        try {
            // The time runs from the command's start, not from send(). The lock is free by now, so
            // send() does not wait for the network.
            shared->client.setDeadline(std::chrono::steady_clock::now() + shared->timeout);
            command(shared->client);
        } catch (const std::exception& failure) {
            // The destructor sets closing before it cancels, so a failure caused by the cancel
            // finds it set here.
            const std::unique_lock lock(shared->guard);
            if (shared->closing)
                break; // cancelled as the camera goes: nobody is told
            shared->post([failed = shared->hooks.failed, text = std::string(failure.what())] { failed(text); });
        }
    }
    {
        const std::lock_guard lock(shared->guard);
        shared->ended = true;
    }
    shared->changed.notify_all();
}
