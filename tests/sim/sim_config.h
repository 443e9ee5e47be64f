#pragma once
// The unit's configuration store: every parameter the unit keeps, answered whole to a read,
// changed by the items of a write (parsed here, not by the console's codec), restored to its
// defaults by the defaults item, and a new frame key taken once the write is acknowledged.
// Other frames go on to the next extension.
#include <cstdint>
#include <mutex>
#include <vector>

#include "tests/sim/sim_unit.h"

namespace kn_sim {

constexpr int kSimImageSize = 1436;

class SimConfig : public SimExtension {
 public:
  // Starts from the unit's own values (its parameters 4, 7, 20 and key) over the defaults.
  explicit SimConfig(const UnitConfig& unit, SimExtension* next = nullptr);
  bool Handle(SimUnit& unit, const Seen& frame) override;
  // The unit takes this long before it answers a read, a write or the defaults.
  int answerDelayMs = 0;

  // The store, in the console's image layout (values only), and what happened.
  std::vector<uint8_t> Store() const;
  std::vector<uint8_t> Defaults() const { return defaults_; }
  size_t Writes() const;
  size_t DefaultsRestored() const;
  // Wire ids of the items of the last write.
  std::vector<int> LastWriteIds() const;
  // The payload of a full read reply, and a write's payload taken into the store (false and
  // the store unchanged when an item is unknown or cut short).
  std::vector<uint8_t> ReadPayload() const;
  bool TakeWrite(const std::vector<uint8_t>& payload);

 private:
  bool ApplyWrite(const std::vector<uint8_t>& payload);
  std::vector<uint8_t> ReadReply() const;

  SimExtension* next_;
  mutable std::mutex mu_;
  std::vector<uint8_t> store_, defaults_;
  size_t writes_ = 0, defaultsRestored_ = 0;
  std::vector<int> lastIds_;
};

}  // namespace kn_sim
