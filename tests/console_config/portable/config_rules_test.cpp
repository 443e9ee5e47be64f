/*
 * Checks the rules between a parameter's value and its bytes in the configuration image. A value
 * is stored into the edit image, shown again as text and compared with the read image; the
 * differences then become the presence bits of a write, and finishing the write brings the two
 * images together or puts the unit's bits back. Most tests work on plain buffers through a view,
 * while the write test uses the images of a real session.
 */
#include "console/config/config_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "config_fixture.h"
#include "console/sessions/sessions.h"

namespace {

using namespace kn;
using kn_test::TestImages;
using kn_test::U;

// The buffer starts as "?", so an id outside the table, for which nothing is formatted, comes back
// as "?".
std::u16string Shown(TestImages& t, int id, int* option = nullptr) {
  char16_t buf[kConfigTextChars] = {u'?'};
  FormatConfigParameter(t.View(), id, buf, option);
  return buf;
}

std::u16string Repeat(const std::u16string& s, size_t n) {
  std::u16string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Whether every changed byte lies in the parameter's field.
bool ChangesOnlyItsField(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int id) {
  // For a refused store or an id outside the table nothing is expected to change, so the field's
  // bounds are then not consulted.
  const ConfigField& f = ConfigFieldOf(id);
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i] && (i < f.offset || i >= size_t(f.offset) + f.width)) return false;
  return true;
}

// The marker -2 stands for the text's own length because -1 is itself a tested value.
struct StoreCase {
  int id;
  int32_t value;  // value, or the text length (-2: the text's own length)
  std::optional<std::u16string> text;
  uint32_t family;
  int result;
  std::u16string shown;  // after the store (on 0)
};

