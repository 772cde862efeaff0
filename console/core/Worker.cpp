/*
 * Runs queued jobs on one thread in order of due time, and waits only a limited time for that
 * thread at the end. Owner and thread share a Turn: postAt() fills its queue under guard_ and
 * wakes serve(), which takes the front job once it is due. stop() sets closing_, empties the queue
 * and calls the interrupt; the destructor then waits for ended_ and shuts gate_, which pass()
 * holds during a call. Where both locks are held, gate_ is taken before guard_.
 */
#include "Worker.h"

#include <algorithm>

Worker::Worker(ToWindow toWindow, std::function<void()> interrupt)
    : turn_(std::make_shared<Turn>(std::move(toWindow))), interrupt_(std::move(interrupt))
{
    thread_ = std::thread([turn = turn_] { turn->serve(); });
}

Worker::~Worker()
{
    stop();
    bool ended = false;
    {
        std::unique_lock lock(turn_->guard_);
        // std::thread has no timed join, so ended_ is awaited instead; if stop() ran 400 ms
        // earlier, 600 ms remain.
        ended = turn_->changed_.wait_until(lock, stopped_ + JoinLimit, [this] { return turn_->ended_; });
    }
    if (ended)
        thread_.join();
    else
        thread_.detach();
    const std::lock_guard lock(turn_->gate_);
    turn_->open_ = false;
}

void Worker::postAt(Clock::time_point due, Job job)
{
    {
        const std::lock_guard lock(turn_->guard_);
        if (turn_->closing_)
            return;
        std::deque<Turn::Queued>& queue = turn_->queue_;
        // Ties run in posting order: with 10, 20, 30 queued, a new 20 goes just before 30.
        const auto place = std::upper_bound(queue.begin(), queue.end(), due,
                                            [](Clock::time_point due, const Turn::Queued& queued) {
                                                return due < queued.due;
                                            });
        queue.insert(place, {due, std::move(job)});
    }
    turn_->changed_.notify_all();
}

std::size_t Worker::waiting() const
{
    const std::lock_guard lock(turn_->guard_);
    return turn_->queue_.size();
}

void Worker::stop()
{
    if (stopping_)
        return;
    stopping_ = true;
    stopped_ = Clock::now();
    // Declared outside the lock's scope, so the dropped jobs are destroyed after guard_ is
    // released.
    std::deque<Turn::Queued> dropped;
    {
        const std::lock_guard lock(turn_->guard_);
        turn_->closing_ = true;
        dropped.swap(turn_->queue_);
    }
    turn_->changed_.notify_all();
    if (interrupt_)
        interrupt_();
}

Worker::ToWindow Worker::toWindow() const
{
    return [turn = turn_](std::function<void()> change) { turn->toWindow(std::move(change)); };
}

bool Worker::Turn::stopping() const
{
    const std::lock_guard lock(guard_);
    return closing_;
}

bool Worker::Turn::pause(Clock::duration delay)
{
    std::unique_lock lock(guard_);
    return changed_.wait_for(lock, delay, [this] { return closing_; });
}

void Worker::Turn::toWindow(std::function<void()> change)
{
    pass([&] {
        if (toWindow_ && !stopping())
            toWindow_(std::move(change));
    });
}

void Worker::Turn::serve()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(guard_);
            // Checked again after each wake, since a job due earlier may now be in front.
            while (!closing_ && (queue_.empty() || queue_.front().due > Clock::now())) {
                if (queue_.empty())
                    changed_.wait(lock);
                else
                    changed_.wait_until(lock, queue_.front().due);
            }
            if (closing_)
                break;
            job = std::move(queue_.front().job);
            queue_.pop_front();
        }
        job(*this);
    }
    {
        const std::lock_guard lock(guard_);
        ended_ = true;
    }
    changed_.notify_all();
}
