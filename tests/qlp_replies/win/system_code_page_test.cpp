#include "legacy/qlp_protocol/win/system_code_page.h"

#include <gtest/gtest.h>
#include <windows.h>

TEST(SystemCodePage, OneByteACharacterBothWays) {
  const kn::CodePage& cp = qlp::SystemCodePage();
  const char16_t text[] = u"Az09 ~\u4e2d\u2603";
  uint8_t bytes[8];
  cp.FromWide(text, 8, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 6), "Az09 ~");
  // characters the code page lacks take one '?' each, so lengths stay character counts
  EXPECT_EQ(bytes[6], '?');
  EXPECT_EQ(bytes[7], '?');
  char16_t back[6];
  cp.ToWide(bytes, 6, back);
  EXPECT_EQ(std::u16string(back, 6), u"Az09 ~");
  // a byte above 0x7F gives the code page's own character, and back again
  for (int b = 0x80; b < 0x100; ++b) {
    uint8_t in = uint8_t(b), again = 0;
    char16_t c = 0;
    cp.ToWide(&in, 1, &c);
    if (c == u'?') continue;
    cp.FromWide(&c, 1, &again);
    EXPECT_EQ(again, in) << b;
  }
  EXPECT_EQ(qlp::SystemAnsiByte(u'B'), 'B');
}
