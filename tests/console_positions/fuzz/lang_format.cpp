// Language-library texts used as formats, as outside input: any UTF-16 text, with the
// detail view's seven values and a record line.
#include <cstdint>
#include <string>
#include <vector>

#include "console/positions/viewer_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string format;
  for (size_t i = 0; i + 1 < size; i += 2) format.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  const std::vector<int64_t> values = {65535, -1, 2147483647, -2147483647 - 1, 0, 12, 59};
  std::u16string out = kn::FormatInts(format, u"%d %d %d %d %d %d %d", values);
  // A refused text falls back; an accepted one never grows past its own length and the
  // widest rendering of its conversions.
  if (!kn::IntFormatMatches(format, values.size()) && out.size() > 200) __builtin_trap();
  if (out.size() > format.size() + values.size() * 80) __builtin_trap();
  std::vector<uint8_t> record(6705, 0xFF);
  (void)kn::RecordLine(format, record.data());
  return 0;
}
