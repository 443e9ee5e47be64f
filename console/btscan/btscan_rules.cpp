/*
 * Converts Bluetooth addresses between six stored bytes, lowest first, and hexadecimal text,
 * highest first, so both directions reverse the order.
 */
#include "console/btscan/btscan_rules.h"

namespace kn {
namespace {
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}
}  // namespace

std::u16string BtAddressText(const uint8_t* a) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out;
  for (int i = 5; i >= 0; --i) {
    out += kDigits[a[i] >> 4];
    out += kDigits[a[i] & 15];
    if (i) out += u':';
  }
  return out;
}

std::optional<std::array<uint8_t, 6>> ParseTypedAddress(const std::u16string& text) {
  if (text.size() != 12) return std::nullopt;
  std::array<uint8_t, 6> out{};
  for (int pair = 0; pair < 6; ++pair) {
    const int hi = HexValue(text[size_t(2 * pair)]), lo = HexValue(text[size_t(2 * pair + 1)]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Pair 0 goes to byte 5 and pair 5 to byte 0: "665544332211" gives the bytes 11 22 33 44 55 66
    // in hexadecimal.
    out[size_t(5 - pair)] = uint8_t(hi * 16 + lo);
  }
  return out;
}

}  // namespace kn