TEST(ConfigRules, StoreAndShowByTheParameterRules) {
  const std::u16string d99 = Repeat(u"a", 99), d32 = Repeat(u"b", 32);
  const std::u16string han = u"\u4E00";
  // Rows without a range test keep the low bytes: 0x1FF becomes 255 in one byte and 70000 becomes
  // 70000 - 65536 = 4464 in two. Text limits count converted bytes, so 15 characters of two bytes
  // (30) fit parameter 6 and 16 (32) do not. A time zone index outside the list shows entry 13,
  // which is string 547 + 13 = 560.
  const StoreCase cases[] = {
      // Numbers: range ends, 0-or-range, family 1, multiples of 10, no range test.
      {12, 65535, {}, 0, 0, u"65535"},
      {12, 65536, {}, 0, kStoreRange, {}},
      {12, -1, {}, 0, kStoreRange, {}},
      {16, 0, {}, 0, 0, u"0"},
      {16, 4, {}, 0, kStoreRange, {}},
      {16, 5, {}, 0, 0, u"5"},
      {20, 2, {}, 0, kStoreRange, {}},
      {20, 10, {}, 0, 0, u"10"},
      {20, 11, {}, 0, kStoreRange, {}},
      {85, 11, {}, 0, 0, u"11"},
      {85, 99, {}, 0, 0, u"99"},
      {85, 10, {}, 0, kStoreRange, {}},
      {85, 20, {}, 0, kStoreRange, {}},
      {85, 90, {}, 0, kStoreRange, {}},
      {85, 100, {}, 0, kStoreRange, {}},
      {68, 2001, {}, 1, kStoreRange, {}},
      {68, 2000, {}, 1, 0, u"2000"},
      {68, 2001, {}, 2, 0, u"2001"},
      {68, 10001, {}, 0, kStoreRange, {}},
      {236, 300, {}, 0, 0, u"300"},
      {237, 65535, {}, 0, 0, u"65535"},
      {227, 1441, {}, 0, kStoreRange, {}},
      {239, 0x1FF, {}, 0, 0, u"255"},
      {290, -1, {}, 0, 0, u"255"},
      {291, 70000, {}, 0, 0, u"4464"},
      {238, 5, u"x", 0, 0, u""},
      // Options: index as a byte, 1-or-0, bits, the time zone.
      {4, 1, {}, 0, 0, u"S531"},
      {4, 5, {}, 0, 0, u"5"},
      {4, -1, {}, 0, 0, u"255"},
      {25, 1, {}, 0, 0, u"S514"},
      {25, 2, {}, 0, 0, u"S515"},
      {45, 1, {}, 0, 0, u"S514"},
      {263, 1, {}, 0, 0, u"S514"},
      {39, 13, {}, 0, 0, u"S560"},
      {39, 0, {}, 0, 0, u"S547"},
      {39, 32, {}, 0, 0, u"S579"},
      {39, 40, {}, 0, 0, u"S560"},
      {39, -1, {}, 0, 0, u"S560"},
      // Texts: lengths, character classes, the ANSI length.
      {5, -2, d99, 0, 0, d99},
      {5, -2, d99 + u"a", 0, kStoreLength, {}},
      {82, -2, d32, 0, 0, d32},
      {31, -2, Repeat(u"c", 27), 0, kStoreLength, {}},
      {6, -2, Repeat(han, 15), 0, 0, Repeat(han, 15)},
      {6, -2, Repeat(han, 16), 0, kStoreLength, {}},
      {6, -2, u"", 0, 0, u""},
      {0, -2, u"abc", 0, kStoreLength, {}},
      {0, -2, u"ab12", 0, 0, u"******"},
      {0, -2, u"Zz09abcd", 0, 0, u"******"},
      {0, -2, u"ab-1", 0, kStoreCharacter, {}},
      {0, -2, u"123456789", 0, kStoreLength, {}},
      {0, -2, u"", 0, 0, u""},
      {1, -2, u"1234", 0, 0, u"******"},
      {1, -2, u"12a4", 0, kStoreCharacter, {}},
      {1, -2, u"******", 0, kStoreCharacter, {}},
      {2, -2, u"1234567", 0, kStoreLength, {}},
      {2, -2, u"12345678", 0, 0, u"******"},
      {2, -2, u"1234567a", 0, kStoreCharacter, {}},
      {3, -2, u"ab12", 0, 0, u"******"},
      {3, -2, u"ab123", 0, kStoreLength, {}},
      {7, -2, u"secret", 0, 0, u"******"},
      {32, -2, u"12345678", 0, 0, u"12345678"},
      {32, -2, u"1234567", 0, kStoreLength, {}},
      {79, -2, Repeat(u"1", 16), 0, kStoreLength, {}},
      {81, -2, u"1234567a", 0, kStoreCharacter, {}},
      {109, -2, Repeat(u"9", 15), 0, 0, Repeat(u"9", 15)},
      // The key: shown masked; 32 hex digits or nothing.
      {94, -2, u"a0112233445566778899AaBbCcDdEeFf", 0, 0, u"******"},
      {94, -2, u"00112233445566778899AaBbCcDdEeFf", 0, 0, u""},  // key byte 0 of 0: no key
      {94, -2, Repeat(u"1", 31), 0, kStoreLength, {}},
      {94, -2, Repeat(u"1", 33), 0, kStoreLength, {}},
      {94, -2, Repeat(u"1", 31) + u"g", 0, kStoreCharacter, {}},
      {94, -2, u"", 0, 0, u""},
      // Ids outside the table.
      {-1, 1, {}, 0, 0, u"?"},
      {333, 1, {}, 0, 0, u"?"},
  };
  for (const StoreCase& c : cases) {
    TestImages t;
    t.family = c.family;
    // Filling starts after the 128 bytes of presence bits. Old bytes in every field make an
    // incomplete overwrite visible, for instance a short text that leaves the tail of a longer
    // one.
    for (size_t i = 128; i < t.edit.size(); ++i) t.edit[i] = uint8_t(i * 7);  // every field set
    std::vector<uint8_t> before = t.edit;
    const char16_t* text = c.text ? c.text->c_str() : nullptr;
    int32_t value = c.value == -2 ? int32_t(c.text->size()) : c.value;
    SCOPED_TRACE(testing::Message() << "parameter " << c.id << " value " << c.value);
    EXPECT_EQ(StoreConfigParameter(t.View(), c.id, value, text), c.result);
    EXPECT_TRUE(ChangesOnlyItsField(before, t.edit, c.id));
    if (c.result != 0) {
      // A refusal must leave the whole image as it was, not only the parameter's field.
      EXPECT_EQ(before, t.edit);
      continue;
    }
    EXPECT_EQ(Shown(t, c.id), c.shown);
  }
}

