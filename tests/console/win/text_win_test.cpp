// ANSI conversions bounded by their destinations, and texts from the language library.
#include "console/core/win/text_win.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/lang/lang_ids.h"
#include "framework/app.h"
#include "framework/strings.h"
#include "support/paths.h"

using namespace kn;

namespace {

TEST(TextWin, WideToAnsiIsBoundedAndTerminated) {
  char out[8];
  std::memset(out, 'Z', sizeof out);
  WideToAnsi(4, out, L"abcdef");
  EXPECT_STREQ(out, "abc");   // n - 1 bytes and the terminator
  EXPECT_EQ(out[4], 'Z');     // nothing past n
  WideToAnsi(8, out, L"ab");  // a short source is read only to its end
  EXPECT_STREQ(out, "ab");
  for (int i = 2; i < 8; ++i) EXPECT_EQ(out[i], 0);  // cleared first
  WideToAnsi(8, out, nullptr);
  EXPECT_STREQ(out, "");
  WideToAnsi(1, out, L"x");
  EXPECT_EQ(out[0], 0);
}

TEST(TextWin, AnsiToWideIsBoundedAndTerminated) {
  wchar_t out[8];
  std::wmemset(out, L'Z', 8);
  AnsiToWide(4, out, "abcdef");
  EXPECT_STREQ(out, L"abc");
  EXPECT_EQ(out[4], L'Z');
  AnsiToWide(8, out, "\xE9t\xE9");  // code page characters become their wide ones
  EXPECT_EQ(std::wcslen(out), 3u);
  EXPECT_EQ(out[1], L't');
}

TEST(TextWin, FieldConversionsFillTheWholeWidth) {
  char field[6];
  std::memset(field, 'Z', sizeof field);
  WideToAnsiField(4, field, L"abcdef");
  EXPECT_EQ(std::memcmp(field, "abcd", 4), 0);  // a full field has no terminator
  EXPECT_EQ(field[4], 'Z');
  WideToAnsiField(4, field, L"ab");
  EXPECT_EQ(std::memcmp(field, "ab\0\0", 4), 0);

  const char raw[4] = {'w', 'x', 'y', 'z'};  // no terminator in the field
  wchar_t out[8];
  AnsiFieldToWide(raw, 4, out, 8);
  EXPECT_STREQ(out, L"wxyz");
  AnsiFieldToWide(raw, 4, out, 3);
  EXPECT_STREQ(out, L"wx");
}

TEST(TextWin, IsDecimalTextConvertsFirst) {
  for (const wchar_t* ok : {L"-12", L"-", L"", L"420"}) EXPECT_TRUE(IsDecimalText(ok));
  for (const wchar_t* bad : {L"1-2", L"4 2", L"x"}) EXPECT_FALSE(IsDecimalText(bad));
}

TEST(TextWin, ModelNamesAndTheUnknownModelText) {
  HMODULE lang = LoadLibraryW(kn_test::StageFile("LangEng.dll").c_str());
  ASSERT_NE(lang, nullptr);
  HINSTANCE before = AfxGetResourceHandle();
  AfxSetResourceHandle(lang);
  wchar_t out[40];
  FormatModelName(2, out, 40);
  EXPECT_STREQ(out, L"VEK530D");
  FormatModelVariant(1, 7, out, 40);
  EXPECT_STREQ(out, L"VEK542 Model7");
  std::wstring unknown = fw::LoadResString(IDS_UNKNOWN_MODEL);
  ASSERT_FALSE(unknown.empty());
  FormatModelName(3, out, 40);
  EXPECT_EQ(out, unknown);
  FormatModelVariant(3, 1, out, 40);
  EXPECT_EQ(out, unknown);
  wchar_t small[5];
  FormatModelVariant(0, 1, small, 5);
  EXPECT_EQ(std::wcslen(small), 4u);  // cut, terminated
  LoadStringText(9999, out, 40);
  EXPECT_STREQ(out, L"");
  AfxSetResourceHandle(before);
  FreeLibrary(lang);
}

}  // namespace
