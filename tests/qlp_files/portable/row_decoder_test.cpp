// The .gsd row decoder: one fixture per block type, the fixed fields and the file bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "legacy/qlp_protocol/file_io.h"
#include "legacy/qlp_protocol/pos_file.h"
#include "qlp_files/portable/gsd_fixture.h"

using namespace qlp_test;

namespace {

// Checks how one binary report becomes a row of UTF-16 text fields, and how a whole .gsd image
// becomes a set of such rows. A test fills a Report, appends optional blocks to its tail in the
// order of their flag bits, lets DecodeOne build the PositionRow and compares text at fixed byte
// offsets in it. The flags alone say which blocks the tail holds, so a wrong length in one block
// would shift the ones after it. The last tests pass full images to PositionFiles and IndexGsd,
// where the header count and the record lengths decide how far reading goes.
struct Expect {
  size_t offset, width;
  const char* text;
};

// Offsets and widths are in bytes of UTF-16 text, so a width of 24 covers twelve units, the last
// of them for the terminator. The message names the offset because one call checks many fields.
void ExpectFields(const kn::PositionRow& row, std::initializer_list<Expect> fields) {
  for (const Expect& e : fields) EXPECT_EQ(Text(row, e.offset, e.width), e.text) << "row field " << e.offset;
}

TEST(RowDecoder, AnUnconvertiblePcTimeLeavesTheReceptionTimeEmpty) {
  Report r;
  // The second argument is the PC time of the record. The largest 64-bit value has no calendar
  // date, so its text at offset 0 must stay empty while the rest of the row, such as the counter
  // at 96, is still decoded.
  const kn::PositionRow row = DecodeOne(r.Bytes(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Text(row, 0, 48), "");
  EXPECT_EQ(Text(row, 96, 16), "1");
}

TEST(RowDecoder, FixedLengthBlocks) {
  Report r;
  // Bit 0x02 is left out because it announces the accessory blocks, which have their own tests.
  // The bits set add up to 0xFD, which the row shows as the hex text "fd" at offset 80.
  r.flags = 0x01 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40 | 0x80;
  // Numbers are little-endian: FB FF FF FF is the signed value -5 and 2C 01 is 0x012C = 300. The
  // last two bytes hold the Y/N flags and the three G values.
  Append(&r.tail, {0xFB, 0xFF, 0xFF, 0xFF, 0x2C, 0x01, 0xC6, 0x93});  // 0x01
  // The byte 61 appears twice in the row, raw at offset 88 and as a voltage in steps of 0.2 V at
  // 6655: 61 * 0.2 = 12.2. The last byte is signed, so 0xF6 reads as -10.
  Append(&r.tail, {12, 3, 45, 20, 0x5A, 0x00, 61, 0xF6});             // 0x04
  Append(&r.tail, {0x40, 0xE2, 0x01, 0x00});                          // 0x08: 123456
  Append(&r.tail, {42, 0, 0, 0});                                     // 0x10
  // No row field is checked for this block, but it must be stepped over by exactly four bytes, or
  // the 0x40 and 0x80 values after it would come out wrong.
  Append(&r.tail, {0x3D, 1, 2, 3});                                   // 0x20
  Append(&r.tail, {0x39, 0x30, 77, 0});                               // 0x40: 12345 mV, 77 min
  Append(&r.tail, {99, 0, 0, 0});                                     // 0x80
  const kn::PositionRow row = DecodeOne(r.Bytes());
  ExpectFields(
      row, {{664, 24, "-5"},   {688, 16, "300"},      {704, 8, "Y"},       {712, 8, "Y"},         {720, 8, "N"},
            {728, 16, "0.3G"}, {744, 16, "0.9G"},     {760, 16, "3.0G"},   {6583, 8, "12"},       {6591, 8, "3"},
            {6599, 8, "45"},   {6607, 8, "20"},       {6615, 24, "90min"}, {6639, 16, "12.345v"}, {6655, 16, "12.2v"},
            {6671, 16, "-10"}, {6687, 32, "123456m"}, {6719, 40, "42min"}, {88, 8, "61"},         {552, 24, "77min"},
            {6823, 24, "99"},  {80, 8, "fd"}});
}

TEST(RowDecoder, SupplyVoltageWithoutTheMillivoltBlock) {
  Report r;
  r.flags = 0x04;
  // Without the 0x40 block the supply field at 6639 falls back to the coarse byte, 61 * 0.2 = 12.2
  // V, so both voltage fields agree. The minutes at 552 come from the 0x40 block alone and stay
  // empty.
  Append(&r.tail, {0, 0, 0, 0, 0, 0, 61, 0});
  const kn::PositionRow row = DecodeOne(r.Bytes());
  ExpectFields(row, {{6639, 16, "12.2v"}, {6655, 16, "12.2v"}, {552, 24, ""}});
}

TEST(RowDecoder, CellBlockAndTheLastWordBeforeIt) {
  // The last two words are little-endian and shown as lower-case hex without padding: 2B 1A
  // becomes "1a2b", EF BE becomes "beef", and a zero word becomes "0".
  const std::vector<uint8_t> cell = {0xC4, 0x02, 0x05, 0x00, 0x2B, 0x1A, 0xEF, 0xBE};
  {
    // Eight bytes left with cell data announced: they are the cell block, no last word.
    Report r;
    r.flags = 0x80;
    // Bit 31 of the status announces cell data and sets the Y at offset 656, whether or not the
    // eight bytes are really there.
    r.status = 1u << 31;
    r.tail = cell;
    const kn::PositionRow row = DecodeOne(r.Bytes());
    ExpectFields(
        row,
        {{656, 8, "Y"}, {6759, 16, "204"}, {6775, 16, "50"}, {6791, 16, "1a2b"}, {6807, 16, "beef"}, {6823, 24, ""}});
  }
  {
    Report r;
    r.flags = 0x80;
    r.status = 1u << 31;
    // With twelve bytes left there is room for both, so the first four are the last word (7) and
    // the remaining eight are the cell block.
    Append(&r.tail, {7, 0, 0, 0});
    Append(&r.tail, {0xC4, 0x02, 0x23, 0x01, 0, 0, 0, 0});
    const kn::PositionRow row = DecodeOne(r.Bytes());
    ExpectFields(row, {{6823, 24, "7"}, {6759, 16, "204"}, {6775, 16, "103"}, {6791, 16, "0"}, {6807, 16, "0"}});
  }
  {
    // Cell data announced but cut off: the none label, as without it.
    Report r;
    r.status = 1u << 31;
    Append(&r.tail, {1, 2, 3});
    ExpectFields(DecodeOne(r.Bytes()), {{656, 8, "Y"}, {6759, 16, "NONE"}, {6807, 16, "NONE"}});
  }
}

TEST(RowDecoder, FreeTextOfATextReport) {
  const struct {
    // announced is the length written in the report, present the bytes that follow it, count the
    // number stored in the row, and kept the units of text in the field.
    size_t announced, present, count, kept;
  } cases[] = {
      {10, 10, 10, 10},      // as sent
      {0, 0, 0, 0},          // empty
      {50, 5, 5, 5},         // length past the record: what is there
      {604, 604, 604, 603},  // the field keeps its terminator
      {700, 700, 700, 603},
  };
  for (const auto& c : cases) {
    Report r;
    r.kind = 0x0A;
    // The length is a little-endian 16-bit number before the text: 700 is written as BC 02.
    r.tail = {uint8_t(c.announced), uint8_t(c.announced >> 8)};
    for (size_t i = 0; i < c.present; ++i) r.tail.push_back(uint8_t('a' + i % 26));
    const kn::PositionRow row = DecodeOne(r.Bytes());
    EXPECT_EQ(kn::Get16(row.bytes + 8127), c.count) << c.announced;
    const std::string text = Text(row, 6919, 1210);  // one past the field: the terminator must be inside
    EXPECT_EQ(text.size(), c.kept) << c.announced;
    // The unit right after the kept text must be zero. For the two long cases that is unit 603,
    // the last one of the field.
    EXPECT_EQ(kn::Get16(row.bytes + 6919 + 2 * c.kept), 0);
    if (c.kept) {
      EXPECT_EQ(text.substr(0, 3), "abc");
    }
  }
  Report plain;  // kind 1: bytes after the blocks are no text
  plain.tail = {3, 0, 'x', 'y', 'z'};
  EXPECT_EQ(kn::Get16(DecodeOne(plain.Bytes()).bytes + 8127), 0);
}

TEST(RowDecoder, FreeTextGoesThroughTheCodePage) {
  // A code page that adds one to each byte. If the decoder copied the bytes without asking it, the
  // text would stay "abc" instead of "bcd".
  struct Shift final : kn::CodePage {
    void FromWide(const char16_t*, size_t, uint8_t*) const override {}
    void ToWide(const uint8_t* src, size_t n, char16_t* out) const override {
      for (size_t i = 0; i < n; ++i) out[i] = char16_t(src[i] + 1);
    }
  } page;
  Report r;
  r.kind = 0x0A;
  r.tail = {3, 0, 'a', 'b', 'c'};
  // The record is built by hand, since DecodeOne is not given a code page here: a ten-byte record
  // header, then the report. The length at the start counts the whole record, 32 bytes for one
  // without a tail plus the five tail bytes.
  std::vector<uint8_t> rec(10);
  kn::Put16(rec.data(), uint16_t(32 + 5));
  Append(&rec, r.Bytes());
  kn::PositionRow row{};
  kn::DecodePositionRecord(rec.data(), rec.size(), 1, TestLabels(), &row, &page);
  EXPECT_EQ(Text(row, 6919, 1208), "bcd");
}

TEST(RowDecoder, BlocksCutShortStopTheRecord) {
  Report r;
  r.flags = 0x01 | 0x08;
  Append(&r.tail, {1, 0, 0, 0, 2, 0, 0, 0});
  Append(&r.tail, {5, 0});  // 0x08 needs four bytes
  const kn::PositionRow row = DecodeOne(r.Bytes());
  // The complete 0x01 block keeps its value, while the cut 0x08 block leaves its field empty
  // instead of showing a number made from two bytes.
  ExpectFields(row, {{664, 24, "1"}, {6687, 32, ""}});
}

// Accessory blocks: the fields each type fills.
struct AccessoryCase {
  // b5, b6 and b7 are the bytes after the id and type. Offsets in entry count from the start of
  // the accessory entry, those in row from the start of the row. entries is 1 when the block takes
  // an entry and 0 when it fills row fields alone.
  const char* name;
  uint8_t type, b5, b6, b7;
  std::vector<Expect> entry;
  std::vector<Expect> row;
  int entries;
};

TEST(RowDecoder, AccessoryBlocksByType) {
  const AccessoryCase cases[] = {
      {"32",
       32,
       0x3C,
       0xB5,
       0x64,
       {{41, 8, "5"}, {49, 8, "2"}, {57, 8, "1"}, {65, 8, "0"}, {73, 8, "1"}, {81, 16, "10"}},
       {},
       1},
      {"33", 33, 0x3C, 0x0D, 0x51, {{41, 8, "5"}, {49, 8, "1"}, {81, 16, "0"}, {57, 8, ""}}, {}, 1},
      {"34", 34, 0x3C, 0x60, 0xFE, {{41, 8, "0"}, {49, 8, "0"}, {97, 8, "1"}, {105, 8, "1"}, {81, 16, "-2"}}, {}, 1},
      {"35", 35, 0x3C, 0x20, 0x80, {{65, 8, "1"}, {73, 8, "0"}, {81, 16, "24"}}, {}, 1},
      {"36",
       36,
       0x00,
       0xBD,
       0x6A,
       {{113, 16, "1"},
        {49, 8, "2"},
        {129, 8, "1"},
        {137, 8, "3"},
        {145, 8, "1"},
        {153, 8, "1"},
        {161, 8, "1"},
        {97, 8, "1"},
        {105, 8, "1"},
        {201, 8, ""}},
       {},
       1},
      {"37",
       37,
       0x00,
       0x9B,
       200,
       {{49, 8, "3"}, {97, 8, "0"}, {105, 8, "1"}, {169, 8, "1"}, {177, 8, "2"}, {185, 16, "200"}},
       {},
       1},
      {"38",
       38,
       0x00,
       0xF6,
       110,
       {{81, 16, "-10"}, {41, 8, "6"}, {209, 8, "1"}, {129, 8, "0"}, {49, 8, "3"}, {217, 8, "1"}},
       {},
       1},
      {"41", 41, 0x00, 0xF5, 0x9C, {{41, 8, "5"}, {49, 8, "2"}, {81, 16, "25.5"}}, {}, 1},
      {"161", 161, 0x00, 0x2B, 0xFB, {{49, 8, "2"}, {41, 8, "5"}, {201, 8, "Y"}, {81, 16, "-5"}}, {}, 1},
      {"169", 169, 0x00, 0x2A, 0x05, {{49, 8, "2"}, {41, 8, "5"}, {201, 8, "N"}, {81, 16, "5"}}, {}, 1},
      {"163", 163, 0x00, 0xBD, 0xEA, {{113, 16, "1"}, {161, 8, "1"}, {105, 8, "1"}, {201, 8, "Y"}}, {}, 1},
      {"167",
       167,
       0x00,
       0x5A,
       0x0B,
       {{113, 16, "0"},
        {225, 24, "1"},
        {249, 24, "0"},
        {273, 24, "1"},
        {137, 8, "5"},
        {153, 8, "1"},
        {161, 8, "0"},
        {97, 8, "1"},
        {105, 8, "0"},
        {201, 8, "Y"}},
       {},
       1},
      {"244",
       244,
       0x00,
       81,
       79,
       {{225, 24, "1"},
        {249, 24, "MASK"},
        {273, 24, "1"},
        {297, 24, "0"},
        {321, 16, "3"},
        {337, 16, "1"},
        {353, 16, "2"},
        {209, 8, "1"},
        {81, 16, "0.5"},
        {369, 16, "-0.5"}},
       {},
       1},
      {"240", 240, 0x00, 0xB8, 0x0B, {}, {{776, 16, "3000"}}, 0},
      {"241", 241, 0x00, 77, 0, {}, {{256, 16, "77km/h"}}, 0},
      {"245", 245, 4, 0, 0, {}, {{6847, 24, "4"}}, 0},
      {"246", 246, 2, 0, 0, {}, {{6871, 24, "555"}, {6895, 24, "Y"}}, 0},
      {"246 no", 246, 0, 0, 0, {}, {{6895, 24, "N"}}, 0},
      {"other", 99, 0x21, 1, 2, {{41, 8, ""}}, {}, 0},
  };
  for (const AccessoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Report r;
    r.flags = 0x02;
    // The high nibble of the inputs byte is the number of accessory blocks: 0x10 announces one,
    // and 0xF0 below announces the largest number, fifteen.
    r.inputs = 0x10;
    uint32_t id = c.type == 246 ? 555 : 123456;
    std::vector<uint8_t> block = Accessory(id, c.type, c.b5, c.b6, c.b7);
    if (c.type == 244) {
      // Type 244 keeps data in the four bytes that are an id elsewhere, so they are replaced here.
      // The id check below therefore reads the block and not the id variable.
      block[0] = 9;
      block[1] = 0x25;
      block[2] = 0x67;
      block[3] = 0;
    }
    r.tail = block;
    const kn::PositionRow row = DecodeOne(r.Bytes());
    for (const Expect& e : c.entry) EXPECT_EQ(Text(EntryOf(row, 0), e.offset, e.width), e.text) << e.offset;
    for (const Expect& e : c.row) EXPECT_EQ(Text(row, e.offset, e.width), e.text) << e.offset;
    EXPECT_EQ(Text(row, 272, 16), std::to_string(c.entries));
    EXPECT_EQ(row.bytes[792], c.entries ? 1 : 0);
    // Every block writes the common fields of the current entry.
    const uint8_t* e = EntryOf(row, 0);
    EXPECT_EQ(Text(e, 0, 24), std::to_string(kn::Get32(block.data())));
    EXPECT_EQ(e[24], c.type);
    char low[8];
    std::snprintf(low, sizeof low, "%02x", c.b5 & 0xF);
    // The byte b5 is split into nibbles, the high one as decimal text and the low one as hex: 0x3C
    // gives "3" and "c".
    EXPECT_EQ(Text(e, 25, 8), std::to_string(c.b5 >> 4));
    EXPECT_EQ(Text(e, 33, 8), low);
    if (c.type == 244) {
      EXPECT_EQ(e[385], 9);
    }
  }
}

TEST(RowDecoder, TagBlocksFillTheStatusMaskAndTakeEntries) {
  Report r;
  r.flags = 0x02;
  r.inputs = 0x30;
  Append(&r.tail, Accessory(0x04030201, 242, 0x05, 0x06, 0x07));
  Append(&r.tail, Accessory(1, 240, 0, 0x10, 0));  // writes entry 1's common fields, takes none
  Append(&r.tail, Accessory(77, 32, 0, 0, 0));
  const kn::PositionRow row = DecodeOne(r.Bytes());
  // The mask is the four id bytes in stored order followed by b5 and b6. The seventh value, b7, is
  // not part of it.
  const uint8_t mask[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(row.bytes + 8129, mask, 6), 0);
  // Two of the three blocks take an entry. Block 240 leaves the count alone, so block 77 goes into
  // the same entry 1 and overwrites the id that 240 wrote there.
  EXPECT_EQ(Text(row, 272, 16), "2");
  EXPECT_EQ(Text(EntryOf(row, 1), 0, 24), "77");
  EXPECT_EQ(EntryOf(row, 1)[24], 32);
  EXPECT_EQ(Text(row, 776, 16), "16");
}

TEST(RowDecoder, FifteenEntriesFillEveryEntrySlot) {
  Report r;
  r.flags = 0x02;
  r.inputs = 0xF0;
  for (int i = 0; i < 15; ++i) Append(&r.tail, Accessory(1000 + i, 33, 0, 0, 0));
  const kn::PositionRow row = DecodeOne(r.Bytes());
  EXPECT_EQ(Text(row, 272, 16), "15");
  EXPECT_EQ(Text(EntryOf(row, 14), 0, 24), "1014");
  // Offset 6583 is the first field of the 0x04 block, directly behind the entries, so an entry
  // that ran over its end would show up here.
  EXPECT_EQ(kn::Get16(row.bytes + 6583), 0);  // the block after the entries is untouched
}

TEST(RowDecoder, LabelsAreCutToTheirFields) {
  const char16_t* texts[18] = {u"NOPE", u"YESSS", u"masked-label-too-long"};
  // Entries that are not set stay null, and Set must turn a null text into an empty label.
  kn::PositionLabelSet set{};
  for (int i = 0; i < 3; ++i) set.texts[i] = texts[i];
  kn::PositionLabels l;
  l.Set(set);
  EXPECT_EQ(l.text[0], u"NOP");
  EXPECT_EQ(l.text[1], u"YES");
  // The mask label goes into fields of twelve units, so eleven characters remain. The Y and N
  // labels go into fields of four units, which leaves three.
  EXPECT_EQ(l.text[2], u"masked-labe");
  EXPECT_EQ(l.text[3], u"");
}

// Whole files: the header count, the record lengths and the row order.
struct FileCase {
  const char* name;
  // -1 stands for the true number of records. The type is 64 bits wide so that -1 stays distinct
  // from the header value 0xFFFFFFFF.
  int64_t headerCount;
  int records;
  int brokenAt;      // record whose length is set to 0, or -1
  int expectedRows;  // 0: no set
};

TEST(RowDecoder, FilesDecodeOnlyTheRecordsPresent) {
  const std::u16string dir = Scratch("decode");
  const FileCase cases[] = {
      {"three", -1, 3, -1, 3},
      {"count past the data", 5, 2, -1, 2},
      {"count wraps", 0xFFFFFFFF, 2, -1, 2},
      {"count below the data", 2, 3, -1, 2},
      {"zero length", -1, 3, 1, 1},
      {"count 0", 0, 2, -1, 0},
      {"header only", 0, 0, -1, 0},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> reports;
    for (int i = 0; i < c.records; ++i) {
      Report r;
      r.counter = uint16_t(100 + i);
      reports.push_back(r.Bytes());
    }
    std::vector<uint8_t> image = GsdImage(9, reports, 1700000000, c.headerCount);
    // The file header is 32 bytes, and so is each record here because the reports have no tail, so
    // record 1 starts at 32 + 32 * 1 = 64. A zero length must end the reading, as it would never
    // move on to the next record.
    if (c.brokenAt >= 0) kn::Put16(&image[32 + 32 * size_t(c.brokenAt)], 0);
    const std::u16string path = dir + U16(std::string(c.name) + ".gsd");
    ASSERT_TRUE(kn::WriteFileAside(path, image.data(), image.size()));
    kn::PositionRowSet* set = kn::PositionFiles::Instance().Decode(path);
    if (c.expectedRows == 0) {
      EXPECT_EQ(set, nullptr);
      continue;
    }
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count, uint32_t(c.expectedRows));
    // Row 0 is the last record read, the last row the first record.
    for (int i = 0; i < c.expectedRows; ++i)
      EXPECT_EQ(Text(set->rows[i], 96, 16), std::to_string(100 + c.expectedRows - 1 - i));
    EXPECT_EQ(Text(set->rows[0], 48, 24), "9");
  }
  EXPECT_EQ(kn::PositionFiles::Instance().Decode(dir + u"missing.gsd"), nullptr);
  kn::PositionFiles::Instance().FreeRows();
}

TEST(RowDecoder, ARecordRunningPastTheEndIsNotRead) {
  Report a, b;
  a.counter = 1;
  b.counter = 2;
  std::vector<uint8_t> image = GsdImage(1, {a.Bytes(), b.Bytes()});
  // Dropping one byte leaves the second record a byte short of its stated length, so the index
  // ends after the first.
  image.pop_back();
  kn::GsdIndex index;
  ASSERT_TRUE(kn::IndexGsd(image.data(), image.size(), &index));
  EXPECT_EQ(index.records.size(), 1u);
  // A header without any record is not a usable file, so indexing fails instead of giving an empty
  // list.
  EXPECT_FALSE(kn::IndexGsd(image.data(), 32, &index));
}

}  // namespace
