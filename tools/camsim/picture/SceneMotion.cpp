/*
 * Answers for a given time whether the scene moves, how far the motion has gone and when to look
 * again. Scheduled spans are computed from the start time; only the triggered one is stored.
 * current() joins the two, and progress() and nextChange() build on it. guard_ covers triggered_
 * alone, as the schedule and start time are const.
 */
#include "SceneMotion.h"

#include <algorithm>

SceneMotion::SceneMotion(std::optional<Schedule> schedule, Clock::time_point start)
    : schedule_(schedule), start_(start)
{
}

void SceneMotion::trigger(Clock::time_point now, Clock::duration lasts)
{
    const std::lock_guard lock(guard_);
    // Extending keeps the old begin and never shortens: 10 s triggered at 0 s and 3 s more at 8 s
    // end at 11 s.
    if (triggered_ && triggered_->end > now)
        triggered_->end = std::max(triggered_->end, now + lasts);
    else
        triggered_ = Span{now, now + lasts};
}

std::optional<SceneMotion::Span> SceneMotion::scheduled(Clock::time_point now) const
{
    if (!schedule_ || schedule_->every <= Clock::duration::zero())
        return std::nullopt;
    const auto sinceStart = now - start_;
    if (sinceStart < schedule_->every)
        return Span{start_ + schedule_->every, start_ + schedule_->every + schedule_->lasts};
    // The integer division counts whole periods. With every 10 s and lasts 3 s, 12 s falls in 10
    // to 13, while 14 s gives the next span, 20 to 23.
    const auto begin = start_ + (sinceStart / schedule_->every) * schedule_->every;
    if (now < begin + schedule_->lasts)
        return Span{begin, begin + schedule_->lasts};
    return Span{begin + schedule_->every, begin + schedule_->every + schedule_->lasts};
}

std::optional<SceneMotion::Span> SceneMotion::current(Clock::time_point now) const
{
    std::optional<Span> under;
    if (const auto planned = scheduled(now); planned && planned->begin <= now)
        under = planned;
    const std::lock_guard lock(guard_);
    if (triggered_ && triggered_->begin <= now && now < triggered_->end) {
        // Overlapping motions are one: from the earlier start to the later end.
        if (!under || triggered_->end > under->end)
            under = Span{under ? std::min(under->begin, triggered_->begin) : triggered_->begin, triggered_->end};
    }
    return under;
}

std::optional<double> SceneMotion::progress(Clock::time_point now) const
{
    const auto span = current(now);
    if (!span)
        return std::nullopt;
    const std::chrono::duration<double> done = now - span->begin;
    const std::chrono::duration<double> whole = span->end - span->begin;
    // current() returns only spans with begin <= now < end, so whole is above zero.
    return std::clamp(done / whole, 0.0, 0.999);
}

std::optional<SceneMotion::Clock::time_point> SceneMotion::nextChange(Clock::time_point now) const
{
    if (const auto span = current(now))
        return span->end;
    std::optional<Clock::time_point> next;
    if (const auto planned = scheduled(now))
        next = planned->begin;
    // Locked only after current() has returned, as that locks guard_ itself and a std::mutex is
    // not recursive.
    const std::lock_guard lock(guard_);
    if (triggered_ && triggered_->begin > now && (!next || triggered_->begin < *next))
        next = triggered_->begin;
    return next;
}
