#pragma once
// The link tests' harness: the real link engine against the simulated legacy unit behind an
// in-memory transport, and a host callback that records each event with a copy of its data.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "legacy/qlp_protocol/engine.h"
#include "tests/sim/legacy_unit.h"
#include "tests/sim/legacy_unit_config.h"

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

// Bytes to the unit go straight in; its answers come out on the next read.
class MemTransport : public qlp::LinkTransport {
 public:
  MemTransport(int32_t kind, kn_sim::LegacyUnit& unit) : kind_(kind), unit_(unit) {}
  int32_t Kind() const override { return kind_; }
  int Read(uint8_t* buffer, size_t n) override;
  size_t Write(const uint8_t* bytes, size_t n) override;
  void Shutdown() override { down_ = true; }

 private:
  int32_t kind_;
  kn_sim::LegacyUnit& unit_;
  std::atomic<bool> down_{false};
  std::vector<uint8_t> pending_;
};

// A unit, its configuration answers and a running link to it, with the write hook in place.
struct LinkRig {
  std::unique_ptr<kn_sim::LegacyUnit> unit;
  std::unique_ptr<kn_sim::LegacyConfigUnit> config;
  std::unique_ptr<qlp::LinkLibrary> library;
  std::unique_ptr<MemTransport> transport;
  std::unique_ptr<qlp::LinkEngine> engine;

  bool Start(int32_t kind, double timeScale);
  void Stop();
  int32_t Command(int32_t command, void* argument = nullptr);
};
std::u16string ReadoutWide(const std::vector<uint8_t>& r, size_t offset, size_t maxChars);

}  // namespace kn_test
