#pragma once
// The host callback of the link tests: records each event with a copy of its data.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kn_test {

struct Recorded {
  int32_t event = -1;
  int32_t status = 0;
  std::vector<uint8_t> data;
};

class LinkRecorder {
 public:
  static void Callback(int32_t event, const void* data);
  void Clear();
  // Waits (up to 10 s) for the next not yet taken event of that code.
  Recorded WaitFor(int32_t event);
  int Count(int32_t event);
  // Waits until n events of that code arrived (up to 10 s); their count.
  int WaitCount(int32_t event, int n);
  std::vector<Recorded> All();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Recorded> events_;
  std::vector<bool> taken_;
};

LinkRecorder& Recorder();
std::u16string ReadoutWide(const std::vector<uint8_t>& r, size_t offset, size_t maxChars);

}  // namespace kn_test
