#pragma once
// The engine against the simulated legacy unit through an in-memory transport, and a
// recording host callback.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "legacy/qlp_protocol/engine.h"
#include "tests/sim/legacy_unit.h"

namespace qlp_test {

struct Recorded {
  int32_t event;
  const void* data;
  int32_t status;               // event 0
  std::u16string address;       // event 2
  std::vector<uint8_t> result;  // first bytes of the data, when any
};

// One recorder for the process: the host callback is a plain function.
class Recorder {
 public:
  static Recorder& Get();
  static void QLP_CDECL Callback(int32_t event, const void* data);
  void Clear();
  std::vector<Recorded> Events();
  std::vector<int32_t> Statuses();
  size_t Count(int32_t event);
  bool WaitFor(std::function<bool(const std::vector<Recorded>&)> done, int ms);
  // Runs inside the callback, after the event is recorded (as a host that answers at once).
  void SetHook(std::function<void(int32_t, const void*)> hook);

 private:
  std::mutex m_;
  std::vector<Recorded> events_;
  std::function<void(int32_t, const void*)> hook_;
};

bool WaitUntil(std::function<bool()> done, int ms);

class MemTransport : public qlp::LinkTransport {
 public:
  MemTransport(int32_t kind, kn_sim::LegacyUnit& unit) : kind_(kind), unit_(unit) {}
  int32_t Kind() const override { return kind_; }
  int Read(uint8_t* buffer, size_t n) override;
  size_t Write(const uint8_t* bytes, size_t n) override;
  void OnGoodFrame() override { ++goodFrames; }
  bool AcceptClient() override;
  void CloseServer() override {
    serverClosed = true;
    ++closeServerCalls;
  }
  bool Relisten() override {
    ++relistens;
    serverClosed = false;
    return true;
  }
  bool Reopen() override;
  void Shutdown() override { shut = true; }

  std::atomic<int> failWrites{0};       // the next writes fail
  std::atomic<bool> holdWrites{false};  // a write returns only after its answer was read
  std::atomic<bool> noPeer{false};      // writes fail while set (a UDP server before any datagram)
  std::atomic<bool> loseClient{false};  // the next read reports the TCP client gone
  std::atomic<int> goodFrames{0}, accepts{0}, closeServerCalls{0}, relistens{0}, reopens{0}, writes{0};
  std::atomic<bool> readerDuringReopen{false};
  std::atomic<bool> shut{false}, serverClosed{false};

 private:
  int32_t kind_;
  kn_sim::LegacyUnit& unit_;
  std::mutex m_;
  std::vector<uint8_t> pending_;
  std::atomic<int> readersInside_{0};
  std::atomic<int> reads_{0};
};

struct EngineRig {
  explicit EngineRig(int32_t kind, double scale = 0.01, const kn_sim::LegacyUnitConfig& unitConfig = {});
  ~EngineRig();
  bool Start();
  int32_t Command(int32_t command, const void* argument = nullptr);

  std::unique_ptr<qlp::LinkLibrary> lib = std::make_unique<qlp::LinkLibrary>();
  kn_sim::LegacyUnit unit;
  MemTransport transport;
  std::unique_ptr<qlp::LinkEngine> engine;
};

}  // namespace qlp_test
