#pragma once
// The factory self-test from the unit's side: an identity with the fields the test reads
// (device type, Bluetooth address, versions, optionally no frame key), the answers to the
// test commands (identity values, statuses, GPRS state and measured values), the LED and
// finish commands acknowledged and kept. Switches leave one sub-code unanswered, refuse it,
// or drop the link when it arrives. Other frames go on to the next extension.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/sim_unit.h"

namespace kn_sim {

struct BenchConfig {
  bool keyless = false;  // the identity carries no frame key: frames stay plain
  uint8_t blAddress[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  bool field15 = false;
  uint8_t bytes15[8] = {};
  // The answer to the test identity (0x20).
  std::string testText = "VEK542 V4.20";
  uint32_t valueA = 1u << 20;
  uint8_t valueB = 3;
  uint8_t identityStatus = 0;
  uint8_t status = 0;  // the status of every pass/fail test (0x21-0x24, 0x26)
  uint8_t gprsStatus = 3, gprsSignal = 17;
  uint32_t temperature = 25, voltage = 4120;
  int silentSub = -1;  // this sub-code gets no answer
  int refuseSub = -1;  // this sub-code is refused ('R')
  int dropOnSub = -1;  // this sub-code asks for the link to drop, and gets no answer
};

class SimBench : public SimExtension {
 public:
  explicit SimBench(const BenchConfig& config = BenchConfig(), SimExtension* next = nullptr)
      : config_(config), next_(next) {}
  bool Handle(SimUnit& unit, const Seen& frame) override;

  // Sub-codes of the test commands in the order they arrived (0x55 frames only).
  std::vector<uint8_t> SubCodes() const;
  std::vector<uint8_t> LedStates() const;  // the LED command's byte, each time
  std::vector<uint8_t> Finish() const;     // the finish command's two bytes; empty when none came
  bool AnyEncrypted() const;               // whether any test frame came encrypted
  bool DropRequested() const { return drop_; }

 private:
  void Identity(SimUnit& unit);

  BenchConfig config_;
  SimExtension* next_;
  mutable std::mutex mu_;
  std::vector<uint8_t> subs_, leds_, finish_;
  bool encrypted_ = false;
  std::atomic<bool> drop_{false};
};

}  // namespace kn_sim
