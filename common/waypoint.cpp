/*
 * Converts waypoint records between the struct and fixed little-endian offsets, and builds the
 * .nwp image and the file functions on top of that. Field values pass through as they are.
 */
#include "common/waypoint.h"

#include <cstdio>

#include "common/bytes.h"

namespace kn {

// Needs 28 readable bytes at p, at any alignment.
WaypointRecord DecodeWaypoint(const uint8_t* p) {
  WaypointRecord r;
  r.id = Get32(p);
  r.group = Get16(p + 4);
  r.direction = p[6];
  r.reserved = p[7];
  r.action = Get32(p + 8);
  r.latitudeA = GetI32(p + 12);
  r.longitudeA = GetI32(p + 16);
  r.latitudeB = GetI32(p + 20);
  r.longitudeB = GetI32(p + 24);
  return r;
}

void EncodeWaypoint(const WaypointRecord& r, uint8_t* p) {
  Put32(p, r.id);
  Put16(p + 4, r.group);
  p[6] = r.direction;
  p[7] = r.reserved;
  Put32(p + 8, r.action);
  // The cast keeps the bit pattern and GetI32 restores the sign: -1 travels as four 0xFF bytes.
  Put32(p + 12, uint32_t(r.latitudeA));
  Put32(p + 16, uint32_t(r.longitudeA));
  Put32(p + 20, uint32_t(r.latitudeB));
  Put32(p + 24, uint32_t(r.longitudeB));
}

std::vector<WaypointRecord> DecodeNwp(const uint8_t* data, size_t length) {
  // 60 bytes give 2 records, and the last 4 bytes are ignored.
  size_t n = length / kWaypointRecordSize;
  if (n > kMaxWaypoints) n = kMaxWaypoints;
  std::vector<WaypointRecord> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(DecodeWaypoint(data + i * kWaypointRecordSize));
  return out;
}

std::vector<uint8_t> EncodeNwp(const WaypointRecord* records, size_t count) {
  // The count is not capped here, while decoding stops at kMaxWaypoints.
  std::vector<uint8_t> out(count * kWaypointRecordSize);
  for (size_t i = 0; i < count; ++i) EncodeWaypoint(records[i], out.data() + i * kWaypointRecordSize);
  return out;
}

int ReadNwpFile(const char* path, std::vector<WaypointRecord>* records) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -2;
  // Nothing past the first 2000 records is taken, so nothing past them is read.
  std::vector<uint8_t> bytes(kMaxWaypoints * kWaypointRecordSize);
  // A shorter file simply gives a smaller count, which sizes the decoding.
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  *records = DecodeNwp(bytes.data(), got);
  return 0;
}

int WriteNwpFile(const char* path, const WaypointRecord* records, size_t count) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return -2;
  const std::vector<uint8_t> bytes = EncodeNwp(records, count);
  // An empty list leaves a file of zero length; data() may be null then, so fwrite is passed over.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so the file is closed even after a failed write. Its result counts because
  // buffered bytes may reach the disk only then.
  return (std::fclose(f) == 0 && ok) ? 0 : -2;
}

}  // namespace kn
