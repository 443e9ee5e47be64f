/*
 * Checks the small text helpers: hex key parsing, micro-degree formatting, the decimal test and
 * the model names. Each test calls one helper directly and shares no state with the others. The
 * weight lies on the edges, such as odd or missing text, the smallest 32-bit value, short buffers
 * and unknown models.
 */
#include "console/core/text_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace kn;

namespace {

TEST(TextUtils, ParseHexBytes16FullText) {
  uint8_t key[16];
  // 0 is a valid parsed byte, so the filler 0xEE shows which bytes the parser left alone.
  std::memset(key, 0xEE, sizeof key);
  ParseHexBytes16(u"000102030405060708090a0B0c0D0e0F", key);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(key[i], i);
}

TEST(TextUtils, ParseHexBytes16BadPairsAndShortTextLeaveBytes) {
  uint8_t key[16];
  std::memset(key, 0xEE, sizeof key);
  // Each pair keeps its own slot: the failed "zz" does not shift 0x11 down to key[0].
  ParseHexBytes16("zz11g2", key);
  EXPECT_EQ(key[0], 0xEE);  // "zz" does not parse
  EXPECT_EQ(key[1], 0x11);
  EXPECT_EQ(key[2], 0xEE);  // "g2" does not parse
  for (int i = 3; i < 16; ++i) EXPECT_EQ(key[i], 0xEE);

  // A text of odd length, exactly sized, so that a read past its end is seen by ASan.
  std::memset(key, 0xEE, sizeof key);
  const char odd[] = "abc";
  auto exact = std::make_unique<char[]>(sizeof odd);
  std::memcpy(exact.get(), odd, sizeof odd);
  ParseHexBytes16(exact.get(), key);
  EXPECT_EQ(key[0], 0xAB);
  EXPECT_EQ(key[1], 0x0C);  // the half pair is one digit
  EXPECT_EQ(key[2], 0xEE);

  std::memset(key, 0xEE, sizeof key);
  ParseHexBytes16("", key);
  // The cast picks the char overload, since a bare nullptr would fit the wide one too.
  ParseHexBytes16(static_cast<const char*>(nullptr), key);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(key[i], 0xEE);
}

TEST(TextUtils, FormatMicroDegrees) {
  // -1 has a whole part of 0, so the minus sign cannot come from that part. INT32_MIN has no
  // positive counterpart in 32 bits.
  struct {
    int32_t value;
    const wchar_t* text;
  } cases[] = {{-1500000, L"-1.500000"}, {999, L"0.000999"},         {0, L"0.000000"},
               {-1, L"-0.000001"},       {179999999, L"179.999999"}, {INT32_MIN, L"-2147.483648"}};
  for (const auto& c : cases) {
    wchar_t out[24];
    EXPECT_EQ(FormatMicroDegrees(c.value, out, 24), std::wcslen(c.text));
    EXPECT_STREQ(out, c.text) << c.value;
  }
  wchar_t tiny[5];
  FormatMicroDegrees(-1500000, tiny, 5);
  EXPECT_LT(std::wcslen(tiny), 5u);  // cut, but terminated
}

TEST(TextUtils, IsDecimalAnsi) {
  // An empty text and a lone minus pass, so true does not mean that there is a digit.
  for (const char* ok : {"-12", "-", "", "0", "0123456789"}) EXPECT_TRUE(IsDecimalAnsi(ok)) << ok;
  for (const char* bad : {"1-2", "12a", " 1", "+1", "--1", "1.5"}) EXPECT_FALSE(IsDecimalAnsi(bad)) << bad;
}

TEST(TextUtils, ModelNames) {
  EXPECT_STREQ(ModelName(0), L"VEK530");
  EXPECT_STREQ(ModelName(1), L"VEK542");
  EXPECT_STREQ(ModelName(2), L"VEK530D");
  EXPECT_EQ(ModelName(3), nullptr);  // the preset of a new session
  EXPECT_EQ(ModelName(0xFFFFFFFFu), nullptr);
}

}  // namespace
