/*
 * Exercises the table of accessory texts in portable code: reading three groups of texts from the
 * unit, finding edited entries, saving and loading a group as a text file, and checking what the
 * user types. The read is a small state machine: BeginTableRead gives the first request, and each
 * text notification stores one text and returns a ReadStep that says what to request and show
 * next. The position is shared between the table's currentGroup and an index that the caller owns,
 * so tests keep both for the whole read.
 */
#include "legacy/console/acctext/acc_text_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {

// Resets the table so that each test starts at group 0 with empty texts and no modified flags. A
// test that needs a later state has to set it by hand.
std::unique_ptr<AccessoryTextTable> FreshTable() {
  auto t = std::make_unique<AccessoryTextTable>();
  *t = {};
  return t;
}

// The copy from char to char16_t goes unit by unit, which is right only because the text is plain
// ASCII.
std::u16string Num(int i) {
  std::string s = "t" + std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

TEST(AccTextTable, WholeReadRunsProgressOverThreeGroups) {
  auto t = FreshTable();
  t->texts[1][4].modified = 1;  // cleared by a fresh start
  // The first value is the number of texts in a group (n), the second the longest text (m). Three
  // groups of 10 make the 30 texts read below.
  const GroupInfo info{10, 20, 40};
  uint8_t index = 0;
  ReadStep s = BeginTableRead(*t, index);
  EXPECT_TRUE(s.send);
  EXPECT_EQ(s.group, 0);
  EXPECT_EQ(t->texts[1][4].modified, 0);

  // A group name (1163) takes no text slot: it sets the range to 3 * 10 = 30 and leaves the index
  // at 0 for the first text.
  s = OnTableReadNotification(*t, info, index, 1163, u"Group zero");
  EXPECT_EQ(s.progressRange, 30);
  EXPECT_EQ(s.progressPosition, 0);
  EXPECT_TRUE(s.groupNameChanged);
  EXPECT_EQ(TextOf(t->groupNames[0]), u"Group zero");

  std::vector<int32_t> positions;
  std::vector<std::pair<int, int>> requests;
  int ended = 0, cleared = 0;
  for (int i = 0; i < 30 && !ended; ++i) {
    // True at i = 10 and i = 20, where the index has wrapped and a new group begins. The name
    // comes before that group's first text, as it did in group 0.
    if (index == 0 && t->currentGroup > 0) {
      ReadStep g = OnTableReadNotification(*t, info, index, 1163, u"later group");
      EXPECT_EQ(g.progressRange, -1);  // the range is set once, in group 0
    }
    s = OnTableReadNotification(*t, info, index, 1159, Num(i).c_str());
    // The shown row is counted within the group: text 13 appears in row 3 of group 1.
    EXPECT_EQ(s.shownIndex, i % 10);
    cleared += s.listCleared;
    ended += s.ended;
    // Every text but the last asks for the next one, so 30 texts give 29 further requests. The
    // first request came from BeginTableRead and is not collected here.
    if (s.send) {
      requests.push_back({s.group, s.index});
      positions.push_back(s.progressPosition);
    }
  }
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(cleared, 3);
  // One past the last group marks the table as read.
  EXPECT_EQ(t->currentGroup, 3);
  ASSERT_EQ(positions.size(), 29u);
  for (int i = 0; i < 29; ++i) {
    EXPECT_EQ(positions[i], i + 1);
    // Text 9 is the last of group 0, so the request that follows it is (10 / 10, 10 % 10), group 1
    // index 0.
    EXPECT_EQ(requests[i], std::make_pair((i + 1) / 10, (i + 1) % 10));
  }
  EXPECT_EQ(TextOf(t->texts[2][9].text), u"t29");
  EXPECT_EQ(TextOf(t->texts[1][0].text), u"t10");
}

// A second BeginTableRead in mid-table must neither clear the texts nor go back to the start. With
// two texts stored, the next request is for index 2.
TEST(AccTextTable, ResumedReadKeepsWhatWasRead) {
  auto t = FreshTable();
  const GroupInfo info{3, 20, 40};
  uint8_t index = 0;
  BeginTableRead(*t, index);
  OnTableReadNotification(*t, info, index, 1159, u"a");
  OnTableReadNotification(*t, info, index, 1159, u"b");
  // the dialog closes here; reopening resumes at group 0 index 2
  ReadStep s = BeginTableRead(*t, index);
  EXPECT_EQ(s.group, 0);
  EXPECT_EQ(s.index, 2);
  EXPECT_EQ(TextOf(t->texts[0][1].text), u"b");
}

TEST(AccTextTable, NoAccessoriesAndForeignNotifications) {
  auto t = FreshTable();
  const GroupInfo info{10, 20, 40};
  uint8_t index = 0;
  ReadStep s = OnTableReadNotification(*t, info, index, 1166, u"");
  EXPECT_TRUE(s.noAccessories);
  EXPECT_FALSE(s.send);
  // A notification that does not belong to the read must not move the index, or the next text
  // would land in the wrong slot.
  s = OnTableReadNotification(*t, info, index, 1130, u"x");
  EXPECT_FALSE(s.send);
  EXPECT_EQ(index, 0);
  t->currentGroup = 3;  // read already: nothing more is taken
  s = OnTableReadNotification(*t, info, index, 1159, u"x");
  EXPECT_FALSE(s.send);
  EXPECT_EQ(index, 0);
}

TEST(AccTextTable, LongDisplayTextsStayInTheirSlots) {
  auto t = FreshTable();
  const GroupInfo info{10, 255, 40};
  // At 299 characters the text is longer than either kind of slot. It is cut to the slot's
  // capacity and not refused.
  std::u16string longText(299, u'x');
  uint8_t index = 0;
  OnTableReadNotification(*t, info, index, 1163, longText.c_str());
  EXPECT_EQ(TextOf(t->groupNames[0]).size(), kGroupNameChars);
  OnTableReadNotification(*t, info, index, 1159, longText.c_str());
  EXPECT_EQ(TextOf(t->texts[0][0].text).size(), kTextChars);
  EXPECT_EQ(t->texts[0][1].text[0], 0);  // the next slot untouched
}

// The search runs through the groups in order and looks only at the first n entries of each.
// Passing the place after the last hit continues it: from (0, 4) it skips (1, 7), because n is 5,
// and finds (2, 0).
TEST(AccTextTable, NextModifiedAcrossGroups) {
  auto t = FreshTable();
  const GroupInfo info{5, 20, 40};
  EXPECT_FALSE(NextModified(*t, info, {0, 0}));
  t->texts[0][3].modified = 1;
  t->texts[2][0].modified = 1;
  t->texts[1][7].modified = 1;  // beyond n: not the unit's
  auto p = NextModified(*t, info, {0, 0});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->group, 0);
  EXPECT_EQ(p->index, 3);
  p = NextModified(*t, info, {0, 4});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->group, 2);
  EXPECT_EQ(p->index, 0);
}

