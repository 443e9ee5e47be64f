// Address texts of the Bluetooth scan dialog.
#include "console/btscan/btscan_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

// Address bytes are stored lowest first and listed highest first, so the 0A at index 1 becomes the
// fifth pair of C3:B0:01:FF:0A:00. Typed text has to be twelve hex digits in either case, without
// separators, and is turned back into the stored order.
TEST(BtScanAddress, ListedFromTheLastByte) {
  const struct {
    uint8_t bytes[6];
    const char16_t* text;
  } cases[] = {
      {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, u"66:55:44:33:22:11"},
      {{0x00, 0x0A, 0xFF, 0x01, 0xB0, 0xC3}, u"C3:B0:01:FF:0A:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(kn::BtAddressText(c.bytes), c.text);
}

TEST(BtScanAddress, TypedAddresses) {
  const struct {
    const char16_t* typed;
    bool valid;
    uint8_t bytes[6];
  } cases[] = {
      {u"665544332211", true, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
      {u"c3b001ff0a00", true, {0x00, 0x0A, 0xFF, 0x01, 0xB0, 0xC3}},
      {u"66554433221", false, {}},    // 11 digits
      {u"6655443322110", false, {}},  // 13
      {u"66554433221g", false, {}},
      {u"66:55:44:33:", false, {}},
      {u"", false, {}},
      {u"66554433 211", false, {}},
  };
  for (const auto& c : cases) {
    auto r = kn::ParseTypedAddress(c.typed);
    ASSERT_EQ(r.has_value(), c.valid);
    // A refused text has no value, so the byte checks below must be skipped.
    if (!c.valid) continue;
    for (int i = 0; i < 6; ++i) EXPECT_EQ((*r)[size_t(i)], c.bytes[i]) << i;
    // What is typed reads back as it is listed.
    std::u16string listed = kn::BtAddressText(r->data()), typed = c.typed;
    // With the colons removed and the typed letters raised to capitals, c3b001ff0a00 and
    // C3:B0:01:FF:0A:00 both become C3B001FF0A00.
    listed.erase(std::remove(listed.begin(), listed.end(), u':'), listed.end());
    for (char16_t& ch : typed)
      if (ch >= u'a' && ch <= u'f') ch = char16_t(ch - u'a' + u'A');
    EXPECT_EQ(listed, typed);
  }
}
