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

void PutText(uint8_t* base, size_t offset, const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) kn::Store<char16_t>(base, offset + 2 * i, text[i]);
}
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::u16string Tag(size_t offset) { return U("o" + std::to_string(offset)); }

TEST(PosLogFileName, AppendsTheExtensionUnlessItEndsExactlySo) {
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
  d.loading = true;
  EXPECT_EQ(OnLogTotal(d, 0x30003), LogStep::Progress);  // low 16 bits
  EXPECT_EQ(d.total, 3u);
  EXPECT_EQ(OnLogPart(d), LogStep::Progress);
  EXPECT_EQ(OnLogPart(d), LogStep::Progress);
  EXPECT_TRUE(d.loading);
  EXPECT_EQ(OnLogPart(d), LogStep::Finished);
  EXPECT_FALSE(d.loading);
  d.loading = true;
  EXPECT_EQ(OnLogTotal(d, 0x10000), LogStep::NoLog);
  EXPECT_FALSE(d.loading);
}

struct LoadCase {
  const char* what;
  PositionView before;
  uint32_t cleared;
  uint32_t count;
  bool path, follow;
  PositionView after;
  uint32_t clearedAfter;
  ViewTitle title;
};

TEST(PosLogViewer, LoadKeepsOrFollowsTheRecordInView) {
  using S = SourceMode;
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
    PositionView v = c.before;
    uint32_t cleared = c.cleared;
    EXPECT_EQ(ApplyLoad(v, cleared, c.count, c.path, c.follow), c.title) << c.what;
    EXPECT_EQ(v.shown, c.after.shown) << c.what;
    EXPECT_EQ(v.index, c.after.index) << c.what;
    EXPECT_EQ(v.source, c.after.source) << c.what;
    EXPECT_EQ(cleared, c.clearedAfter) << c.what;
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
  EXPECT_FALSE(SelectRow(v, -1));  // no selection
  EXPECT_FALSE(SelectRow(v, 3));
  EXPECT_EQ(v.index, 2u);
  EXPECT_TRUE(SelectRow(v, 0));
  EXPECT_EQ(ShownRow(v), 0u);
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

// Every text field of the row holds "o<offset>".
std::unique_ptr<kn::PositionRow> TaggedRow() {
  auto row = std::make_unique<kn::PositionRow>();
  std::memset(row->bytes, 0, sizeof row->bytes);
  for (size_t list = 0; list < kFieldListCount; ++list)
    for (const FieldRow& r : FieldListRows(list, 0))
      if (r.offset != kNoField) PutText(row->bytes, r.offset, Tag(r.offset));
  for (uint16_t offset : {512, 6655}) PutText(row->bytes, offset, Tag(offset));
  return row;
}

TEST(PosLogFields, NineListsTakeTheirOffsetsAndModelRules) {
  auto row = TaggedRow();
  const std::vector<std::vector<std::u16string>> base = {
      {u"o48", u"o72", u"o96", u"o80", u"o88"},
      {u"o488", u"o496", u"o112", u"o144", u"o176", u"o208", u"o240", u"o256", u"o448", u"o6583", u"o6591", u"o6599",
       u"o520"},
      {u"o472", u"o600", u"o6607", u"o480"},
      {u"o656", u"o6807", u"o6759", u"o6775", u"o6791"},
      {u"o6639", u"o528", u"o536", u"o544", u"o552"},
      {u"o6615", u"o512", u"o6671", u"o6687", u"o6719", u"o6823", u"o6847", u"o6871", u"o6895", u"o704", u"o712",
       u"o720", u"o728", u"o744", u"o760", u"o776", u""},
      {u"o296", u"o640", u"o288", u"o304", u"o328", u"o352", u"o376", u"o400", u"o416", u"o432", u"o504", u"o608", u""},
      {u"o272", u"o632"},
      {u"o664", u"o688", u"o576", u"o584", u"o592"},
  };
  for (size_t list = 0; list < kFieldListCount; ++list)
    EXPECT_EQ(FieldListValues(list, 0, *row), base[list]) << kFieldLists[list].control;

  struct ModelCase {
    uint8_t model;
    std::u16string tamper, seal, voltage;
    uint16_t voltageLabel;
  } models[] = {
      {0, u"o512", u"", u"", 950},        {12, u"", u"o512", u"", 950}, {9, u"o512", u"", u"o6655", 950},
      {14, u"o512", u"", u"o6655", 1063}, {13, u"o512", u"", u"", 950},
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
  PutText(row->bytes, 72, u"ABCDEFGH");  // a field of 8 bytes holds 3 characters
  EXPECT_EQ(FieldListValues(0, 0, *row)[1], u"ABC");
  EXPECT_FALSE(HasAccessories(*row));
  row->bytes[792] = 1;
  EXPECT_TRUE(HasAccessories(*row));
  PutText(row->bytes, kn::kRowFreeText, u"hello");
  kn::Store<uint16_t>(row->bytes, kn::kRowTextCount, 5);
  EXPECT_EQ(FreeTextBytes(*row), 5u);
  EXPECT_EQ(FreeText(*row), u"hello");
}

TEST(PosLogKml, RangeCheckAndFileOrder) {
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
    ASSERT_EQ(r.has_value(), c.range.has_value()) << std::string(c.first.begin(), c.first.end());
    if (r) EXPECT_EQ(std::pair(r->first, r->last), *c.range);
  }
  EXPECT_EQ(KmlFileRange(10, {1, 1}).first, 9);  // the newest record only
  EXPECT_EQ(KmlFileRange(10, {1, 1}).last, 9);
  EXPECT_EQ(KmlFileRange(10, {3, 10}).first, 0);
  EXPECT_EQ(KmlFileRange(10, {3, 10}).last, 7);
}

// ---- Accessories

uint8_t* Entry(kn::PositionRow& row, size_t k) {
  return row.bytes + kn::kRowAccessoryEntries + k * kn::kAccessoryEntrySize;
}
void TagEntry(uint8_t* entry, uint8_t type) {
  for (uint16_t offset : {0,   25,  33,  41,  49,  57,  65,  73,  81,  97,  105, 113, 129, 137, 145, 153,
                          161, 169, 177, 185, 201, 209, 217, 225, 249, 273, 297, 321, 337, 353, 369})
    PutText(entry, offset, Tag(offset));
  entry[24] = type;
}

TEST(PosLogAccessories, CopyHoldsAtMostFifteenEntries) {
  auto row = std::make_unique<kn::PositionRow>();
  std::memset(row->bytes, 0, sizeof row->bytes);
  for (size_t k = 0; k < kn::kAccessoryEntryCount; ++k) TagEntry(Entry(*row, k), uint8_t(32 + k));
  std::memcpy(row->bytes + kn::kRowTagMask, "\x01\x02\x03\x04\x05\x06", 6);
  struct Case {
    std::u16string text;
    uint32_t count;
  } cases[] = {{u"0", 0}, {u"2", 2}, {u"15", 15}, {u"16", 15}, {u"9999999", 15}, {u"", 0}};
  for (const Case& c : cases) {
    PutText(row->bytes, 272, std::u16string(7, u'\0'));
    PutText(row->bytes, 272, c.text);
    const AccessoryCopy copy = CopyAccessories(*row);
    EXPECT_EQ(copy.count, c.count);
    EXPECT_EQ(copy.tagMask[5], 6);
    if (c.count) EXPECT_EQ(copy.entries[c.count - 1][24], 32 + c.count - 1);
  }
}

TEST(PosLogAccessories, ListNamesAndColumnsByType) {
  uint8_t entry[kn::kAccessoryEntrySize] = {};
  TagEntry(entry, 242);
  EXPECT_EQ(AccessoryListName(entry).stringId, 970);
  entry[24] = 243;
  EXPECT_EQ(AccessoryListName(entry).stringId, 973);
  entry[24] = 244;
  EXPECT_EQ(AccessoryListName(entry).stringId, 580);
  entry[24] = 32;
  EXPECT_EQ(AccessoryListName(entry).stringId, 0);
  EXPECT_EQ(AccessoryListName(entry).text, u"o0");
  EXPECT_EQ(AccessoryColumns(242).size(), 3u);
  EXPECT_EQ(AccessoryColumns(243)[2].title, 980);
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
      line += c.stringId ? "#" + std::to_string(c.stringId) : std::string(c.text.begin(), c.text.end());
    }
    out.push_back(line);
  }
  return out;
}

