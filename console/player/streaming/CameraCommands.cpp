/*
 * Keeps a camera's unsent commands in a locked deque and runs them on one worker. send() edits the
 * deque and posts a turn; sendNext() runs whatever is in front when its turn comes, so a turn
 * belongs to no particular command. The turns share ownership of the queue with the sender.
 */
#include "CameraCommands.h"

#include <algorithm>
#include <deque>
#include <mutex>

// The commands not yet sent, in their order. The worker gets one turn per
// command handed to send(); a turn whose command was replaced finds none.
struct CameraCommands::Queue {
    Queue(OnvifClient client, std::chrono::seconds timeout, std::function<void(const std::string&)> failed)
        : client(std::move(client)), timeout(timeout), failed(std::move(failed))
    {
    }

    struct Queued {
        Kind kind;
        Command command;
    };

    OnvifClient client; // the worker's own
    const std::chrono::seconds timeout;
    const std::function<void(const std::string&)> failed;
    std::mutex guard;
    std::deque<Queued> commands;
};

CameraCommands::CameraCommands(OnvifClient client, std::chrono::seconds timeout, Hooks hooks)
    : queue_(std::make_shared<Queue>(std::move(client), timeout, std::move(hooks.failed))),
      canceller_(queue_->client), worker_(std::move(hooks.toWindow), [canceller = canceller_]() mutable {
          canceller.cancel();
      })
{
    // Set before a turn can be posted, so the worker does not use the client meanwhile.
    if (hooks.observer)
        queue_->client.setObserver(worker_.gated(std::move(hooks.observer)));
}

void CameraCommands::send(Kind kind, Command command)
{
    {
        const std::lock_guard lock(queue_->guard);
        std::deque<Queue::Queued>& commands = queue_->commands;
        // A setting replaces nothing. With a setting and a move queued, a stop removes the move
        // and leaves the stop, then the setting.
        if (kind != Kind::Setting)
            std::erase_if(commands, [kind](const Queue::Queued& queued) {
                return queued.kind == Kind::Move || queued.kind == kind;
            });
        if (kind == Kind::Stop)
            commands.push_front({kind, std::move(command)});
        else
            commands.push_back({kind, std::move(command)});
    }
    worker_.post([queue = queue_](Worker::Turn& turn) { sendNext(*queue, turn); });
}

void CameraCommands::sendNext(Queue& queue, Worker::Turn& turn)
{
    // Moved out under the lock but run after it, so send() does not wait for the network.
    Command command;
    {
        const std::lock_guard lock(queue.guard);
        if (queue.commands.empty())
            return;
        command = std::move(queue.commands.front().command);
        queue.commands.pop_front();
    }
    try {
        // Counted from the command's start: time spent in the queue does not shorten it.
        queue.client.setDeadline(std::chrono::steady_clock::now() + queue.timeout);
        command(queue.client);
    } catch (const std::exception& failure) {
        // Cancelled as the camera goes, nobody is told.
        turn.toWindow([failed = queue.failed, text = std::string(failure.what())] { failed(text); });
    }
}