TEST(AccTextTable, GroupFilesBothWays) {
  auto t = FreshTable();
  const GroupInfo info{3, 5, 40};
  CopyBounded(t->groupNames[1], kGroupNameChars, u"Names");
  CopyBounded(t->texts[1][0].text, kTextChars, u"one");
  CopyBounded(t->texts[1][2].text, kTextChars, u"three");
  // The file is the name, an empty line, then n lines of text. The unset text 1 still gets its
  // line, otherwise "three" would move from slot 2 to slot 1 on loading.
  EXPECT_EQ(FormatGroupFile(*t, 1, info), u"Names\r\n\r\none\r\n\r\nthree\r\n");

  // A first line counts as the name only if the second line is empty. The last line may lack its
  // line end, and a final line end adds no extra text. With n = 3 and m = 5, "abcdefgh" becomes
  // "abcde" and the fourth text is dropped.
  struct Case {
    const char* name;
    std::u16string content;
    std::optional<std::u16string> groupName;
    std::vector<std::u16string> texts;
  } cases[] = {
      {"CRLF", u"Names\r\n\r\none\r\n\r\nthree\r\n", u"Names", {u"one", u"", u"three"}},
      {"LF", u"Names\n\none\n\nthree", u"Names", {u"one", u"", u"three"}},
      {"no name", u"one\r\ntwo\r\n", std::nullopt, {u"one", u"two"}},
      {"cut to m, at most n", u"N\r\n\r\nabcdefgh\r\n2\r\n3\r\n4\r\n", u"N", {u"abcde", u"2", u"3"}},
      {"name of 15", u"0123456789abcdefg\r\n\r\nx\r\n", u"0123456789abcde", {u"x"}},
      {"empty", u"", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedGroup g = ParseGroupFile(c.content, info);
    EXPECT_EQ(g.name, c.groupName);
    EXPECT_EQ(g.texts, c.texts);
  }

  auto u = FreshTable();
  CopyBounded(u->groupNames[2], kGroupNameChars, u"Old");
  CopyBounded(u->texts[2][2].text, kTextChars, u"kept");
  // Two lines for a group of three fill slots 0 and 1 and mark them modified. Slot 2, which the
  // file does not reach, keeps both its text and its clear flag.
  ApplyLoadedGroup(*u, 2, ParseGroupFile(u"a\r\nb\r\n", info));
  EXPECT_EQ(TextOf(u->groupNames[2]), u"Old");  // second line not empty: texts only
  EXPECT_EQ(TextOf(u->texts[2][1].text), u"b");
  EXPECT_EQ(u->texts[2][1].modified, 1);
  EXPECT_EQ(TextOf(u->texts[2][2].text), u"kept");
  EXPECT_EQ(u->texts[2][2].modified, 0);
}

TEST(AccTextTable, DefaultFileNameHoldsNoPathCharacters) {
  LocalStamp t{2026, 3, 4, 5, 6, 7};
  EXPECT_EQ(DefaultGroupFileName(u"123456", t), u"123456_20260304_050607");
  // Each unfit character becomes one underscore and dots stay. The seven after "c", with the
  // separator before the date, give eight in a row.
  EXPECT_EQ(DefaultGroupFileName(u"..\\a/b:c*?\"<>|\x01", t), u".._a_b_c________20260304_050607");
}

// A message of 0 with focusOnly set is the answer to an empty field: the input is not accepted,
// but no message is shown. The limits are tested on both sides, such as 15 and 16 characters for a
// name.
TEST(AccTextTable, EditRules) {
  struct Case {
    const char* name;
    EditVerdict v;
    uint32_t message;
    bool focusOnly;
  } cases[] = {
      {"name ok", CheckGroupName(u"0123456789abcde"), 0, false},
      {"name empty", CheckGroupName(u""), 0, true},
      {"name 16", CheckGroupName(u"0123456789abcdef"), IDS_GROUP_NAME_TOO_LONG, false},
      {"text m", CheckStoredText(u"abcde", 5), 0, false},
      {"text past m", CheckStoredText(u"abcdef", 5), IDS_TOO_MANY_CHARACTERS, false},
      {"free ok", CheckFreeText(u"255", u"abc", 30), 0, false},
      {"free id 256", CheckFreeText(u"256", u"abc", 30), IDS_BAD_TEXT_INDEX, false},
      {"free id past the u32 range", CheckFreeText(u"4294967296", u"abc", 30), IDS_BAD_TEXT_INDEX, false},
      {"free empty", CheckFreeText(u"1", u"", 30), 0, true},
      {"free past f", CheckFreeText(u"1", std::u16string(31, u'a'), 30), IDS_TOO_MANY_CHARACTERS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.v.message, c.message);
    EXPECT_EQ(c.v.focusOnly, c.focusOnly);
  }
}

TEST(AccTextTable, ReportViews) {
  const uint8_t abc[] = {0x41, 0x42, 0xFF};
  EXPECT_EQ(HexReportView(abc, 3), u"41 42 ff ");
  std::vector<uint8_t> big(1024, 0x30);
  // Each byte takes three characters, so 999 bytes need 2997 and a thousandth would need 3000. The
  // view stops at a whole byte.
  EXPECT_EQ(HexReportView(big.data(), big.size()).size(), 999u * 3);  // as many as fit in 2999
  // A size of 0 decides the caption, whatever the position count.
  EXPECT_EQ(ReportCaption(7, 0), u"No Data Received");
  EXPECT_EQ(ReportCaption(7, 12), u"Position Count: 7                Size: 12");

  // No value means the text is malformed, while an empty string is a valid result for empty input.
  // The space after the last pair is optional because HexReportView writes one.
  struct Case {
    std::u16string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {u"41 42 43 ", std::string("ABC")},
      {u"41 42 43", std::string("ABC")},
      {u"4a 7E", std::string("J~")},
      {u"", std::string()},
      {u"414243", std::nullopt},  // one step holds one pair
      {u"41 4", std::nullopt},
      {u"41 zz", std::nullopt},
      {u"41,42", std::nullopt},
      {u"41 00 42", std::nullopt},  // a zero would end the text early
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(ParseHexSendText(c.text), c.bytes);
  }
  // the view reads back as what it shows
  EXPECT_EQ(ParseHexSendText(HexReportView(abc, 3)), std::string("AB\xff"));
}

}  // namespace
}  // namespace konsol