TEST(ConfigRules, StoredBytes) {
  TestImages t;
  // The key occupies bytes 192 to 207. The marks right behind it show that decoding writes exactly
  // 16 bytes and no terminator.
  t.edit[208] = 0xA5;
  t.edit[209] = 0x11;
  t.edit[210] = 0x22;
  // Each pair of hex digits makes one byte, in either case: "Aa" gives 0xAA.
  ASSERT_EQ(StoreConfigParameter(t.View(), 94, 32, u"00112233445566778899AaBbCcDdEeFf"), 0);
  const uint8_t key[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                           0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(0, std::memcmp(t.edit.data() + 192, key, 16));
  EXPECT_EQ(t.edit[208], 0xA5);
  EXPECT_EQ(t.edit[209], 0x11);
  EXPECT_EQ(t.edit[210], 0x22);
  ASSERT_EQ(StoreConfigParameter(t.View(), 94, 0, u""), 0);
  EXPECT_EQ(std::vector<uint8_t>(t.edit.begin() + 192, t.edit.begin() + 208), std::vector<uint8_t>(16, 0));

  // A bit row changes its one bit.
  ASSERT_EQ(StoreConfigParameter(t.View(), 45, 1, nullptr), 0);
  EXPECT_EQ(t.edit[208], 0xA5);  // bit 2 was set already
  ASSERT_EQ(StoreConfigParameter(t.View(), 45, 0, nullptr), 0);
  // Clearing bit 2 takes 0x04 from 0xA5 and leaves 0xA1; the other bits of the byte belong to
  // other parameters.
  EXPECT_EQ(t.edit[208], 0xA1);
  ASSERT_EQ(StoreConfigParameter(t.View(), 263, 1, nullptr), 0);  // bit 11 of the u64 at 1356
  // Bit 11 is bit 3 of the second byte, 1357, since 11 = 8 + 3.
  EXPECT_EQ(Get64(t.edit.data() + 1356), uint64_t(1) << 11);

  // Parameter 82 fills its field without a terminator; the text after it is not taken.
  t.edit[160] = 'Q';
  ASSERT_EQ(StoreConfigParameter(t.View(), 82, 32, std::u16string(32, u'z').c_str()), 0);
  EXPECT_EQ(t.edit[159], 'z');
  EXPECT_EQ(t.edit[160], 'Q');
  // Reading must stop after the field's 32 bytes, or the 'Q' behind it would be shown as well.
  EXPECT_EQ(Shown(t, 82), std::u16string(32, u'z'));

  // The time zone is stored as signed minutes.
  ASSERT_EQ(StoreConfigParameter(t.View(), 39, 0, nullptr), 0);
  // Entry 0 of the list is twelve hours behind UTC: -12 * 60 = -720.
  EXPECT_EQ(GetI16(t.edit.data() + 472), -720);

  // A text stored over a longer one clears the field.
  ASSERT_EQ(StoreConfigParameter(t.View(), 6, 5, u"abcdefgh"), 0);
  EXPECT_EQ(Shown(t, 6), u"abcde");
  ASSERT_EQ(StoreConfigParameter(t.View(), 6, 2, u"xy"), 0);
  // Without the clearing, "cde" would remain behind "xy". The explicit length 6 makes the
  // comparison include the zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t.edit.data() + 676), 6), std::string("xy\0\0\0\0", 6));
}

TEST(ConfigRules, OptionIndexAndDifference) {
  TestImages t;
  int option = 99;
  // Bit rows differ by their own bit only.
  t.read[208] = 0x01;
  t.edit[208] = 0x01;
  // The result says whether the edit and read images differ in this parameter. A null buffer asks
  // for that and the option index without any text.
  EXPECT_FALSE(FormatConfigParameter(t.View(), 45, nullptr, &option));
  EXPECT_EQ(option, 0);
  // 0x01 and 0x05 differ in bit 2 alone, so parameter 45 differs while its neighbours 43 and 46 in
  // the same byte do not.
  t.edit[208] = 0x05;
  EXPECT_TRUE(FormatConfigParameter(t.View(), 45, nullptr, &option));
  EXPECT_EQ(option, 1);
  EXPECT_FALSE(ConfigParameterDiffers(t.View(), 43));
  EXPECT_FALSE(ConfigParameterDiffers(t.View(), 46));

  // Parameter 39: the entry found; a value in no entry shows entry 13 and gives no index.
  Put16(t.edit.data() + 472, 60);
  // 60 minutes is entry 14, and 547 + 14 = 561.
  EXPECT_EQ(Shown(t, 39, &option), u"S561");
  EXPECT_EQ(option, 14);
  Put16(t.edit.data() + 472, 45);
  EXPECT_EQ(Shown(t, 39, &option), u"S560");
  EXPECT_EQ(option, -1);
  EXPECT_TRUE(ConfigParameterDiffers(t.View(), 39));

  // An option value without an entry: the bare number, and the value as the index.
  t.edit[475] = 5;
  EXPECT_EQ(Shown(t, 4, &option), u"5");
  // The index can therefore lie past the end of the option list, and a caller that selects by it
  // has to allow for that.
  EXPECT_EQ(option, 5);

  // Number rows leave the index alone; a whole text field is compared.
  option = 77;
  Shown(t, 12, &option);
  EXPECT_EQ(option, 77);
  // The text at 476 is empty in both images, so a comparison that stopped at the terminator would
  // miss byte 575.
  t.edit[476 + 99] = 1;  // the last byte of parameter 5
  EXPECT_TRUE(ConfigParameterDiffers(t.View(), 5));
  // Parameter 238 has no field in the image, so it cannot differ.
  EXPECT_FALSE(ConfigParameterDiffers(t.View(), 238));
  EXPECT_FALSE(FormatConfigParameter(t.View(), 400, nullptr, &option));
  EXPECT_FALSE(FormatConfigParameter(t.View(), -3, nullptr, &option));
}

// Parsing stops at the first character that is not a digit and holds at the 32-bit maximum instead
// of wrapping. Wrapped, 4294967376 would turn into 80 and pass as a valid entry.
TEST(ConfigRules, NumberEditorText) {
  struct {
    std::u16string text;
    uint32_t value;
  } cases[] = {{u"", 0},
               {u"123", 123},
               {u"4294967295", 4294967295u},
               {u"4294967296", 4294967295u},
               {u"99999999999999999999", 4294967295u},
               {u"12a3", 12}};
  for (const auto& c : cases) EXPECT_EQ(ParseConfigNumber(c.text.c_str(), int(c.text.size())), c.value);
  // A number too large for 32 bits is out of every range.
  TestImages t;
  // The held maximum becomes -1 as a signed value, which the range test refuses.
  EXPECT_EQ(StoreConfigParameter(t.View(), 12, int32_t(ParseConfigNumber(u"99999999999", 11)), nullptr), kStoreRange);
}

TEST(ConfigRules, ListedRowsAndTabs) {
  std::vector<uint8_t> read(kConfigImageSize, 0);
  // Parameter k is reported by bit k % 8 of byte k / 8; 23 is bit 7 of byte 2.
  auto set = [&](int k) { read[size_t(k / 8)] = uint8_t(read[size_t(k / 8)] | (1u << (k % 8))); };
  set(0);
  set(23);
  set(56);
  EXPECT_TRUE(IsParameterShown(0, true, read.data()));
  EXPECT_TRUE(IsParameterShown(23, false, read.data()));
  EXPECT_FALSE(IsParameterShown(23, true, read.data()));  // not a basic parameter
  EXPECT_FALSE(IsParameterShown(4, true, read.data()));   // basic, not reported
  EXPECT_FALSE(IsParameterShown(-1, false, read.data()));
  EXPECT_FALSE(IsParameterShown(333, false, read.data()));
  // A tab is shown when at least one of its parameters is. Parameter 0 lies on tab 11, 23 on tab 3
  // and 56 on tab 6; 23 is not basic, so tab 3 disappears in basic mode.
  EXPECT_TRUE(IsTabShown(11, true, read.data()));
  EXPECT_FALSE(IsTabShown(3, true, read.data()));
  EXPECT_TRUE(IsTabShown(3, false, read.data()));
  EXPECT_TRUE(IsTabShown(6, false, read.data()));
  EXPECT_FALSE(IsTabShown(0, false, read.data()));

  const ConfigParameterRow* r68 = ConfigRowOf(68);
  // The family replaces the help text of parameter 68 alone here; 69 keeps its table entry on the
  // same family.
  EXPECT_EQ(ParameterHelpId(*r68, 1), 874u);
  EXPECT_EQ(ParameterHelpId(*r68, 2), r68->helpId);
  EXPECT_EQ(ParameterHelpId(*ConfigRowOf(69), 1), ConfigRowOf(69)->helpId);
  // Parameter 94 counts as secret although its editor kind is plain text, so masking cannot be
  // decided from the kind.
  for (int id : {0, 1, 2, 3, 7, 10, 225, 94}) EXPECT_TRUE(IsSecretParameter(id)) << id;
  for (int id : {5, 12, 82, 32, -1}) EXPECT_FALSE(IsSecretParameter(id)) << id;
}

// Marking replaces the bitmap at the start of the edit image with one bit per changed parameter.
// Finishing must follow each marking, because until then the edit image no longer holds the unit's
// own presence bits.
TEST(ConfigRules, MarkingAndFinishingAWrite) {
  auto s = std::make_unique<DeviceSession>();
  std::memset(s->imageRead, 0, sizeof s->imageRead);
  s->imageRead[0] = 0xFF;  // the unit's presence bits
  s->imageRead[41] = 0x10;
  std::memcpy(s->imageEdit, s->imageRead, sizeof s->imageEdit);
  // Byte 100 would hold bits 800 to 807, beyond the last id 332. Marking has to clear it too, or a
  // stale bit would go out with the write.
  s->imageEdit[100] = 7;  // unused tail of the bitmap
  ConfigImages images = ConfigImagesOf(*s, kn_test::TestTextServices());

  // The images differ in the bitmap only, which is no parameter, so nothing counts as changed.
  EXPECT_FALSE(MarkChangedParameters(images));
  EXPECT_EQ(std::vector<uint8_t>(s->imageEdit, s->imageEdit + 128), std::vector<uint8_t>(128, 0));

  Put16(s->imageEdit + 932, 80);  // parameter 12
  s->imageEdit[192] = 1;          // the key
  s->imageEdit[1435] = 9;         // parameter 332
  EXPECT_TRUE(MarkChangedParameters(images));
  std::vector<uint8_t> bits(128, 0);
  // Parameter 12 is bit 4 of byte 1, 94 is bit 6 of byte 11 and 332 is bit 4 of byte 41.
  bits[12 / 8] |= 1 << (12 % 8);
  bits[94 / 8] |= 1 << (94 % 8);
  bits[332 / 8] |= 1 << (332 % 8);
  EXPECT_EQ(std::vector<uint8_t>(s->imageEdit, s->imageEdit + 128), bits);

  // A failed write puts the unit's presence bits back and leaves the read copy alone.
  FinishConfigWrite(*s, false);
  EXPECT_EQ(0, std::memcmp(s->imageEdit, s->imageRead, 128));
  EXPECT_EQ(s->imageRead[192], 0);
  // The edit itself survives the failure, so the user can try the write again.
  EXPECT_EQ(s->imageEdit[192], 1);
  // Marked anew because the failed finish replaced the change bits.
  MarkChangedParameters(images);
  FinishConfigWrite(*s, true);
  EXPECT_EQ(0, std::memcmp(s->imageEdit, s->imageRead, sizeof s->imageRead));
  // The edited values move into the read copy, but its bitmap stays the unit's and does not become
  // the list of changes.
  EXPECT_EQ(s->imageRead[0], 0xFF);
  EXPECT_EQ(s->imageRead[192], 1);
}

// The first number conversion is filled in, with its flags, width and length prefix; everything
// after it and any other conversion is copied as text. A "%s" in a string therefore never reaches
// for an argument that was not passed.
TEST(ConfigRules, OneNumberPatterns) {
  struct {
    std::u16string pattern, out;
  } cases[] = {{u"Bits %d", u"Bits 165"},
               {u"%s %d", u"%s 165"},
               {u"%d %d", u"165 %d"},
               {u"100%% %u", u"100% 165"},
               {u"%05d", u"00165"},
               {u"%-5d|", u"165  |"},
               {u"%", u"%"},
               {u"%x%ld", u"%x165"},
               {u"", u""}};
  for (const auto& c : cases) EXPECT_EQ(FormatOneNumber(c.pattern, 165), c.out);
}

}  // namespace
