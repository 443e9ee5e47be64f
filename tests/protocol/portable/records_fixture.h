#pragma once
// Byte builders for hand-made replies and reports, and a byte-for-byte record check.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kn_test {

// Little-endian byte string built field by field.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& U8(unsigned x) {
    v.push_back(uint8_t(x));
    return *this;
  }
  Bytes& U16(unsigned x) { return U8(x).U8(x >> 8); }
  Bytes& U32(uint32_t x) { return U16(x & 0xFFFF).U16(x >> 16); }
  Bytes& Raw(const std::vector<uint8_t>& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
  Bytes& Fill(size_t n, uint8_t b) {
    v.insert(v.end(), n, b);
    return *this;
  }
  // A block of a report's block list: type, u16 length, data.
  Bytes& Block(unsigned type, const Bytes& data) { return U8(type).U16(unsigned(data.v.size())).Raw(data.v); }
  size_t size() const { return v.size(); }
  operator std::vector<uint8_t>() const { return v; }
};

// Expected bytes at offsets; every byte not named must be zero.
using Patches = std::vector<std::pair<size_t, std::vector<uint8_t>>>;
inline std::vector<uint8_t> LE(uint64_t x, int width) {
  std::vector<uint8_t> b;
  for (int i = 0; i < width; ++i) b.push_back(uint8_t(x >> (8 * i)));
  return b;
}

// Compares a record with zeros plus patches, outside the ranges [from, to) in skip.
inline ::testing::AssertionResult RecordIs(const uint8_t* actual, size_t size, const Patches& patches,
                                           const std::vector<std::pair<size_t, size_t>>& skip = {}) {
  std::vector<uint8_t> expected(size, 0);
  for (const auto& [at, bytes] : patches)
    for (size_t i = 0; i < bytes.size(); ++i) expected.at(at + i) = bytes[i];
  std::string diffs;
  int shown = 0;
  for (size_t i = 0; i < size; ++i) {
    bool skipped = false;
    for (const auto& [from, to] : skip) skipped = skipped || (i >= from && i < to);
    if (skipped || actual[i] == expected[i]) continue;
    if (shown++ < 12) {
      char line[64];
      std::snprintf(line, sizeof line, " [%zu] %02x want %02x", i, actual[i], expected[i]);
      diffs += line;
    }
  }
  if (shown == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << shown << " bytes differ:" << diffs;
}

}  // namespace kn_test
