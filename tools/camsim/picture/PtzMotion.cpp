/*
 * Works out where pan, tilt and zoom stand at the moment of a call. The public calls that read or
 * change the motion take the lock and first bring the axes up to now, so time already passed
 * counts at the old speed before a new move is set. The private advance() and headFor() expect the
 * lock to be held; the mutex is not recursive, so code holding it must not call those public
 * methods. updated_ is the moment the axis values belong to.
 */
#include "PtzMotion.h"

#include <algorithm>
#include <cmath>

namespace {

using Seconds = std::chrono::duration<double>;

} // namespace

bool PtzMotion::inRange(const PtzPosition& position)
{
    // Both ends count as inside; a NaN fails the comparisons and is out of range.
    return std::abs(position.pan) <= 1 && std::abs(position.tilt) <= 1 && position.zoom >= 0 && position.zoom <= 1;
}

PtzPosition PtzMotion::clamped(const PtzPosition& position)
{
    return {std::clamp(position.pan, -1.0, 1.0), std::clamp(position.tilt, -1.0, 1.0),
            std::clamp(position.zoom, 0.0, 1.0)};
}

void PtzMotion::Axis::headFor(double goal, double speed)
{
    target = std::clamp(goal, lowest, highest);
    // Pan from 0 to 1 at speed 0.5 has a rate of 0.5 units a second and takes two seconds. The
    // speed must be above 0, as secondsToArrive() divides by the rate.
    rate = speed * unitsPerSecond;
    mode = target == value ? Mode::Idle : Mode::ToTarget;
}

void PtzMotion::Axis::advance(Clock::time_point from, Clock::time_point to)
{
    if (mode == Mode::ToTarget) {
        const double step = rate * Seconds(to - from).count();
        const double distance = target - value;
        if (std::abs(distance) <= step) {
            value = target;
            mode = Mode::Idle;
        } else
            value += std::copysign(step, distance);
    } else if (mode == Mode::AtVelocity) {
        // Time after the move's end does not count: 0.5 units a second for one second, looked at
        // after three, has moved 0.5.
        const auto end = std::min(to, until);
        if (end > from)
            value = std::clamp(value + rate * Seconds(end - from).count(), lowest, highest);
        // Exact comparison works because the clamp returns the end itself.
        const bool atEnd = (rate < 0 && value == lowest) || (rate > 0 && value == highest);
        if (to >= until || atEnd)
            mode = Mode::Idle;
    }
}

double PtzMotion::Axis::secondsToArrive() const
{
    return mode == Mode::ToTarget ? std::abs(target - value) / rate : 0;
}

void PtzMotion::headFor(const PtzPosition& target, const PtzSpeed& speed)
{
    axes_[0].headFor(target.pan, speed.pan);
    axes_[1].headFor(target.tilt, speed.tilt);
    axes_[2].headFor(target.zoom, speed.zoom);
}

// Brings the axes (and a tour) from the last update to `now`, one leg of a
// tour at a time, so a tour left unobserved for a while is still where it
// would be.
void PtzMotion::advance(Clock::time_point now)
{
    if (now <= updated_)
        return;
    // With legs of 2 s and stays of 5 s, a call 8 s after the start arrives at 2, leaves at 7 and
    // breaks out with updated_ at 7; the axes then move on for the last second.
    while (tour_) {
        if (tour_->stayUntil) {
            if (*tour_->stayUntil > now)
                break;
            updated_ = *tour_->stayUntil;
            tour_->stayUntil.reset();
            headFor(tour_->spots[tour_->next], tour_->speed);
            tour_->next = (tour_->next + 1) % tour_->spots.size();
            continue;
        }
        // The axis with the longest way to go in time decides when the leg ends.
        double seconds = 0;
        for (const Axis& axis : axes_)
            seconds = std::max(seconds, axis.secondsToArrive());
        const auto arrival = updated_ + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
        if (arrival > now)
            break;
        // The arrival is cut to whole clock ticks, so the axes are put on their targets rather
        // than moved by the time passed.
        for (Axis& axis : axes_) {
            if (axis.mode == Axis::Mode::ToTarget)
                axis.value = axis.target;
            axis.mode = Axis::Mode::Idle;
        }
        updated_ = arrival;
        tour_->stayUntil = arrival + tour_->stay;
    }
    for (Axis& axis : axes_)
        axis.advance(updated_, now);
    updated_ = now;
}

void PtzMotion::moveTo(const PtzPosition& target, const PtzSpeed& speed)
{
    const std::lock_guard lock(mutex_);
    advance(Clock::now());
    tour_.reset();
    headFor(target, speed);
}

void PtzMotion::moveAt(const PtzPosition& velocity, Clock::duration duration)
{
    const std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    advance(now);
    tour_.reset();
    const double velocities[] = {velocity.pan, velocity.tilt, velocity.zoom};
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        Axis& axis = axes_[i];
        // Axes given no velocity stop at once, even if they were heading for a target.
        axis.mode = velocities[i] == 0 ? Axis::Mode::Idle : Axis::Mode::AtVelocity;
        axis.rate = velocities[i] * axis.unitsPerSecond;
        axis.until = now + duration;
    }
}

void PtzMotion::stop(bool panTilt, bool zoom)
{
    const std::lock_guard lock(mutex_);
    advance(Clock::now());
    // Stopping either part ends the tour, while an axis not stopped finishes the move it is on.
    tour_.reset();
    if (panTilt)
        axes_[0].mode = axes_[1].mode = Axis::Mode::Idle;
    if (zoom)
        axes_[2].mode = Axis::Mode::Idle;
}

void PtzMotion::tour(std::vector<PtzPosition> spots, Clock::duration stay, const PtzSpeed& speed)
{
    const std::lock_guard lock(mutex_);
    advance(Clock::now());
    // There must be at least one spot, and the first is read before the list is moved away.
    headFor(spots.front(), speed);
    tour_ = Tour{std::move(spots), 0, stay, speed, std::nullopt};
    tour_->next = 1 % tour_->spots.size();
}

PtzStatus PtzMotion::status()
{
    const std::lock_guard lock(mutex_);
    advance(Clock::now());
    const auto moving = [](const Axis& axis) { return axis.mode != Axis::Mode::Idle; };
    return {{axes_[0].value, axes_[1].value, axes_[2].value},
            moving(axes_[0]) || moving(axes_[1]),
            moving(axes_[2]),
            tour_.has_value()};
}
