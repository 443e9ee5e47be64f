// The unit's display characters: all 256 bytes, and the inverse of the library's folding.
#include "legacy/console/display_text.h"

#include <gtest/gtest.h>

#include <memory>

#include "legacy/qlp_protocol/builders.h"

namespace konsol {
namespace {

// Written as runs of consecutive letters, with the gaps in Latin-1 skipped between them. Byte
// 0x8D, for example, gives 0xC7 + 8 = 0xCF, and 0x8E goes on at 0xD1. Byte 0x7F and those from
// 0xB2 up have no letter and give a question mark.
char16_t Expected(unsigned b) {
  if (b <= 0x7E) return char16_t(b);
  if (b >= 0x80 && b <= 0x84) return char16_t(0xC0 + b - 0x80);
  if (b >= 0x85 && b <= 0x8D) return char16_t(0xC7 + b - 0x85);
  if (b >= 0x8E && b <= 0x93) return char16_t(0xD1 + b - 0x8E);
  if (b >= 0x94 && b <= 0x98) return char16_t(0xD9 + b - 0x94);
  if (b >= 0x99 && b <= 0x9D) return char16_t(0xE0 + b - 0x99);
  if (b >= 0x9E && b <= 0xA6) return char16_t(0xE7 + b - 0x9E);
  if (b >= 0xA7 && b <= 0xAC) return char16_t(0xF1 + b - 0xA7);
  if (b >= 0xAD && b <= 0xB1) return char16_t(0xF9 + b - 0xAD);
  return u'?';
}

TEST(DisplayTextTest, EveryByteDecodesAndAccentsFoldBack) {
  for (unsigned b = 0; b < 256; ++b) {
    const char16_t c = DecodeDisplayByte(uint8_t(b));
    ASSERT_EQ(c, Expected(b)) << b;
    // Many bytes decode to the question mark, so it can't be folded back to the byte it came from.
    if (b >= 0x80 && c != u'?') {
      uint8_t folded = 0;
      const char16_t text[2] = {c, 0};
      qlp::FoldToUnitCharset(&folded, 1, text);
      EXPECT_EQ(folded, b) << b;
    }
  }
  EXPECT_EQ(DecodeDisplayByte(0x41), u'A');
  EXPECT_EQ(DecodeDisplayByte(0x85), u'\u00C7');
  EXPECT_EQ(DecodeDisplayByte(0xA7), u'\u00F1');
  EXPECT_EQ(DecodeDisplayByte(0xB5), u'?');
}

TEST(DisplayTextTest, TextStopsAtItsRoom) {
  auto s = std::make_unique<UnitState>();
  ResetUnitState(*s);
  uint8_t bytes[400];
  for (auto& b : bytes) b = 'z';
  // 400 bytes are more than the field holds: the text is cut at kDisplayTextChars and still
  // terminated, or the length below would not match.
  DecodeDisplayText(*s, 400, bytes);
  EXPECT_EQ(std::char_traits<char16_t>::length(s->displayText), kDisplayTextChars);
  ResetUnitState(*s);
  DecodeDisplayText(*s, 2, bytes);
  EXPECT_EQ(std::u16string(s->displayText), u"zz");
}

}  // namespace
}  // namespace konsol
