#pragma once
// The self-test run: walks the step list, asks the host through its callback and waits for
// what the host feeds back.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "plugins/bench/bench_projects.h"
#include "plugins/plugin_api.h"

namespace kn {

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// The run event (manual reset).
class BenchSignal {
 public:
  virtual ~BenchSignal() = default;
  virtual void Set() = 0;
  virtual void Reset() = 0;
  // True when set within ms (kWaitForever: no limit).
  virtual bool Wait(uint32_t ms) = 0;
};

struct BenchTimings {
  uint32_t startDelayMs = 500;
  uint32_t replyWaitMs = 1000;  // a still-waiting request follows each such wait without a feed
};

class BenchSequencer {
 public:
  explicit BenchSequencer(BenchPlan& plan) : plan_(plan) {}

  // BenchRun with a callback: clears the run state and attaches the new run event.
  void Prepare(BenchSignal* signal);
  // The test thread's body. onEnd runs after the last step, before the closing request (type 4).
  void Run(BenchRequestCallback callback, const BenchTimings& timings, const std::function<void()>& onEnd = {});
  // BenchRun without a callback.
  void Stop();
  void Feed(int type, const void* data);

  int phase() const { return phase_; }

 private:
  enum class Woken { Fed, TimedOut, Stopped };
  Woken WaitFeed(uint32_t ms);
  void HandleStep(BenchRequestCallback cb, int step);
  void Report(BenchRequestCallback cb, int step, uint32_t value);
  void Advance(int step);
  uint32_t VersionCheck();

  BenchPlan& plan_;

  std::mutex signalLock_;
  BenchSignal* signal_ = nullptr;
  std::atomic<bool> stop_{false};

  // Fed values, written by the host's threads. A feed is counted so that one that arrives
  // while the test thread is between its wait and the event's reset still wakes it.
  std::mutex fedLock_;
  uint32_t feeds_ = 0;
  uint32_t seen_ = 0;
  uint32_t result_ = 0;
  uint32_t measured_ = 0;
  uint32_t answer_ = 0;
  uint8_t identity_[kTestIdentitySize] = {};
  uint8_t versions_[8] = {};
  bool versionsFed_ = false;

  // Test thread only.
  size_t index_ = 0;
  std::atomic<int> phase_{0};
};

}  // namespace kn