TEST(PosLogAccessories, EveryTypesRows) {
  const AccessoryIdView none;
  const uint8_t mask[6] = {};
  struct Case {
    uint8_t type;
    std::vector<std::string> rows;
  } cases[] = {
      {32,
       {"#735=#576", "#736=o33", "#832=o25", "#737=o41", "#738=o49", "#739=o57", "#740=o65", "#741=o73", "#742=o81"}},
      {33, {"#735=#577", "#736=o33", "#832=o25", "#737=o41", "#738=o49", "#742=o81"}},
      {34, {"#735=#578", "#736=o33", "#832=o25", "#737=o41", "#738=o49", "#743=o97", "#744=o105", "#742=o81"}},
      {35, {"#735=#579", "#736=o33", "#832=o25", "#737=o41", "#738=o49", "#740=o65", "#741=o73", "#742=o81"}},
      {36,
       {"#735=#580", "#736=o33", "#832=o25", "#745=o113", "#746=o49", "#747=o129", "#748=o137", "#749=o145",
        "#750=o153", "#751=o161", "#743=o97", "#744=o105"}},
      {37,
       {"#735=#581", "#736=o33", "#832=o25", "#738=o49", "#743=o97", "#744=o105", "#752=o169", "#753=o185",
        "#708=o177"}},
      {38,
       {"#735=#582", "#736=o33", "#832=o25", "#742=o81", "#737=o41", "#694=o209", "#747=o129", "#738=o49",
        "#679=o217"}},
      {41, {"#735=#853", "#736=o33", "#832=o25", "#737=o41", "#746=o49", "#742=o81"}},
      {161, {"#735=#854", "#736=o33", "#832=o25", "#746=o49", "#737=o41", "#667=o201", "#742=o81"}},
      {169, {"#735=#1136", "#736=o33", "#832=o25", "#746=o49", "#737=o41", "#667=o201", "#742=o81"}},
      {163,
       {"#735=#834", "#736=o33", "#832=o25", "#745=o113", "#746=o49", "#747=o129", "#748=o137", "#749=o145",
        "#750=o153", "#751=o161", "#743=o97", "#744=o105", "#667=o201"}},
      {167,
       {"#735=#1137", "#736=o33", "#832=o25", "#745=o113", "#696=o225", "#697=o249", "#698=o273", "#750=o153",
        "#751=o161", "#743=o97", "#744=o105", "#748=o137", "#667=o201"}},
      {244,
       {"#771=7", "#696=o225", "#697=o249", "#698=o273", "#699=o297", "#700=o321", "#701=o337", "#702=o353",
        "#694=o209", "#742=o81", "#983=o369"}},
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
  for (uint32_t i = 0; i < kAccessoryIdCount; ++i) lists->ids[i] = 1000 + i;
  lists->totals[2] = 900;  // more than the five the list holds
  lists->totals[3] = 900;  // more than the 48 the mask covers
  lists->readType = 4;
  const uint8_t mask[6] = {0x05, 0, 0, 0, 0, 0x80};
  uint8_t entry[kn::kAccessoryEntrySize] = {};
  entry[24] = 244;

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
  ASSERT_EQ(rows.size(), 48u);
  EXPECT_EQ(rows[0], "01=6013=1");
  EXPECT_EQ(rows[1], "02=6014=0");
  EXPECT_EQ(rows[2], "03=6015=1");
  EXPECT_EQ(rows[47], "48=6060=1");
  lists->totals[3] = 2;
  EXPECT_EQ(Flat(AccessoryDetails(entry, mask, ViewAccessoryIds(*lists))),
            (std::vector<std::string>{"01=6013=1", "02=6014=0"}));
  lists->totals[3] = 0;
  EXPECT_TRUE(AccessoryDetails(entry, mask, ViewAccessoryIds(*lists)).empty());
  lists->readType = 3;
  rows = Flat(AccessoryDetails(entry, mask, ViewAccessoryIds(*lists)));
  ASSERT_EQ(rows.size(), 48u);
  EXPECT_EQ(rows[0], "01=unread=1");
  EXPECT_EQ(rows[47], "48=unread=1");
}

}  // namespace
}  // namespace konsol
