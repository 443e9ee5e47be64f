/*
 * Stores events under a mutex while transport threads keep adding them, and hands out copies so
 * that a test can read without blocking those threads. The waiting methods poll such copies, so a
 * predicate runs with the lock free.
 */
#pragma once
// Records the transport's callback calls from its threads, for tests to wait on.
#include <windows.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kn_test {

struct BlCall {
  int event, link;
  std::vector<uint8_t> data;
  DWORD thread;
};

class BlEvents {
 public:
  void Add(int event, int link, const uint8_t* data, int length) {
    std::lock_guard<std::mutex> g(m_);
    // The bytes are copied, so an entry outlives the callback's buffer. Null data gives an empty
    // vector, whatever the length says.
    calls_.push_back(
        {event, link, data ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>(), GetCurrentThreadId()});
  }
  std::vector<BlCall> Calls() {
    std::lock_guard<std::mutex> g(m_);
    return calls_;
  }
  std::vector<int> Codes() {
    std::vector<int> out;
    for (const BlCall& c : Calls()) out.push_back(c.event);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(m_);
    calls_.clear();
  }
  // Waits (pumping this thread's messages) until pred holds; false after ms.
  bool WaitFor(const std::function<bool(const std::vector<BlCall>&)>& pred, DWORD ms = 5000) {
    const DWORD start = GetTickCount();
    for (;;) {
      if (pred(Calls())) return true;
      // The unsigned difference stays right when the tick counter wraps. The predicate is tried
      // before the time, so even ms = 0 gets one look.
      if (GetTickCount() - start > ms) return false;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(5);
    }
  }
  bool WaitForEvent(int event, DWORD ms = 5000) {
    return WaitFor(
        [event](const std::vector<BlCall>& calls) {
          for (const BlCall& c : calls)
            if (c.event == event) return true;
          return false;
        },
        ms);
  }

 private:
  std::mutex m_;
  std::vector<BlCall> calls_;
};

}  // namespace kn_test
