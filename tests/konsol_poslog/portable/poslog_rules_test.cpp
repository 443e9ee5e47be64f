// The position log rules: the log file name, the download's counting, the viewer's index over
// reloads, clearing and paging, the field lists against a row with a distinct text per
// field, the KML range, and the accessory details of every type.
#include "legacy/console/poslog/poslog_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/bytes.h"

namespace konsol {
namespace {

// Checks the rules as plain functions, with no window or file: each test builds its input in
// memory, calls one or two rules and compares the result with literal values. The row tests share
// one technique: zeroed bytes get texts that spell their own offset, so a value read from the
// wrong place shows up as the wrong number. PutText writes no terminator, which is why the rows
// and entries are zeroed before anything is put in them.
void PutText(uint8_t* base, size_t offset, const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) kn::Store<char16_t>(base, offset + 2 * i, text[i]);
}
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// Distinct for every field and short enough for the narrowest (three characters).
std::u16string Tag(size_t offset) { return U(std::to_string(offset % 1000)); }

TEST(PosLogFileName, AppendsTheExtensionUnlessItEndsExactlySo) {
  // The limit is 259 characters with the extension included: 255 + 4 fits and 256 + 4 does not. A
  // name that already ends in .log is held to the same limit. The comparison is case sensitive, so
  // a.LOG gets a second extension.
  const std::u16string long255(255, u'a');
  struct Case {
    std::u16string chosen;
    std::optional<std::u16string> path;
  } cases[] = {
      {u"C:\\x\\log", u"C:\\x\\log.log"},
      {u"C:\\x\\a.log", u"C:\\x\\a.log"},
      {u"C:\\x\\a.LOG", u"C:\\x\\a.LOG.log"},
      {u"C:\\x\\a.Log", u"C:\\x\\a.Log.log"},
      {u"log", u"log.log"},
      {long255, long255 + u".log"},    // 259: still a path
      {long255 + u"a", std::nullopt},  // would be cut
      {std::u16string(259, u'b') + u".log", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LogFilePath(c.chosen), c.path) << std::string(c.chosen.begin(), c.chosen.end());
}

TEST(PosLogDownload, StartRecordByModelAndRange) {
  // The record holds the total, the start and a constant 1. Models 0 and 3 ignore both texts,
  // while 4 and 9 use them. Numbers keep their low 16 bits, so 65537 and 65538 become 1 and 2. A
  // total that comes out as 0, as 65536 does, drops the start too. A number too large for the
  // parser is held at its limit instead of wrapping: 99999999999 gives 0xFFFF, where wrapping at
  // 32 bits would give 0xE7FF.
  struct Case {
    uint8_t model;
    std::u16string total, start;
    LogRequestRecord record;
  } cases[] = {
      {0, u"5", u"7", {0, 0, 1}},     {3, u"5", u"7", {0, 0, 1}},
      {4, u"5", u"7", {5, 7, 1}},     {4, u"0", u"7", {0, 0, 1}},
      {4, u"", u"", {0, 0, 1}},       {9, u"65537", u"65538", {1, 2, 1}},
      {9, u"65536", u"3", {0, 0, 1}}, {9, u"99999999999", u"1", {0xFFFF, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(LogStartRequest(c.model, c.total, c.start), c.record) << int(c.model);
}

TEST(PosLogDownload, CountsPartsToTheTotal) {
  LogDownload d;
  // The caller raises this flag; the counting functions only lower it, on the last part or when
  // there is no log.
  d.loading = true;
  EXPECT_EQ(OnLogTotal(d, 0x30003), LogStep::Progress);  // low 16 bits
  EXPECT_EQ(d.total, 3u);
  EXPECT_EQ(OnLogPart(d), LogStep::Progress);
  EXPECT_EQ(OnLogPart(d), LogStep::Progress);
  EXPECT_TRUE(d.loading);
  EXPECT_EQ(OnLogPart(d), LogStep::Finished);
  EXPECT_FALSE(d.loading);
  d.loading = true;
  // The low 16 bits are 0, so this nonzero argument still counts as an empty log and ends the
  // download at once.
  EXPECT_EQ(OnLogTotal(d, 0x10000), LogStep::NoLog);
  EXPECT_FALSE(d.loading);
}

struct LoadCase {
  const char* what;
  // Views are written as rows shown, index and source. The index counts from 1 at the newest
  // record, and 0 means nothing is shown.
  PositionView before;
  // Number of the file's records hidden by earlier clearing; a load shows count minus this.
  uint32_t cleared;
  uint32_t count;
  // path is true when the user opened a file and false for the live log; follow asks for the
  // newest record instead of the one in view.
  bool path, follow;
  PositionView after;
  uint32_t clearedAfter;
  ViewTitle title;
};

TEST(PosLogViewer, LoadKeepsOrFollowsTheRecordInView) {
  using S = SourceMode;
  // A kept record moves by the growth of the list: index 3 of 5 becomes 3 - 5 + 7 = 5 of 7.
  // Results below 1 become 1, as with 3 - 50 + 10 = -37. Opening a file forgets the cleared count,
  // and so does a live count smaller than it, since the subtraction would go below zero. A count
  // of 0 empties the view but leaves its source as it was.
  const LoadCase cases[] = {
      {"first load", {0, 0, S::Nothing}, 0, 5, false, true, {5, 1, S::Live}, 0, ViewTitle::Received},
      {"follow newest", {5, 3, S::Live}, 0, 7, false, true, {7, 1, S::Live}, 0, ViewTitle::Received},
      {"kept record moves down", {5, 3, S::Live}, 0, 7, false, false, {7, 5, S::Live}, 0, ViewTitle::Received},
      {"after clearing only the new rows",
       {0, 0, S::Live},
       5,
       7,
       false,
       false,
       {2, 1, S::Live},
       5,
       ViewTitle::Received},
      {"cleared and nothing new", {0, 0, S::Live}, 5, 5, false, false, {0, 0, S::Live}, 5, ViewTitle::Received},
      {"opened file resets", {3, 2, S::Live}, 4, 9, true, false, {9, 1, S::Opened}, 0, ViewTitle::Path},
      {"no set, live", {5, 2, S::Opened}, 3, 0, false, false, {0, 0, S::Opened}, 0, ViewTitle::Received},
      {"no set, opened", {5, 2, S::Live}, 3, 0, true, false, {0, 0, S::Live}, 0, ViewTitle::NoFile},
      // A live reload after a larger opened file: index - old + new falls below 1.
      {"kept index below 1", {50, 3, S::Opened}, 0, 10, false, false, {10, 1, S::Live}, 0, ViewTitle::Received},
      // Cleared rows of an opened file above the live file's count.
      {"cleared above the count", {0, 0, S::Opened}, 50, 10, false, false, {10, 1, S::Live}, 0, ViewTitle::Received},
      // The opened file's cleared rows leave an index past what remains.
      {"index above shown", {30, 20, S::Opened}, 8, 10, false, false, {2, 1, S::Live}, 8, ViewTitle::Received},
      {"fewer rows than before", {2, 2, S::Live}, 0, 1, false, false, {1, 1, S::Live}, 0, ViewTitle::Received},
  };
  for (const LoadCase& c : cases) {
    // ApplyLoad changes the view and the cleared count in place, so each case works on its own
    // copies.
    PositionView v = c.before;
    uint32_t cleared = c.cleared;
    EXPECT_EQ(ApplyLoad(v, cleared, c.count, c.path, c.follow), c.title) << c.what;
    EXPECT_EQ(v.shown, c.after.shown) << c.what;
    EXPECT_EQ(v.index, c.after.index) << c.what;
    EXPECT_EQ(v.source, c.after.source) << c.what;
    EXPECT_EQ(cleared, c.clearedAfter) << c.what;
    // These two hold after every load: the index stays within the rows shown, and it is 0 exactly
    // when there are none. Code that turns the index into a row relies on both.
    EXPECT_LE(v.index, v.shown) << c.what;
    EXPECT_EQ(v.index == 0, v.shown == 0) << c.what;
  }
}

TEST(PosLogViewer, ClearPagingAndSelection) {
  PositionView v{3, 1, SourceMode::Live};
  EXPECT_FALSE(PagePrevious(v));
  EXPECT_TRUE(PageNext(v));
  EXPECT_TRUE(PageNext(v));
  EXPECT_EQ(v.index, 3u);
  EXPECT_FALSE(PageNext(v));
  EXPECT_TRUE(PagePrevious(v));
  EXPECT_EQ(v.index, 2u);
  // SelectRow takes the list box's row, counted from 0, while the index counts from 1. Of three
  // rows, 3 is therefore already past the end, and a refused selection leaves the index alone.
  EXPECT_FALSE(SelectRow(v, -1));  // no selection
  EXPECT_FALSE(SelectRow(v, 3));
  EXPECT_EQ(v.index, 2u);
  EXPECT_TRUE(SelectRow(v, 0));
  EXPECT_EQ(ShownRow(v), 0u);
  // Two records were hidden earlier and three are in view, so clearing adds them up to 5 instead
  // of replacing the count. The reload below with 7 records then shows 7 - 5 = 2.
  uint32_t cleared = 2;
  ClearView(v, cleared);
  EXPECT_EQ(cleared, 5u);
  EXPECT_EQ(v.shown, 0u);
  EXPECT_EQ(ShownRow(v), std::nullopt);
  EXPECT_FALSE(PageNext(v));
  EXPECT_FALSE(PagePrevious(v));
  // Two reports after the clearing: only they are offered.
  EXPECT_EQ(ApplyLoad(v, cleared, 7, false, false), ViewTitle::Received);
  EXPECT_EQ(v.shown, 2u);
  EXPECT_EQ(v.index, 1u);
}

// Every text field of the row holds its tag.
std::unique_ptr<kn::PositionRow> TaggedRow() {
  auto row = std::make_unique<kn::PositionRow>();
  std::memset(row->bytes, 0, sizeof row->bytes);
  // The offsets come from the rules' own tables, so this loop alone would not notice a wrong one;
  // the literal values in the field list test do that.
  for (size_t list = 0; list < kFieldListCount; ++list)
    for (const FieldRow& r : FieldListRows(list, 0))
      if (r.offset != kNoField) PutText(row->bytes, r.offset, Tag(r.offset));
  // The table walk uses model 0, which never reaches 6655, the voltage field that models 9 and 14
  // show. Its tag is 655, the offset modulo 1000.
  for (uint16_t offset : {512, 6655}) PutText(row->bytes, offset, Tag(offset));
  return row;
}

TEST(PosLogFields, NineListsTakeTheirOffsetsAndModelRules) {
  auto row = TaggedRow();
  // One inner list per field list, in row order. The empty text that ends the sixth and seventh
  // lists is a row whose label stays although model 0 has no value for it.
  const std::vector<std::vector<std::u16string>> base = {
      {u"48", u"72", u"96", u"80", u"88"},
      {u"488", u"496", u"112", u"144", u"176", u"208", u"240", u"256", u"448", u"583", u"591", u"599", u"520"},
      {u"472", u"600", u"607", u"480"},
      {u"656", u"807", u"759", u"775", u"791"},
      {u"639", u"528", u"536", u"544", u"552"},
      {u"615", u"512", u"671", u"687", u"719", u"823", u"847", u"871", u"895", u"704", u"712", u"720", u"728", u"744",
       u"760", u"776", u""},
      {u"296", u"640", u"288", u"304", u"328", u"352", u"376", u"400", u"416", u"432", u"504", u"608", u""},
      {u"272", u"632"},
      {u"664", u"688", u"576", u"584", u"592"},
  };
  for (size_t list = 0; list < kFieldListCount; ++list)
    EXPECT_EQ(FieldListValues(list, 0, *row), base[list]) << kFieldLists[list].control;

  // Model 12 shows the text at 512 as the seal in the status list, and the other models here show
  // it as tamper in the module list. Voltage belongs to 9 and 14 but not to 12 or 13, so it can't
  // be a simple lower bound on the model. Only 14 changes the voltage label.
  struct ModelCase {
    uint8_t model;
    std::u16string tamper, seal, voltage;
    uint16_t voltageLabel;
  } models[] = {
      {0, u"512", u"", u"", 950},      {12, u"", u"512", u"", 950}, {9, u"512", u"", u"655", 950},
      {14, u"512", u"", u"655", 1063}, {13, u"512", u"", u"", 950},
  };
  for (const ModelCase& m : models) {
    const auto module = FieldListValues(5, m.model, *row);
    const auto status = FieldListValues(6, m.model, *row);
    EXPECT_EQ(module[1], m.tamper) << int(m.model);
    EXPECT_EQ(module.back(), m.voltage) << int(m.model);
    EXPECT_EQ(FieldListRows(5, m.model).back().label, m.voltageLabel) << int(m.model);
    EXPECT_EQ(status.back(), m.seal) << int(m.model);
    EXPECT_EQ(FieldListRows(6, m.model).back().label, 1237);
  }
}

TEST(PosLogFields, TextsStopAtTheirWidthAndFreeText) {
  auto row = std::make_unique<kn::PositionRow>();
  std::memset(row->bytes, 0, sizeof row->bytes);
  // The eight characters run on into the field at 80, so only the width limit can stop the read at
  // ABC; there is no terminator in between.
  PutText(row->bytes, 72, u"ABCDEFGH");  // a field of 8 bytes holds 3 characters
  EXPECT_EQ(FieldListValues(0, 0, *row)[1], u"ABC");
  EXPECT_FALSE(HasAccessories(*row));
  // The flag is this single byte; the accessory count text at 272 is still empty here.
  row->bytes[792] = 1;
  EXPECT_TRUE(HasAccessories(*row));
  PutText(row->bytes, kn::kRowFreeText, u"hello");
  // The count is stored apart from the text, and FreeTextBytes gives it back unchanged.
  kn::Store<uint16_t>(row->bytes, kn::kRowTextCount, 5);
  EXPECT_EQ(FreeTextBytes(*row), 5u);
  EXPECT_EQ(FreeText(*row), u"hello");
}

TEST(PosLogKml, RangeCheckAndFileOrder) {
  // Both ends must be numbers from 1 to the 10 records shown, with first not above last. The
  // 4294967295 cases are the largest 32-bit value, where adding 1 in a range check would wrap to
  // 0.
  struct Case {
    std::u16string first, last;
    std::optional<std::pair<int, int>> range;
  } cases[] = {
      {u"1", u"10", std::pair{1, 10}},
      {u"1", u"1", std::pair{1, 1}},
      {u"10", u"10", std::pair{10, 10}},
      {u"0", u"5", std::nullopt},
      {u"6", u"5", std::nullopt},
      {u"1", u"11", std::nullopt},
      {u"", u"", std::nullopt},
      {u"x", u"3", std::nullopt},
      {u"1", u"4294967295", std::nullopt},
      {u"4294967295", u"4294967295", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = CheckKmlRange(c.first, c.last, 10);
    // An assertion, so that *c.range below is read only when both sides hold a range.
    ASSERT_EQ(r.has_value(), c.range.has_value()) << std::string(c.first.begin(), c.first.end());
    if (r) {
      EXPECT_EQ(std::pair(r->first, r->last), *c.range);
    }
  }
  // The viewer counts from 1 at the newest record and the file from 0 at the oldest, so a position
  // becomes 10 - position and the two ends swap: 3 to 10 turns into 10 - 10 = 0 to 10 - 3 = 7.
  EXPECT_EQ(KmlFileRange(10, {1, 1}).first, 9);  // the newest record only
  EXPECT_EQ(KmlFileRange(10, {1, 1}).last, 9);
  EXPECT_EQ(KmlFileRange(10, {3, 10}).first, 0);
  EXPECT_EQ(KmlFileRange(10, {3, 10}).last, 7);
}

// ---- Accessories

uint8_t* Entry(kn::PositionRow& row, size_t k) {
  return row.bytes + kn::kRowAccessoryEntries + k * kn::kAccessoryEntrySize;
}
// Expects a zeroed entry, because the tags carry no terminator. The type is one raw byte at 24,
// just before the text at 25.
void TagEntry(uint8_t* entry, uint8_t type) {
  for (uint16_t offset : {0,   25,  33,  41,  49,  57,  65,  73,  81,  97,  105, 113, 129, 137, 145, 153,
                          161, 169, 177, 185, 201, 209, 217, 225, 249, 273, 297, 321, 337, 353, 369})
    PutText(entry, offset, Tag(offset));
  entry[24] = type;
}

TEST(PosLogAccessories, CopyHoldsAtMostFifteenEntries) {
  auto row = std::make_unique<kn::PositionRow>();
  std::memset(row->bytes, 0, sizeof row->bytes);
  // Each entry gets its own type, 32 + k, so the last entry copied can be told by its type: a
  // count of 2 must end with 33.
  for (size_t k = 0; k < kn::kAccessoryEntryCount; ++k) TagEntry(Entry(*row, k), uint8_t(32 + k));
  std::memcpy(row->bytes + kn::kRowTagMask, "\x01\x02\x03\x04\x05\x06", 6);
  struct Case {
    std::u16string text;
    uint32_t count;
  } cases[] = {{u"0", 0}, {u"2", 2}, {u"15", 15}, {u"16", 15}, {u"9999999", 15}, {u"", 0}};
  for (const Case& c : cases) {
    // Wipes all seven characters of the longest case, or the digits of 9999999 would remain when
    // the empty text follows it.
    PutText(row->bytes, 272, std::u16string(7, u'\0'));
    PutText(row->bytes, 272, c.text);
    const AccessoryCopy copy = CopyAccessories(*row);
    EXPECT_EQ(copy.count, c.count);
    EXPECT_EQ(copy.tagMask[5], 6);
    if (c.count) {
      EXPECT_EQ(copy.entries[c.count - 1][24], 32 + c.count - 1);
    }
  }
}

TEST(PosLogAccessories, ListNamesAndColumnsByType) {
  // Types 242 to 244 are named by a string resource. For others the id is 0 and the name is the
  // entry's own text at offset 0, here its tag. The tags stay in place while only the type byte
  // changes.
  uint8_t entry[kn::kAccessoryEntrySize] = {};
  TagEntry(entry, 242);
  EXPECT_EQ(AccessoryListName(entry).stringId, 970);
  entry[24] = 243;
  EXPECT_EQ(AccessoryListName(entry).stringId, 973);
  entry[24] = 244;
  EXPECT_EQ(AccessoryListName(entry).stringId, 580);
  entry[24] = 32;
  EXPECT_EQ(AccessoryListName(entry).stringId, 0);
  EXPECT_EQ(AccessoryListName(entry).text, u"0");
  EXPECT_EQ(AccessoryColumns(242).size(), 3u);
  EXPECT_EQ(AccessoryColumns(243)[2].title, 980);
  // A type without columns of its own falls back to two.
  EXPECT_EQ(AccessoryColumns(99).size(), 2u);
  EXPECT_EQ(AccessoryColumns(99)[0].width, 130);
}

// Labels and values of a type as "label=value" texts (a string value as "#id").
std::vector<std::string> Flat(const std::vector<DetailRow>& rows) {
  std::vector<std::string> out;
  for (const DetailRow& r : rows) {
    std::string line;
    for (const DetailCell& c : r) {
      if (!line.empty()) line += "=";
      // A nonzero string id wins over the text. Three cells join the same way, as in 01=6013=1.
      line += c.stringId ? "#" + std::to_string(c.stringId) : std::string(c.text.begin(), c.text.end());
    }
    out.push_back(line);
  }
  return out;
}

TEST(PosLogAccessories, EveryTypesRows) {
  // With no ids held, the first row of type 244 can only show the raw index byte, the 7 stored at
  // 385. The other plain values are tags, so 33 means the text at offset 33. Type 99 is unknown
  // and gives no rows.
  const AccessoryIdView none;
  const uint8_t mask[6] = {};
  struct Case {
    uint8_t type;
    std::vector<std::string> rows;
  } cases[] = {
      {32, {"#735=#576", "#736=33", "#832=25", "#737=41", "#738=49", "#739=57", "#740=65", "#741=73", "#742=81"}},
      {33, {"#735=#577", "#736=33", "#832=25", "#737=41", "#738=49", "#742=81"}},
      {34, {"#735=#578", "#736=33", "#832=25", "#737=41", "#738=49", "#743=97", "#744=105", "#742=81"}},
      {35, {"#735=#579", "#736=33", "#832=25", "#737=41", "#738=49", "#740=65", "#741=73", "#742=81"}},
      {36,
       {"#735=#580", "#736=33", "#832=25", "#745=113", "#746=49", "#747=129", "#748=137", "#749=145", "#750=153",
        "#751=161", "#743=97", "#744=105"}},
      {37, {"#735=#581", "#736=33", "#832=25", "#738=49", "#743=97", "#744=105", "#752=169", "#753=185", "#708=177"}},
      {38, {"#735=#582", "#736=33", "#832=25", "#742=81", "#737=41", "#694=209", "#747=129", "#738=49", "#679=217"}},
      {41, {"#735=#853", "#736=33", "#832=25", "#737=41", "#746=49", "#742=81"}},
      {161, {"#735=#854", "#736=33", "#832=25", "#746=49", "#737=41", "#667=201", "#742=81"}},
      {169, {"#735=#1136", "#736=33", "#832=25", "#746=49", "#737=41", "#667=201", "#742=81"}},
      {163,
       {"#735=#834", "#736=33", "#832=25", "#745=113", "#746=49", "#747=129", "#748=137", "#749=145", "#750=153",
        "#751=161", "#743=97", "#744=105", "#667=201"}},
      {167,
       {"#735=#1137", "#736=33", "#832=25", "#745=113", "#696=225", "#697=249", "#698=273", "#750=153", "#751=161",
        "#743=97", "#744=105", "#748=137", "#667=201"}},
      {244,
       {"#771=7", "#696=225", "#697=249", "#698=273", "#699=297", "#700=321", "#701=337", "#702=353", "#694=209",
        "#742=81", "#983=369"}},
      {99, {}},
  };
  for (const Case& c : cases) {
    uint8_t entry[kn::kAccessoryEntrySize] = {};
    TagEntry(entry, c.type);
    entry[385] = 7;
    EXPECT_EQ(Flat(AccessoryDetails(entry, mask, none)), c.rows) << int(c.type);
  }
}

TEST(PosLogAccessories, ExpanderIdAndTagRowsOnlyFromIdsHeld) {
  auto lists = std::make_unique<AccessoryIdLists>();
  std::memset(lists.get(), 0, sizeof *lists);
  // Each id is 1000 plus its position, so a result tells where it was read: 6008 is position 5008,
  // the first expander id, and 6013 is position 5013, the first tag id, right after the five
  // expanders.
  for (uint32_t i = 0; i < kAccessoryIdCount; ++i) lists->ids[i] = 1000 + i;
  lists->totals[2] = 900;  // more than the five the list holds
  lists->totals[3] = 900;  // more than the 48 the mask covers
  lists->readType = 4;
  // Bits count from the lowest of the first byte: 0x05 sets tags 1 and 3, and 0x80 in the sixth
  // byte sets bit 47, which is tag 48.
  const uint8_t mask[6] = {0x05, 0, 0, 0, 0, 0x80};
  uint8_t entry[kn::kAccessoryEntrySize] = {};
  entry[24] = 244;

  // The read type says how far the lists have been read: at 3 the expander ids are held and at 2
  // they are not. Index 4 gives 6008 + 4 = 6012. Index 5 lies past the five ids the list has room
  // for, whatever the total of 900 claims, so the index itself is shown.
  struct Case {
    uint8_t readType;
    uint8_t index;
    const char* first;
  } expanders[] = {{4, 0, "6008"}, {3, 4, "6012"}, {4, 5, "5"}, {2, 0, "0"}, {4, 255, "255"}};
  for (const Case& c : expanders) {
    lists->readType = c.readType;
    entry[385] = c.index;
    EXPECT_EQ(Flat(AccessoryDetails(entry, mask, ViewAccessoryIds(*lists)))[0], std::string("#771=") + c.first)
        << int(c.index);
  }

  entry[24] = 242;
  lists->readType = 4;
  auto rows = Flat(AccessoryDetails(entry, mask, ViewAccessoryIds(*lists)));
  // The total of 900 is cut to 48, one row for each bit of the six mask bytes.
  ASSERT_EQ(rows.size(), 48u);
  EXPECT_EQ(rows[0], "01=6013=1");
  EXPECT_EQ(rows[1], "02=6014=0");
  EXPECT_EQ(rows[2], "03=6015=1");
  EXPECT_EQ(rows[47], "48=6060=1");
  lists->totals[3] = 2;
  EXPECT_EQ(Flat(AccessoryDetails(entry, mask, ViewAccessoryIds(*lists))),
            (std::vector<std::string>{"01=6013=1", "02=6014=0"}));
  // A list that was read and found empty gives no rows, unlike one that was never read.
  lists->totals[3] = 0;
  EXPECT_TRUE(AccessoryDetails(entry, mask, ViewAccessoryIds(*lists)).empty());
  // Now the tag ids count as unread, so the total of 0 is ignored and all 48 mask bits are listed
  // with a placeholder for the id.
  lists->readType = 3;
  rows = Flat(AccessoryDetails(entry, mask, ViewAccessoryIds(*lists)));
  ASSERT_EQ(rows.size(), 48u);
  EXPECT_EQ(rows[0], "01=unread=1");
  EXPECT_EQ(rows[47], "48=unread=1");
}

}  // namespace
}  // namespace konsol
