#pragma once
// The 28-byte waypoint record both consoles exchange with their units, and the .nwp file:
// the records back to back, no header, no count.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kn {

struct WaypointRecord {
  uint32_t id;  // not 0
  uint16_t group;
  uint8_t direction;  // 0 north ... 7 north-west, 8 any
  uint8_t reserved;   // written 0
  uint32_t action;    // see WaypointAction
  int32_t latitudeA;  // upper left, micro-degrees
  int32_t longitudeA;
  int32_t latitudeB;  // lower right
  int32_t longitudeB;
};
static_assert(sizeof(WaypointRecord) == 28);
static_assert(offsetof(WaypointRecord, group) == 4);
static_assert(offsetof(WaypointRecord, direction) == 6);
static_assert(offsetof(WaypointRecord, reserved) == 7);
static_assert(offsetof(WaypointRecord, action) == 8);
static_assert(offsetof(WaypointRecord, latitudeA) == 12);
static_assert(offsetof(WaypointRecord, longitudeA) == 16);
static_assert(offsetof(WaypointRecord, latitudeB) == 20);
static_assert(offsetof(WaypointRecord, longitudeB) == 24);

constexpr size_t kWaypointRecordSize = 28;
constexpr size_t kMaxWaypoints = 2000;  // the lists of both consoles and of the units

// Bit positions of the two-bit actions (0 none, 1 on, 2 off) and fields of the action word.
enum WaypointAction : unsigned {
  ActPanicIn = 0,
  ActOutput1In = 2,
  ActOutput2In = 4,
  ActOutput3In = 6,
  ActMaxSpeed = 8,    // 8 bits, km/h
  ActSpeedMode = 16,  // 0 none, 1 inside the point, 2 inside and kept after leaving
  ActPanicOut = 18,
  ActOutput1Out = 20,
  ActOutput2Out = 22,
  ActOutput3Out = 24,
};
inline unsigned GetWaypointAction(uint32_t word, WaypointAction at) {
  return (word >> at) & (at == ActMaxSpeed ? 0xFFu : 3u);
}
inline uint32_t SetWaypointAction(uint32_t word, WaypointAction at, unsigned value) {
  const uint32_t mask = (at == ActMaxSpeed ? 0xFFu : 3u) << at;
  return (word & ~mask) | ((uint32_t(value) << at) & mask);
}

// Record <-> its 28 little-endian bytes.
WaypointRecord DecodeWaypoint(const uint8_t* bytes);
void EncodeWaypoint(const WaypointRecord& record, uint8_t* bytes);

// .nwp contents: length div 28 records, at most the first 2000; a short tail is ignored.
std::vector<WaypointRecord> DecodeNwp(const uint8_t* data, size_t length);
std::vector<uint8_t> EncodeNwp(const WaypointRecord* records, size_t count);

// Files by a path in the ANSI code page. Read: 0, or -2 when the file cannot be opened
// (records is then untouched). Write creates or truncates: 0, or -2.
int ReadNwpFile(const char* path, std::vector<WaypointRecord>* records);
int WriteNwpFile(const char* path, const WaypointRecord* records, size_t count);

}  // namespace kn
