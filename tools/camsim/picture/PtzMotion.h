#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

// A pan-tilt-zoom position in the generic spaces: pan and tilt -1..1, zoom 0..1.
struct PtzPosition {
    double pan = 0;
    double tilt = 0;
    double zoom = 0;
};

// Speeds as fractions of full speed, each above 0 and at most 1.
struct PtzSpeed {
    double pan = 0.5;
    double tilt = 0.5;
    double zoom = 0.5;
};

struct PtzStatus {
    PtzPosition position;
    bool panTiltMoving = false;
    bool zoomMoving = false;
    bool touring = false;
};

// The camera head: where it points and how it moves there. Moves take time,
// as on a real camera: at full speed pan and tilt cross their whole range in
// two seconds, and so does zoom. The state is worked out from the clock when
// asked, so a move needs no thread of its own. Safe to use from any thread.
class PtzMotion {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double PanTiltUnitsPerSecond = 1.0;
    static constexpr double ZoomUnitsPerSecond = 0.5;

    static bool inRange(const PtzPosition& position);
    static PtzPosition clamped(const PtzPosition& position);

    // Each axis heads for its target at its own speed.
    void moveTo(const PtzPosition& target, const PtzSpeed& speed);
    // Signed velocities (fractions of full speed) until `duration` has passed
    // or the axis reaches the end of its range.
    void moveAt(const PtzPosition& velocity, Clock::duration duration);
    void stop(bool panTilt, bool zoom);
    // Goes to each spot in turn and stays there `stay`, round and round,
    // until stopped or given another move.
    void tour(std::vector<PtzPosition> spots, Clock::duration stay, const PtzSpeed& speed);

    PtzStatus status();
    PtzPosition position() { return status().position; }

private:
    struct Axis {
        enum class Mode { Idle, ToTarget, AtVelocity };
        Axis(double lowest, double highest, double unitsPerSecond)
            : lowest(lowest), highest(highest), unitsPerSecond(unitsPerSecond)
        {
        }
        double value = 0;
        double lowest;
        double highest;
        double unitsPerSecond; // at full speed
        Mode mode = Mode::Idle;
        double target = 0;
        double rate = 0;          // units per second; signed for AtVelocity
        Clock::time_point until;  // end of an AtVelocity move

        void headFor(double goal, double speed);
        void advance(Clock::time_point from, Clock::time_point to);
        double secondsToArrive() const;
    };
    struct Tour {
        std::vector<PtzPosition> spots;
        std::size_t next = 0;
        Clock::duration stay{};
        PtzSpeed speed;
        std::optional<Clock::time_point> stayUntil; // set while staying at a spot
    };

    void advance(Clock::time_point now);
    void headFor(const PtzPosition& target, const PtzSpeed& speed);

    std::mutex mutex_;
    std::array<Axis, 3> axes_{{{-1, 1, PanTiltUnitsPerSecond}, {-1, 1, PanTiltUnitsPerSecond},
                               {0, 1, ZoomUnitsPerSecond}}};
    Clock::time_point updated_ = Clock::now();
    std::optional<Tour> tour_;
};
