#pragma once
// The waits of a device session's sender thread: the queue wake-up and the wait for the
// answer to the frame in flight.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kn {

// A manual-reset event.
class ManualEvent {
 public:
  void Set() {
    std::lock_guard<std::mutex> g(m_);
    set_ = true;
    cv_.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> g(m_);
    set_ = false;
  }
  void Wait() {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [&] { return set_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_ = false;
};

// What the sender waits for: one frame at a time. The event routing claims the frame it
// answers and wakes the sender when its effects are done; a time-out and a claim are decided
// under the one lock, so a frame is never both answered and timed out, and a late answer can
// never end the wait of the next frame.
class PendingReply {
 public:
  struct Info {
    bool pending = false;
    int32_t command = 0;
    uint16_t crc = 0;
  };
  enum Outcome { Answered, TimedOut, Stopped };

  // Sender: a frame with a reply time-out goes out.
  void Begin(int32_t command, uint16_t crc) {
    std::lock_guard<std::mutex> g(m_);
    info_ = {true, command, crc};
    claimed_ = woken_ = false;
  }

  // Sender: waits for the answer or the time-out. An answer claimed before the time-out
  // ended the wait is waited for until its handling is done.
  Outcome Wait(int timeoutMs) {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return woken_ || stop_; });
    if (!stop_ && !woken_ && claimed_) cv_.wait(g, [&] { return woken_ || stop_; });
    Outcome r = stop_ ? Stopped : (claimed_ ? Answered : TimedOut);
    info_ = {};
    claimed_ = woken_ = false;
    return r;
  }

  // Event routing: the frame in flight, unclaimed (pending false when none).
  Info Peek() {
    std::lock_guard<std::mutex> g(m_);
    return claimed_ ? Info{} : info_;
  }

  // Event routing: takes the frame in flight when `match` accepts it; true when taken. The
  // taker must call Wake once its effects are done.
  template <typename Match>
  bool Claim(Match match, Info* taken) {
    std::lock_guard<std::mutex> g(m_);
    if (!info_.pending || claimed_ || !match(info_)) return false;
    claimed_ = true;
    *taken = info_;
    return true;
  }
  void Wake() {
    std::lock_guard<std::mutex> g(m_);
    if (claimed_) woken_ = true;
    cv_.notify_all();
  }

  // Ends any wait for good (the session is being destroyed).
  void Stop() {
    std::lock_guard<std::mutex> g(m_);
    stop_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  Info info_;
  bool claimed_ = false, woken_ = false, stop_ = false;
};

}  // namespace kn
