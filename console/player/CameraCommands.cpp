#include "CameraCommands.h"

#include "Failure.h"

CameraCommands::CameraCommands(OnvifClient client, std::chrono::seconds timeout,
                               std::function<void(const std::string&)> failed)
    : client_(std::move(client)), timeout_(timeout), failed_(std::move(failed)), thread_([this] { serve(); })
{
}

CameraCommands::~CameraCommands()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        queue_.clear();
    }
    ready_.notify_one();
    thread_.join();
}

void CameraCommands::send(Command command)
{
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(command));
    }
    ready_.notify_one();
}

void CameraCommands::serve()
{
    for (;;) {
        Command command;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (closing_)
                return;
            command = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            client_.setDeadline(std::chrono::steady_clock::now() + timeout_);
            command(client_);
        } catch (const std::exception& failure) {
            failed_(failure.what());
        }
    }
}
