#pragma once
// The unit's waypoint list and accessory ids as it keeps them (read in blocks, written in
// chunks, cleared), and its GPS field test: on 0x54 with 0 or 1 it streams a generated
// track's NMEA as 0x54 sub-code 3 frames, cut mid-sentence, until 0x54 with 2. Frames it
// does not take go to the next extension (the identity and the actions).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/waypoint.h"
#include "tests/sim/sim_unit.h"

namespace kn_sim {

class SimUnitLists : public SimExtension {
 public:
  explicit SimUnitLists(SimExtension* next = nullptr) : next_(next) {}
  ~SimUnitLists() override;
  bool Handle(SimUnit& unit, const Seen& frame) override;

  void SetWaypoints(const std::vector<kn::WaypointRecord>& list, uint16_t group);
  void SetIds(const std::vector<uint32_t>& ids);
  // What the unit holds now: the 28-byte records back to back, the active group, the ids.
  std::vector<uint8_t> WaypointBytes() const;
  uint16_t ActiveGroup() const;
  std::vector<uint32_t> Ids() const;
  size_t WaypointWrites() const;

  // Ends the stream and its thread (before the unit goes).
  void StopStream();
  // The generated track: one epoch (RMC, GGA, GSA, GSV) per second, fixed from epoch 2.
  static std::string TrackEpoch(int epoch);
  // Bytes of NMEA streamed so far, in frame order.
  std::string Streamed() const;
  bool Streaming() const { return streaming_; }
  void SetChunkBytes(size_t n) { chunk_ = n; }
  void SetStreamPeriodMs(int ms) { periodMs_ = ms; }

 private:
  void Stream(SimUnit* unit);

  SimExtension* next_;
  mutable std::mutex mu_;
  std::vector<kn::WaypointRecord> waypoints_;
  uint16_t group_ = 0;
  std::vector<uint32_t> ids_;
  size_t waypointWrites_ = 0;
  std::string streamed_;
  std::atomic<bool> streaming_{false};
  std::atomic<bool> quit_{false};
  std::thread streamer_;
  size_t chunk_ = 100;
  int periodMs_ = 20;
};

}  // namespace kn_sim
