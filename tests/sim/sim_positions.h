#pragma once
// The simulated unit's position store: a ring of stored reports that may wrap past 65535,
// emptied by the clear command; a live report for each position request; reports that can
// carry an extra block, cell towers and every telemetry block.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/sim_unit.h"

namespace kn_sim {

// What a report carries besides its head.
struct ReportContent {
  std::string extra;    // accessory-port data (none when empty)
  uint8_t cells = 0;    // cell towers
  bool blocks = false;  // events, deltas, settings, speed ranges, accelerometer and track
};

// Report bytes (the payload of a 0x31 frame, or one report of a stored list).
std::vector<uint8_t> PositionReport(uint16_t sequence, const ReportContent& content);

// Takes the position requests, the clear command and the stored-list requests of a unit
// (SimUnit::SetExtension).
class SimPositionStore : public SimExtension {
 public:
  // The ring holds the indexes first .. end-1 (wrapping past 65535).
  SimPositionStore(uint16_t first, uint16_t end) : first_(first), end_(end) {}
  bool Handle(SimUnit& unit, const Seen& frame) override;
  // Content of the live reports that requests bring.
  void SetLiveContent(const ReportContent& c);
  void SetRing(uint16_t first, uint16_t end);
  // Held, the answers to the clear command and to stored-list requests wait (the link's
  // thread with them) until Open: a test sees the dialog that waits for them first.
  void Hold();
  void Open();

  size_t Requests();
  size_t Clears();
  uint16_t First();
  uint16_t End();

 private:
  void WaitOpen();
  std::mutex gateLock_;
  std::condition_variable gate_;
  bool held_ = false;
  std::mutex mu_;
  uint16_t first_, end_;
  uint16_t liveSequence_ = 500;
  ReportContent live_;
  size_t requests_ = 0, clears_ = 0;
};

}  // namespace kn_sim
