#pragma once
// Records the events a transport plug-in hands its TransportEventCallback, for tests that
// drive the real plug-in. The callback has no context argument, so the recorder is global.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kn_test {

struct TransportEvent {
  int event;
  int link;
  std::string data;
};

class EventRecorder {
 public:
  void Add(int event, int link, const uint8_t* data, int length) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(
        {event, link,
         data && length > 0 ? std::string(reinterpret_cast<const char*>(data), size_t(length)) : std::string()});
    changed_.notify_all();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }
  std::vector<TransportEvent> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // Waits until pred(events) holds or ms have passed; returns whether it held.
  bool WaitFor(const std::function<bool(const std::vector<TransportEvent>&)>& pred, int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(events_); });
  }
  int Count(int event, int link) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountIn(events_, event, link);
  }
  // Bytes of every data event of a link, joined in order.
  std::string Data(int dataEvent, int link) {
    std::lock_guard<std::mutex> lock(mutex_);
    return DataIn(events_, dataEvent, link);
  }
  bool WaitCount(int event, int link, int atLeast, int ms) {
    return WaitFor([&](const auto& e) { return CountIn(e, event, link) >= atLeast; }, ms);
  }
  bool WaitData(int dataEvent, int link, const std::string& want, int ms) {
    return WaitFor([&](const auto& e) { return DataIn(e, dataEvent, link).size() >= want.size(); }, ms) &&
           Data(dataEvent, link) == want;
  }

  static int CountIn(const std::vector<TransportEvent>& events, int event, int link) {
    int n = 0;
    for (const auto& e : events)
      if (e.event == event && (link < 0 || e.link == link)) ++n;
    return n;
  }
  static std::string DataIn(const std::vector<TransportEvent>& events, int dataEvent, int link) {
    std::string out;
    for (const auto& e : events)
      if (e.event == dataEvent && e.link == link) out += e.data;
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TransportEvent> events_;
};

// Polls pred every 10 ms until it holds or ms have passed.
template <typename F>
bool WaitUntil(F pred, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace kn_test
