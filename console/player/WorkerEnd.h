#pragma once
#include <chrono>
#include <mutex>
#include <thread>

// Ends a worker thread as its owner goes. The worker tells its end by setting
// `shared.ended` under `shared.guard` and notifying `shared.changed`; the
// owner waits for that until `deadline`, then joins the worker, or lets go of
// one still in a call nothing can interrupt (a host name looked up): it holds
// the shared state itself, and the closed gate keeps it from the window.
template <typename Shared>
void endWorker(std::thread &worker, Shared &shared,
               std::chrono::steady_clock::time_point deadline) {
  bool ended = false;
  {
    std::unique_lock lock(shared.guard);
    ended = shared.changed.wait_until(lock, deadline,
                                      [&shared] { return shared.ended; });
  }
  if (ended)
    worker.join();
  else
    worker.detach();
  shared.gate.close();
}
