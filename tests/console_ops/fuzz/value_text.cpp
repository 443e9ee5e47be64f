// The value dialogs' texts as typed by anyone: numbers, timed-output values, passwords and
// accessory-port hexadecimal, read as UTF-16.
#include <cstdint>
#include <cstring>
#include <string>

#include "console/ops/op_rules.h"

// Puts one input through the value checks and traps when an accepted value breaks its limit.
// Refused text is a normal outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An odd last byte is dropped.
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  uint32_t v = 0;
  if (kn::CheckHourMeter(text, &v) == 0 && v > 71582788u) __builtin_trap();
  std::optional<uint32_t> n = kn::ParseU32Digits(text);
  if (n && (text.empty() || text.size() > 10)) __builtin_trap();
  // The remainder goes to the last piece: 8 characters split into 2, 2 and 4.
  const size_t third = text.size() / 3;
  kn::TimedOutputValues out;
  if (kn::CheckTimedOutput(text.substr(0, third), text.substr(third, third), text.substr(2 * third), &out) < 0 &&
      (out.a == 0 || out.repeat == 0 || out.b == 65535))
    __builtin_trap();
  if (kn::CheckPasswordInput(0, text, text) == 0 && text.size() > 8) __builtin_trap();
  uint8_t stored[16];
  // Nothing to compare; the call runs for stray writes past the 16 bytes.
  kn::StorePasswordInput(text, stored);
  // At most one byte per three characters, rounded up: "41 42 43" has 8 and gives 3.
  if (std::optional<std::vector<uint8_t>> bytes = kn::ParseRs232Hex(text);
      bytes && bytes->size() > (text.size() + 2) / 3)
    __builtin_trap();
  std::vector<uint8_t> raw(data, data + size);
  if (kn::Rs232HexView(raw.data(), int32_t(raw.size())).size() > size_t(kn::kMaxRs232View)) __builtin_trap();
  return 0;
}
