/*
 * Makes JPEG pictures of a camera's view away from the main context. take() counts a picture in
 * and queues a job on GLib's thread pool, work() draws and compresses it there through encode(),
 * and finished() hands the bytes back on the context take() was called from. The count under
 * guard_ lets the destructor wait out running work. The shared alive flag, of which each job holds
 * a copy, outlives the encoder and tells late callbacks to do nothing.
 */
#include "SnapshotEncoder.h"

#include "Camera.h"
#include "FrameSource.h"

#include <gio/gio.h>
#include <turbojpeg.h>

namespace {

struct TurboJpegFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

} // namespace

// Owned by its task and freed with it. By the time finished() runs, `encoder` may refer to a
// destroyed object, so only `alive` may be consulted there.
struct SnapshotEncoder::Job {
    SnapshotEncoder& encoder;
    std::size_t profile;
    std::function<void(std::string)> done;
    std::shared_ptr<bool> alive;
    std::string jpeg;
};

SnapshotEncoder::SnapshotEncoder(Camera& camera) : camera_(camera) {}

SnapshotEncoder::~SnapshotEncoder()
{
    std::unique_lock lock(guard_);
    idle_.wait(lock, [this] { return working_ == 0; });
    *alive_ = false;
}

std::string SnapshotEncoder::encode(std::size_t index)
{
    const StreamProfile& profile = camera_.streams.profiles[index];
    FrameRenderer renderer(camera_.scene.get(), camera_.name, profile.width, profile.height);
    const I420Image& picture = renderer.render(liveFrameState(camera_, 0));

    const std::unique_ptr<void, TurboJpegFree> compressor(tjInitCompress());
    if (!compressor)
        return {};
    // Chroma is halved both ways in 4:2:0: a picture 640 wide has strides 640, 320 and 320.
    const unsigned char* planes[3] = {picture.y(), picture.u(), picture.v()};
    const int strides[3] = {picture.width(), picture.width() / 2, picture.width() / 2};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompressFromYUVPlanes(compressor.get(), planes, picture.width(), strides, picture.height(),
                                               TJSAMP_420, &jpeg, &size, Quality, TJFLAG_FASTDCT);
    std::string bytes;
    if (failed == 0)
        bytes.assign(reinterpret_cast<const char*>(jpeg), size);
    // The buffer was allocated by the library, so it goes back through its own free function.
    tjFree(jpeg);
    return bytes;
}

void SnapshotEncoder::take(std::size_t profile, std::function<void(std::string jpeg)> done)
{
    {
        const std::lock_guard lock(guard_);
        ++working_;
    }
    GTask* task = g_task_new(nullptr, nullptr, reinterpret_cast<GAsyncReadyCallback>(finished), nullptr);
    g_task_set_task_data(task, new Job{*this, profile, std::move(done), alive_, {}},
                         [](gpointer job) { delete static_cast<Job*>(job); });
    g_task_run_in_thread(task, reinterpret_cast<GTaskThreadFunc>(work));
    // The running task keeps its own reference, so the job lasts until finished() has run.
    g_object_unref(task);
}

void SnapshotEncoder::work(void* task, void*, void* data, void*)
{
    auto& job = *static_cast<Job*>(data);
    job.jpeg = job.encoder.encode(job.profile);
    {
        // Told under the lock: once it is let go, the encoder may be gone.
        const std::lock_guard lock(job.encoder.guard_);
        --job.encoder.working_;
        job.encoder.idle_.notify_all();
    }
    g_task_return_boolean(G_TASK(task), TRUE);
}

void SnapshotEncoder::finished(void*, void* result, void*)
{
    auto& job = *static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    if (*job.alive)
        job.done(std::move(job.jpeg));
}
