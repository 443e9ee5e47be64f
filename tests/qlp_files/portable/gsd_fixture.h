#pragma once
// Builders of legacy position reports and .gsd images for the tests.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "legacy/qlp_protocol/pos_file.h"

namespace qlp_test {

struct Report {
  uint8_t kind = 0x01;
  uint8_t flags = 0;
  uint16_t counter = 1;
  uint32_t time = 0;
  int32_t lat = 0, lon = 0;
  uint32_t status = 0;
  uint8_t speed = 0;
  uint8_t inputs = 0;         // low nibble: masked inputs; high nibble set from the accessories
  std::vector<uint8_t> tail;  // optional blocks, in order, as raw bytes

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> r(22 + tail.size());
    r[0] = kind;
    r[1] = flags;
    kn::Put16(&r[2], counter);
    kn::Put32(&r[4], time);
    kn::Put32(&r[8], uint32_t(lat));
    kn::Put32(&r[12], uint32_t(lon));
    kn::Put32(&r[16], status);
    r[20] = speed;
    r[21] = inputs;
    if (!tail.empty()) std::memcpy(&r[22], tail.data(), tail.size());
    return r;
  }
};

// An accessory block {u32 id, type, B5, B6, B7}.
inline std::vector<uint8_t> Accessory(uint32_t id, uint8_t type, uint8_t b5, uint8_t b6, uint8_t b7) {
  std::vector<uint8_t> b(8);
  kn::Put32(b.data(), id);
  b[4] = type;
  b[5] = b5;
  b[6] = b6;
  b[7] = b7;
  return b;
}

// Appends by resize and copy (the cross compiler's bounds warning misreads insert at the end).
inline void AppendBytes(std::vector<uint8_t>* v, const uint8_t* p, size_t n) {
  const size_t old = v->size();
  v->resize(old + n);
  if (n) std::memcpy(v->data() + old, p, n);
}
inline void Append(std::vector<uint8_t>* v, std::initializer_list<uint8_t> bytes) {
  AppendBytes(v, bytes.begin(), bytes.size());
}
inline void Append(std::vector<uint8_t>* v, const std::vector<uint8_t>& bytes) {
  AppendBytes(v, bytes.data(), bytes.size());
}

// Packed device time of a calendar date (day number counted from 2000-01-01).
uint32_t PackTime(int year, int month, int day, int hour, int minute, int second);

// A .gsd image: header {3, count, device id} and one record per report.
std::vector<uint8_t> GsdImage(uint32_t deviceId, const std::vector<std::vector<uint8_t>>& reports,
                              int64_t pcTime = 1700000000, int64_t headerCount = -1);

// Decodes one report into a row with the test labels.
kn::PositionRow DecodeOne(const std::vector<uint8_t>& report, int64_t pcTime = 1700000000, uint32_t deviceId = 7);

// The wide text of a row or entry field, as UTF-8 (ASCII here).
std::string Text(const uint8_t* base, size_t offset, size_t width);
inline std::string Text(const kn::PositionRow& row, size_t offset, size_t width) {
  return Text(row.bytes, offset, width);
}
inline const uint8_t* EntryOf(const kn::PositionRow& row, int k) { return row.bytes + 793 + 386 * k; }

// Labels the tests decode with: "N", "Y", "MASK", "NONE", "STOP", "MOVE", "A0".."A3", "H0".."H7".
const kn::PositionLabels& TestLabels();

// A scratch folder (created, emptied) for one test, as a wide path with a trailing separator.
std::u16string Scratch(const std::string& name);
std::u16string U16(const std::string& s);

}  // namespace qlp_test
