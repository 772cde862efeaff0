#pragma once
#include "SnapshotSource.h"

#include <condition_variable>
#include <memory>
#include <mutex>

struct Camera;

// JPEG pictures of one camera's view, drawn by the same renderer as its
// streams at the profile's size, as the head points now, and encoded with
// libjpeg-turbo straight from the planar picture. Each is made on a thread
// of GLib's pool and handed back on the main context, which meanwhile
// serves everything else: a camera's first picture also draws its scene,
// which takes a while.
class SnapshotEncoder : public SnapshotSource {
public:
    static constexpr int Quality = 85;

    explicit SnapshotEncoder(Camera& camera);
    // Waits for pictures being made; those made but not yet handed back are
    // dropped.
    ~SnapshotEncoder() override;
    SnapshotEncoder(const SnapshotEncoder&) = delete;
    SnapshotEncoder& operator=(const SnapshotEncoder&) = delete;

    void take(std::size_t profile, std::function<void(std::string jpeg)> done) override;
    // The JPEG of the view at the profile's size; empty when encoding failed.
    std::string encode(std::size_t profile);

private:
    struct Job;
    static void work(void* task, void* source, void* job, void* cancellable);
    static void finished(void* source, void* result, void* data);

    Camera& camera_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // read on the main context only
    std::mutex guard_;
    std::condition_variable idle_;
    int working_ = 0; // pictures being made on the pool
};
