#pragma once
// The device operations from the unit's side: a full identity (password flag, hardware,
// status, texts, Bluetooth address), the actions (power off, reset, odometer, hour meter,
// panic, outputs, modes, calibration, parameter 182), stored positions, waypoints,
// accessory ids, accessory-port data and the clock. Switches make it refuse or ignore a
// message type, stall a chain (answers that bring nothing new) or ask for the link to drop.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/sim/sim_unit.h"

namespace kn_sim {

struct OpsConfig {
  bool hasPassword = false;  // identity field 7
  uint8_t value4 = 3;
  uint8_t hardware = 25;  // field 5: shown as P2.5
  uint8_t status = 6;     // field 12
  uint32_t value11 = 0;
  std::string text8 = "89550000000000000001";
  std::string text13 = "MODEM 1.0";
  std::string text14 = "M14";
  uint8_t blAddress[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  std::vector<uint8_t> refuse;  // message types answered with a refusal ('R')
  std::vector<uint8_t> ignore;  // message types never answered
  bool stall = false;           // chained reads bring nothing the console can take
  uint8_t dropOn = 0;           // a frame of this type asks for the link to drop
  int actionDelayMs = 0;        // the unit takes this long to carry out an action
  uint16_t waypointTotal = 0;
  uint32_t accessoryIds = 0;  // ids the unit holds: 1000, 1001, ...
};

class SimOps : public SimExtension {
 public:
  explicit SimOps(const OpsConfig& config = OpsConfig()) : config_(config) {}
  bool Handle(SimUnit& unit, const Seen& frame) override;

  // What the console did (read after the exchange).
  std::vector<std::string> Passwords() const;
  uint32_t Clock() const { return clock_; }
  size_t ClockSets() const { return clockSets_; }
  std::vector<uint32_t> AccessoryIdsWritten() const;
  std::vector<uint8_t> Rs232Received() const;
  std::vector<uint8_t> ActionsSeen() const;  // sub-codes of 0x33 items and 0x34/0x35 types
  bool DropRequested() const { return drop_; }

 private:
  bool In(const std::vector<uint8_t>& set, uint8_t type) const;
  void Identity(SimUnit& unit);

  OpsConfig config_;
  mutable std::mutex mu_;
  std::vector<std::string> passwords_;
  std::atomic<uint32_t> clock_{0};
  std::atomic<size_t> clockSets_{0};
  std::vector<uint32_t> written_;
  std::vector<uint8_t> rs232_;
  std::vector<uint8_t> actions_;
  std::atomic<bool> drop_{false};
};

}  // namespace kn_sim
