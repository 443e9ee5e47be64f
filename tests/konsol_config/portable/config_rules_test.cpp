// The editor's rules over the row table: what a row shows and what a finished edit stores.
#include "legacy/console/config/config_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "legacy/console/config/modem_version.h"

namespace konsol {
namespace {

using qlp::ConfigImage;

// With the default version 0 a case sees only the rules that need no modem version. Cases about
// the 200 threshold pass one explicitly, such as 199 or 200.
ConfigContext Online(int model, int version = 0) { return {true, model, version}; }
// The context without a model. With it a row is available whenever it exists in the table, and the
// unmodified option lists are used.
const ConfigContext kOffline{};

// One byte of an image by absolute offset, used both to prepare an image and to list what a commit
// must have written.
struct Byte {
  uint16_t offset;
  uint8_t value;
};

// Starts from an all-zero image, so every offset not listed reads as 0. Offsets must lie inside
// the image, and a repeated offset keeps its last value.
ConfigImage Image(std::initializer_list<Byte> bytes) {
  ConfigImage img{};
  for (const Byte& b : bytes) img.bytes[b.offset] = b.value;
  return img;
}

// Writes two bytes per character and no terminator. It relies on the zeroed image around the text
// to end it, which the twenty-character test uses to place two fields back to back.
void PutText(ConfigImage& img, uint16_t offset, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) kn::Put16(img.bytes + offset + 2 * i, text[i]);
}

// Widens byte by byte without decoding, so it suits plain ASCII input only.
std::u16string Text(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// The tab and row must exist in the table, because the result is returned by reference. EXPECT is
// used since ASSERT can only return from a void function.
const ConfigRowSpec& Row(int tab, int row) {
  const ConfigRowSpec* r = FindConfigRow(tab, row);
  EXPECT_NE(r, nullptr) << tab << "/" << row;
  return *r;
}

// Offsets whose bytes differ between two images.
std::vector<size_t> Changed(const ConfigImage& a, const ConfigImage& b) {
  std::vector<size_t> out;
  // Scans the whole image, so a write outside the edited field is found as well. The offsets come
  // out in ascending order.
  for (size_t i = 0; i < qlp::kConfigImageSize; ++i)
    if (a.bytes[i] != b.bytes[i]) out.push_back(i);
  return out;
}

// A shown value is either a string id with empty text or id 0 with literal text, and {} is an
// empty cell. List rows turn the stored byte into an entry of the list for the context: byte 12 in
// row 14/2 gives 291 + 12 = 303. Rows 5/4 and 5/5 read different bits of byte 882, so 0x02 shows
// yes (162) in one and no (163) in the other.
TEST(ConfigFormat, ShowsEachStorageKindByItsConvention) {
  struct Case {
    int tab, row;
    ConfigContext ctx;
    ConfigImage image;
    ShownValue shown;
  };
  ConfigImage odometer{};
  // The largest 32-bit value must print as 4294967295; a signed conversion would show -1.
  kn::Put32(odometer.bytes + 902, 0xFFFFFFFFu);
  ConfigImage port{};
  kn::Put16(port.bytes + 672, 65535);
  ConfigImage apn{};
  PutText(apn, 78, u"apn.example");
  ConfigImage password{};
  PutText(password, 346, u"secret");
  ConfigImage key{};
  PutText(key, 812, u"0123456789abcdef0123456789ABCDEF");
  const Case cases[] = {
      {1, 4, kOffline, Image({{684, 7}}), {0, u"7"}},
      {0, 8, kOffline, port, {0, u"65535"}},
      {14, 10, kOffline, odometer, {0, u"4294967295"}},
      {0, 1, kOffline, apn, {0, u"apn.example"}},
      {0, 3, kOffline, password, {0, u"****"}},
      {0, 3, kOffline, ConfigImage{}, {0, u""}},
      {5, 1, kOffline, key, {0, u"****"}},  // keys are masked like passwords
      {2, 3, kOffline, Image({{693, 2}}), {162, {}}},
      {2, 3, kOffline, Image({{693, 0}}), {163, {}}},
      {5, 4, kOffline, Image({{882, 0x02}}), {162, {}}},
      {5, 5, kOffline, Image({{882, 0x02}}), {163, {}}},
      {0, 0, kOffline, Image({{77, 1}}), {136, {}}},
      {0, 0, kOffline, Image({{77, 2}}), {}},            // beyond the list: empty
      {6, 11, kOffline, Image({{2220, 1}}), {903, {}}},  // position + 1
      {6, 11, kOffline, Image({{2220, 0}}), {}},
      {6, 11, Online(12), Image({{2220, 2}}), {469, {}}},  // siren variant
      {2, 8, Online(9), Image({{2227, 3}}), {904, {}}},
      {2, 8, Online(12, 205), Image({{2227, 3}}), {}},  // shortened outputs
      {2, 8, Online(14, 100), Image({{2227, 2}}), {}},
      {2, 8, Online(14, 200), Image({{2227, 2}}), {903, {}}},
      {8, 8, Online(14), Image({{955, 1}}), {996, {}}},  // odometer variant
      {8, 8, Online(9), Image({{955, 1}}), {470, {}}},
      {1, 11, kOffline, Image({{2230, 0}}), {163, {}}},  // ramp row shown as yes/no
      {14, 2, kOffline, Image({{899, 12}}), {303, {}}},
      {1, 6, kOffline, Image({{906, 0xA5}}), {0, u"a5"}},
      {11, 1, kOffline, Image({{2320, 7}}), {0, u"..."}},
  };
  for (const Case& c : cases) {
    // Compares id and text together, so a row that gives the right text with a stray id still
    // fails.
    EXPECT_EQ(FormatRowValue(Row(c.tab, c.row), c.ctx, c.image), c.shown) << c.tab << "/" << c.row;
  }
}

TEST(ConfigFormat, TwentyCharacterFieldsAreReadWithinTheField) {
  // A full call number field has no terminator; the next field's text must not run on.
  ConfigImage img{};
  // Twenty characters of two bytes fill offsets 1142 to 1181, so the text at 1182 follows with no
  // zero in between. A reader that stops only at a zero would return 23 characters.
  PutText(img, 1142, u"12345678901234567890");
  PutText(img, 1182, u"999");
  EXPECT_EQ(FormatRowValue(Row(12, 3), kOffline, img).text, u"12345678901234567890");
}

// Filling is not read-only: it can write to the image it is given.
TEST(ConfigFill, FillsATabAndPutsAnAxesValueBeyondTheListBack) {
  // The axes list has seven entries, positions 0 to 6, so 9 at offset 962 has no entry, while 4 at
  // 963 belongs to a numeric row.
  ConfigImage img = Image({{962, 9}, {963, 4}});
  const std::vector<FilledRow> rows = FillParameterRows(2, Online(0), img);
  // An assertion that stops the test, because the lines below index into the rows.
  ASSERT_EQ(rows.size(), 12u);
  // The row shows entry 0 of the list (469), matching the byte that was put back to 0. The row is
  // disabled for model 0 and still gets its value.
  EXPECT_EQ(rows[4].value, (ShownValue{469, {}}));
  EXPECT_EQ(img.bytes[962], 0);
  EXPECT_EQ(rows[5].value.text, u"4");
  EXPECT_TRUE(rows[0].enabled);
  EXPECT_FALSE(rows[4].enabled);  // model 0 lacks the axes
  EXPECT_EQ(rows[0].name, 173u);
  // Position 6 is the last entry of the axes list, so it must survive the fill.
  ConfigImage kept = Image({{962, 6}});
  FillParameterRows(2, kOffline, kept);
  EXPECT_EQ(kept.bytes[962], 6);
  // Tabs run from 0 to 14; a tab outside them gives no rows instead of failing.
  EXPECT_TRUE(FillParameterRows(15, kOffline, kept).empty());
}

// Each case starts from a zeroed image and commits one typed text. A refusal carries the string id
// of the row's message, and an accepted edit carries 0.
TEST(ConfigCommit, EditsAreCheckedAndStoredByTheirRow) {
  struct Case {
    int tab, row;
    const char* text;
    bool accepted;
    uint32_t message;
    std::vector<Byte> stored;  // bytes expected after the commit (all others unchanged)
  };
  // Numbers are stored low byte first: 1440 is 0x05A0 and becomes A0 05, and 71582788 is
  // 0x04444444 and becomes 44 44 44 04. Row 14/10 limits the digits as well as the value, so
  // eleven digits are refused even when they amount to 1. The two refused keys of row 5/1 have 31
  // characters, and 32 with a g that is no hex digit. Storing 0 leaves no trace in a zeroed image,
  // so such cases list no bytes.
  const Case cases[] = {
      {1, 4, "3", true, 0, {{684, 3}}},
      {1, 4, "11", false, 319, {}},
      {1, 4, "2", false, 319, {}},
      {1, 0, "0", true, 0, {}},  // 0 or 5 and more
      {1, 0, "4", false, 164, {}},
      {1, 0, "5", true, 0, {{678, 5}}},
      {0, 8, "65535", true, 0, {{672, 0xFF}, {673, 0xFF}}},
      {0, 8, "65536", false, 1145, {}},
      {0, 8, "4294967297", false, 1145, {}},  // saturates, never wraps to 1
      {0, 8, "-1", false, 1145, {}},
      {0, 8, "", true, 0, {}},  // no digits read as 0
      {0, 15, "2", false, 1146, {}},
      {0, 15, "1440", true, 0, {{2331, 0xA0}, {2332, 0x05}}},
      {0, 15, "1441", false, 1146, {}},
      {14, 12, "71582788", true, 0, {{907, 0x44}, {908, 0x44}, {909, 0x44}, {910, 0x04}}},
      {14, 12, "71582789", false, 1148, {}},
      {14, 10, "4294967295", true, 0, {{902, 0xFF}, {903, 0xFF}, {904, 0xFF}, {905, 0xFF}}},
      {14, 10, "4294967296", false, 1147, {}},
      {14, 10, "00000000001", false, 1147, {}},
      {14, 10, "0000000001", true, 0, {{902, 1}}},
      {14, 17, "10001", false, 729, {}},
      {5, 3, "3", true, 0, {{879, 3}}},
      {5, 3, "4", false, 564, {}},
      {4, 1, "1234567890123456", false, 187, {}},
      {4, 1, "1", true, 0, {{770, '1'}}},
      {5, 1, "0123456789abcdef0123456789ABCDE", false, 205, {}},
      {5, 1, "0123456789abcdef0123456789ABCDEg", false, 205, {}},
      {14, 20, "0100", false, 929, {}},
      {14, 20, "01000203040506070809101112131415", false, 929, {}},  // pair 1 is "00"
      {14, 20, "10203040506070809010111213141516", true, 0, {}},     // zeros not paired
  };
  for (const Case& c : cases) {
    const ConfigRowSpec& row = Row(c.tab, c.row);
    ConfigImage img{};
    const std::u16string text = Text(c.text);
    // The last argument says that the user touched the editor. With false the commit would store
    // nothing, and the cases would prove nothing about the checks.
    const CommitResult r = CommitEditValue(row, kOffline, img, text, true);
    EXPECT_EQ(r.accepted, c.accepted) << c.tab << "/" << c.row << " " << c.text;
    EXPECT_EQ(r.message, c.message) << c.tab << "/" << c.row << " " << c.text;
    if (c.accepted) {
      // The row shows the text as typed, so 0000000001 keeps its leading zeros. Only masked rows
      // replace it.
      EXPECT_EQ(r.shown.text, row.masked ? u"****" : text) << c.text;
    }
    // The key row is left out because its case lists no bytes; the next test reads the stored key
    // back instead.
    if (!c.accepted || (c.tab == 14 && c.row == 20)) continue;
    // Built from zeros like the edited image, so the comparison covers the listed bytes and also
    // every byte that had to stay 0.
    ConfigImage expected{};
    for (const Byte& b : c.stored) expected.bytes[b.offset] = b.value;
    EXPECT_EQ(Changed(expected, img), std::vector<size_t>{}) << c.tab << "/" << c.row << " " << c.text;
  }
}

// An empty text is a valid edit here and clears the key, although any other text has to pass the
// key check.
TEST(ConfigCommit, PacketKeyIsStoredOrClearedWhole) {
  const ConfigRowSpec& row = Row(14, 20);
  ConfigImage img{};
  // Fills the field with a nonzero byte, so that each of its 66 bytes proves it was cleared.
  std::memset(img.bytes + 2152, 0x41, 66);
  ASSERT_TRUE(CommitEditValue(row, kOffline, img, u"", true).accepted);
  for (int i = 0; i < 66; ++i) EXPECT_EQ(img.bytes[2152 + i], 0) << i;
  const std::u16string key = u"10203040506070809010111213141516";
  const CommitResult r = CommitEditValue(row, kOffline, img, key, true);
  EXPECT_EQ(r.shown.text, u"****");
  EXPECT_EQ(FormatRowValue(row, kOffline, img).text, u"****");
  char16_t back[qlp::kMaxFieldChars];
  // The field holds 33 characters of two bytes, so a 32-character key leaves one zero at the end.
  // The reader returns the length, and the string below is built from that count and not from a
  // terminator.
  EXPECT_EQ(qlp::ReadFieldText(img.bytes, *qlp::FindImageField(2152), back), 32u);
  EXPECT_EQ(std::u16string(back, 32), key);
  // The editor stops at 32 characters for the key, while row 14/0 gets the general limit of 10000.
  EXPECT_EQ(EditTextLimit(row), 32);
  EXPECT_EQ(EditTextLimit(Row(14, 0)), 10000);
}

// The commit functions take a flag for whether the user touched the editor. Without it an empty
// masked editor could not be told from a deleted password.
TEST(ConfigCommit, UntouchedEditorsStoreNothing) {
  ConfigImage img{};
  PutText(img, 346, u"secret");
  img.bytes[899] = 11;  // GMT "-1"
  img.bytes[77] = 1;
  // A copy taken before the commits; the image must still equal it after all the untouched ones.
  const ConfigImage before = img;
  // A masked row opens empty; leaving it untouched keeps the password.
  EXPECT_EQ(EditStartText(Row(0, 3), kOffline, img), u"");
  // Accepted without storing, and the mask is shown again because a password is still there.
  CommitResult r = CommitEditValue(Row(0, 3), kOffline, img, u"", false);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.shown.text, u"****");
  // A list closed without a pick stores nothing (not 255, not 0 in a flag row).
  r = CommitComboValue(Row(14, 2), kOffline, img, -1, false);
  // The row goes back to its stored entry: byte 11 gives 291 + 11 = 302.
  EXPECT_EQ(r.shown, (ShownValue{302, {}}));
  // Position 0 would be a valid pick and would turn the stored 1 into 0, so only the flag prevents
  // the write.
  CommitComboValue(Row(0, 0), kOffline, img, 0, false);
  CommitComboValue(Row(2, 3), kOffline, img, -1, false);
  CommitComboValue(Row(5, 4), kOffline, img, -1, false);
  EXPECT_EQ(Changed(before, img), std::vector<size_t>{});
  // Typing then deleting clears the masked row.
  r = CommitEditValue(Row(0, 3), kOffline, img, u"", true);
  // Same empty text as above, but touched: the field is cleared, and an empty password shows as
  // empty, not as a mask.
  EXPECT_EQ(r.shown.text, u"");
  EXPECT_EQ(FormatRowValue(Row(0, 3), kOffline, img).text, u"");
}

// Without the zero fill, the new text ab would be read back with the old tail, as
// ablong-old-password.
TEST(ConfigCommit, ATextStoreZeroFillsTheRestOfItsField) {
  ConfigImage img{};
  PutText(img, 346, u"a-long-old-password");
  ASSERT_TRUE(CommitEditValue(Row(0, 3), kOffline, img, u"ab", true).accepted);
  // The two new characters take the first 4 bytes; the other 62 of the 66-byte field must be 0.
  for (int i = 4; i < 66; ++i) EXPECT_EQ(img.bytes[346 + i], 0) << i;
  EXPECT_EQ(img.bytes[346], 'a');
  EXPECT_EQ(img.bytes[348], 'b');
}

// The same position is stored differently by row: as it is, plus one, as an inverted yes/no flag
// (position 0 stores 1), or as a single bit.
TEST(ConfigCommit, ListPicksAreStoredByTheirRow) {
  struct Case {
    int tab, row;
    ConfigContext ctx;
    uint8_t before;
    int position;
    uint8_t after;
    uint32_t shown;
  };
  // The bit rows must keep their neighbour's bit in the shared byte: yes in row 5/4 turns 0x01
  // into 0x03, and no in row 5/5 turns 0x03 into 0x02. Model 12 with version 150 offers two
  // outputs, so position 1 replaces the stored 3, while position 2 has no entry and leaves it.
  const Case cases[] = {
      {0, 0, kOffline, 0, 1, 1, 136},
      {14, 2, kOffline, 0, 25, 25, 316},
      {6, 11, kOffline, 0, 0, 1, 903},  // position + 1
      {8, 10, kOffline, 0, 2, 3, 472},
      {2, 3, kOffline, 2, 0, 1, 162},  // flag
      {2, 3, kOffline, 1, 1, 0, 163},
      {1, 11, kOffline, 1, 1, 0, 1106},  // ramp: "Decrescente" stores 0, shown until refill
      {5, 4, kOffline, 0x01, 0, 0x03, 162},
      {5, 4, kOffline, 0x03, 1, 0x01, 163},
      {5, 5, kOffline, 0x03, 1, 0x02, 163},
      {2, 8, Online(12, 150), 3, 1, 1, 902},
      {2, 8, Online(12, 150), 3, 2, 3, 0},  // beyond the shortened list: nothing
  };
  for (const Case& c : cases) {
    const ConfigRowSpec& row = Row(c.tab, c.row);
    ConfigImage img{};
    img.bytes[row.offset] = c.before;
    const CommitResult r = CommitComboValue(row, c.ctx, img, c.position, true);
    // A position beyond the list also counts as accepted, so the editor can close; it just writes
    // nothing.
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(img.bytes[row.offset], c.after) << c.tab << "/" << c.row;
    // A shown id of 0 in the table means the case does not check the display.
    if (c.shown) {
      EXPECT_EQ(r.shown, (ShownValue{c.shown, {}})) << c.tab << "/" << c.row;
    }
  }
}

// Maps the stored byte back to a list position, the reverse of a pick, and gives -1 when no entry
// matches. A flag row takes any nonzero byte as yes, so 5 selects position 0. In row 6/11 byte 2
// selects position 1.
TEST(ConfigCommit, ListsPreselectTheEqualEntry) {
  struct Case {
    int tab, row;
    ConfigContext ctx;
    uint8_t value;
    int preselected;
  };
  const Case cases[] = {
      {14, 2, kOffline, 11, 11},  // "-1", not "-12"
      {14, 2, kOffline, 0, 0},   {2, 3, kOffline, 5, 0},
      {2, 3, kOffline, 0, 1},    {1, 11, kOffline, 1, -1},  // shown as yes/no, offered as a ramp
      {0, 0, kOffline, 9, -1},   {6, 11, Online(14), 2, 1},
  };
  for (const Case& c : cases) {
    ConfigImage img{};
    img.bytes[Row(c.tab, c.row).offset] = c.value;
    EXPECT_EQ(ListPreselection(Row(c.tab, c.row), c.ctx, img), c.preselected) << c.tab << "/" << c.row;
  }
}

// The result tells the caller whether something changed, which is what marks the configuration as
// edited. The byte is shown as two lowercase hex digits, except in row 11/1.
TEST(ConfigCommit, DialogRowsStoreOnlyAChangedByte) {
  ConfigImage img = Image({{906, 0x11}});
  ShownValue shown;
  EXPECT_FALSE(CommitDialogValue(Row(1, 6), img, 0x11, &shown));
  EXPECT_TRUE(CommitDialogValue(Row(1, 6), img, 0x0f, &shown));
  EXPECT_EQ(img.bytes[906], 0x0f);
  EXPECT_EQ(shown.text, u"0f");
  EXPECT_TRUE(CommitDialogValue(Row(11, 1), img, 4, &shown));
  EXPECT_EQ(shown.text, u"...");
  // Byte 684 is 0 and 4 would be a change, so false here comes from the row not being a dialog
  // row.
  EXPECT_FALSE(CommitDialogValue(Row(1, 4), img, 4, &shown));
}

// A model has a row through its always-valid mask, or through a second mask that counts only from
// modem version 200.
TEST(ConfigAvailability, FollowsModelsAndModemVersion) {
  struct Case {
    ConfigContext ctx;
    int tab, row;
    bool available;
  };
  // Model 12 gets row 0/14 at 200 but not at 199, and model 9 does not get it even at 900, since
  // it is not in the second mask. Indexes run from 0 to 21, so -1 and 22 have no rows, not even
  // one that every model has.
  const Case cases[] = {
      {kOffline, 11, 0, true},         {kOffline, 0, 16, false},        {kOffline, 15, 0, false},
      {Online(0), 0, 0, true},         {Online(3), 0, 4, false},        {Online(4), 0, 4, true},
      {Online(21), 0, 4, true},        {Online(22), 0, 0, false},       {Online(-1), 0, 0, false},
      {Online(12, 199), 0, 14, false}, {Online(12, 200), 0, 14, true},  {Online(9, 900), 0, 14, false},
      {Online(9), 6, 5, true},         {Online(12, 150), 6, 5, false},  {Online(14, 205), 6, 5, true},
      {Online(12, 300), 11, 1, true},  {Online(14, 300), 11, 1, false}, {Online(10), 0, 13, true},
      {Online(17), 14, 4, false},      {Online(16), 14, 4, true},       {Online(12), 12, 14, false},
      {Online(4), 12, 0, true},        {Online(5), 12, 0, false},       {Online(1), 7, 1, false},
      {Online(2), 7, 1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsConfigRowAvailable(c.ctx, c.tab, c.row), c.available)
        << c.ctx.modelIndex << " " << c.ctx.modemVersion << " " << c.tab << "/" << c.row;
}

// Some rows swap their help text or list by model and version. Model 14 changes the help of row
// 8/8 but not that of 0/0, and the outputs list shrinks from four entries to three or two for
// models 12 and 14.
TEST(ConfigAvailability, HelpAndOptionVariants) {
  EXPECT_EQ(RowHelp(Row(8, 8), Online(14)), 1062u);
  EXPECT_EQ(RowHelp(Row(8, 8), Online(9)), 468u);
  EXPECT_EQ(RowHelp(Row(0, 0), Online(14)), 138u);
  EXPECT_EQ(OfferedStrings(Row(9, 2), Online(12, 200)).size(), 3u);
  EXPECT_EQ(OfferedStrings(Row(9, 2), Online(14, 199)).size(), 2u);
  EXPECT_EQ(OfferedStrings(Row(9, 2), Online(9, 199)).size(), 4u);
  EXPECT_EQ(OfferedOptions(Row(6, 11), Online(14)), OptionList::kSiren12);
  EXPECT_EQ(OfferedOptions(Row(8, 8), Online(12)), OptionList::kOdometer);
}

// Feature n belongs to bit n - 1 and to checked[n - 1], so feature 8 is 0x80 and checked[7].
TEST(ConfigInfoGroup, BoxesFollowTheModelAndStayLinked) {
  struct Case {
    int model;
    int feature;
    bool capable;
  };
  const Case cases[] = {{1, 2, true},  {2, 2, false}, {20, 2, true}, {2, 5, true}, {1, 5, false},
                        {17, 5, true}, {9, 8, true},  {0, 8, false}, {0, 1, true}, {13, 7, true}};
  for (const Case& c : cases) EXPECT_EQ(IsModelCapable(c.model, c.feature), c.capable) << c.model << " " << c.feature;

  // A model lacking feature 8: OK clears 0x80 even when it was set.
  EXPECT_EQ(InitInfoGroup(0xFF, Online(0)).Value(), 0xFF & ~0x80 & ~0x02 & ~0x10);
  // Without a model there is nothing to restrict, so all eight bits stay.
  EXPECT_EQ(InitInfoGroup(0xFF, kOffline).Value(), 0xFF);

  InfoGroupState s = InitInfoGroup(0x82, Online(9));
  s.checked[1] = false;  // unchecking 0x02 also unchecks 0x80
  // The caller flips the box first and then reports the click; the function only brings the linked
  // box in line.
  ClickInfoGroup(s, 1);
  EXPECT_EQ(s.Value(), 0x00);
  s.checked[7] = true;  // checking 0x80 also checks 0x02
  ClickInfoGroup(s, 7);
  EXPECT_EQ(s.Value(), 0x82);

  // Model 12 has feature 8 but not 2: the disabled box stays unchecked.
  s = InitInfoGroup(0x02, Online(12));
  EXPECT_FALSE(s.enabled[1]);
  s.checked[7] = true;
  ClickInfoGroup(s, 7);
  // The link does not reach a disabled box, otherwise the model would be given a bit it cannot
  // use.
  EXPECT_FALSE(s.checked[1]);
  EXPECT_EQ(s.Value(), 0x80);

  EXPECT_FALSE(EngineConditionAccepted(0));
  EXPECT_TRUE(EngineConditionAccepted(4));
}

// The result is major * 100 + minor, with the minor read as a whole number, so 1.9 gives 109 and
// not 190. The first _V counts and its case matters. One character of any kind separates the
// parts, so 12x34 gives 1234. Too many digits end at the largest 32-bit integer instead of
// wrapping, and a missing marker or major gives 0.
TEST(ModemVersion, ParsesMajorAndMinorAfterTheMarker) {
  struct Case {
    const char* text;
    int32_t number;
  };
  const Case cases[] = {
      {"M66_V2.05", 205},
      {"_V3", 300},
      {"X_V", 0},
      {"no marker", 0},
      {"", 0},
      {"A_V1.9_V4.1", 109},
      {"_V12x34", 1234},
      {"_V2.", 200},
      {"_v2.05", 0},
      {"_V99999999999.5", 2147483647},
      {"_V2.99999999999", 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModemVersionNumber(std::string_view(c.text)), c.number) << c.text;
    // The wide overload must agree with the narrow one on every text.
    EXPECT_EQ(ModemVersionNumber(std::u16string_view(Text(c.text))), c.number) << c.text;
  }
  // Major ending the text: nothing is read past it.
  const char buf[] = {'_', 'V', '2', '3', '9'};
  // The view ends before the 9, so the major is 23 and the result 2300. Reading on into the array
  // would take in the 9.
  EXPECT_EQ(ModemVersionNumber(std::string_view(buf, 4)), 2300);
}

}  // namespace
}  // namespace konsol
