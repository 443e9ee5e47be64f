#pragma once
// A test-side encoder of parameter-group replies, its layouts written out here apart from the
// library's tables, with the readout each reply must leave. Layout tokens: "N" u8 at N, "N:w" a field of w bytes, "a-b"
// u8 fields a to b, "fN" flag, "cN:max" clamped u8, "tN:k" k-byte text, "lN:c" length + text into c characters, "kN:c"
// the same where length 0 keeps the field, "hN" 16 bytes as hex text, "P" password flag, "I" identity, "IW" identity
// with the wireless part, "W" wireless part.
#include <cstdint>
#include <string>
#include <vector>

namespace kn_test {

struct GroupCase {
  uint8_t group;
  const char* layout;
};

const std::vector<GroupCase>& GroupLayouts();

struct EncodedGroup {
  std::vector<uint8_t> payload;
  std::vector<uint8_t> readout;  // 2985 bytes expected after parsing into a cleared readout
};

// A reply of the group with every field a value of its own; seed varies the values.
EncodedGroup EncodeGroup(const GroupCase& c, int seed);

// Wide text helpers on a readout.
std::u16string ReadoutText(const std::vector<uint8_t>& readout, size_t offset, size_t maxChars);

}  // namespace kn_test
