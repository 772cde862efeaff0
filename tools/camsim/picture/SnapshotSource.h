#pragma once
#include <cstddef>
#include <functional>
#include <string>

// Takes JPEG pictures of a camera's view.
class SnapshotSource {
public:
    virtual ~SnapshotSource() = default;
    // The view at the profile's size, as it is now; `done` gets the JPEG
    // (empty when encoding failed) on the main context, at once or later.
    virtual void take(std::size_t profile, std::function<void(std::string jpeg)> done) = 0;
};
