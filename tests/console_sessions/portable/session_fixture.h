#pragma once
// A console around the sessions for tests: its own SessionList, a fake protocol plug-in
// whose frames name their command, a recording transport, and recorded notifications.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/sessions/sessions.h"
#include "plugins/bench/bench_items.h"

namespace kn_test {

struct Note {
  int32_t dialog;
  int32_t code;
  std::vector<uint8_t> data;
  int32_t Link() const;  // the first i32 of the data, -1 without
};

struct Sent {
  int32_t link;
  std::vector<uint8_t> bytes;
  std::chrono::steady_clock::time_point at;
};

// Fake protocol: a built frame is {command, CRC lo, CRC hi, param bytes...}; its CRC counts
// from 0x1000. Time-outs per command id can be set by the test.
struct FakeProtocol {
  static int32_t timeouts[64];
  static std::atomic<uint16_t> nextCrc;
  static void Reset();
  static kn::ProtocolTable Table();
};

// Where the answer or time-out of a command went: one notification of a dialog (with the
// link as data), one bench result (FeedResult), or nothing.
constexpr int32_t kNowhere = 0;
constexpr int32_t kToBench = -1;
struct Routed {
  int32_t command;
  int32_t dialog;  // kNowhere, kToBench or a dialog
  int32_t code;    // the notification, or the bench result
};

class SessionTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Services as installed; tests may change fields and call Install again.
  kn::SessionServices services;
  void Install() { kn::InstallSessionServices(services); }

  int32_t curFunc = kn::LinkTcpServer;
  kn::LockedList sessions;
  kn::DeviceSession* current = nullptr;

  std::mutex mu;
  std::vector<Note> notes;
  std::vector<Sent> sent;
  std::vector<std::string> logLines;
  std::vector<std::pair<int, uint32_t>> benchFeeds;           // type, first u32 of the data
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> fed;  // context feeds: link, bytes

  std::vector<Note> Notes();
  std::vector<std::pair<int, uint32_t>> BenchFeeds();
  // Forgets what was recorded so far.
  void ClearRecords();
  // What was recorded since is exactly r for the session of `link`.
  void ExpectRouted(const Routed& r, int32_t link);
  std::vector<Sent> SentFrames();
  std::vector<std::string> Log();
  size_t SentCount();
  // Waits up to `ms` for the predicate.
  bool WaitFor(const std::function<bool()>& pred, int ms = 3000);

  // Queues a command and waits until it is the frame in flight.
  void Pend(const kn::SessionRef& s, int32_t command);
  // Makes a session as a transport's link-up would and returns a reference to it.
  kn::SessionRef Open(int32_t link);
};

}  // namespace kn_test
