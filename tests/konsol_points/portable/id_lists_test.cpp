/*
 * Checks how four id lists are read from a unit, written back, edited, and saved to and loaded
 * from text. Reading and writing run as step machines: a Start call returns the first request, and
 * each reply or acknowledgement returns the next, until the step's kind is no longer Send. The
 * tests drive these steps by hand, with a unit made of plain vectors for the reads, so no link is
 * involved. The lists share one ids array, with totals giving how many ids each list holds, so
 * several tests also check that a neighbouring list stays as it was.
 */
#include "legacy/console/idlists/id_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace konsol;

// Owns the lists on the heap and starts with every list empty, which the tests that act on a new
// object rely on.
struct Lists {
  std::unique_ptr<AccessoryIdLists> p = std::make_unique<AccessoryIdLists>();
  AccessoryIdLists& operator*() { return *p; }
  AccessoryIdLists* operator->() { return p.get(); }
};

// The unit: four lists of ids; answers a request with what it holds from the position.
struct Unit {
  std::vector<uint32_t> lists[4];
  uint16_t reportedTotal[4] = {};  // 0: the list's size
  // Makes each answer carry no ids while it still reports its total.
  bool emptyBlocks = false;

  // Copies ids from the asked position until the block or the list is used up: with 45 ids, a
  // request for 20 from position 40 gets 5. An empty list gets a count of 0.
  AccessoryIdReply Answer(const IdListStep& ask) const {
    AccessoryIdReply r{};
    const auto& l = lists[ask.type];
    r.total = reportedTotal[ask.type] ? reportedTotal[ask.type] : uint16_t(l.size());
    for (size_t i = ask.first; !emptyBlocks && i < l.size() && r.count < ask.count; ++i) r.ids[r.count++] = l[i];
    return r;
  }
};

// Cuts list t out of the shared array; only the first totals[t] slots from its start hold ids.
std::vector<uint32_t> Ids(AccessoryIdLists& l, uint8_t t) {
  return std::vector<uint32_t>(l.ids + kAccessoryListStart[t], l.ids + kAccessoryListStart[t] + l.totals[t]);
}

std::vector<uint32_t> Range(uint32_t first, size_t n) {
  std::vector<uint32_t> v;
  for (size_t i = 0; i < n; ++i) v.push_back(first + uint32_t(i));
  return v;
}

// Runs a read to its end; returns the requests sent (the first included).
std::vector<IdListStep> Read(AccessoryIdLists& l, const Unit& unit) {
  // The step that ended the read is kept as the last element, so it is not a request. The limit of
  // 1000 turns a read that never ends into a failed check instead of a hang.
  std::vector<IdListStep> asked{StartIdRead(l)};
  while (asked.back().kind == IdListStep::Send && asked.size() < 1000)
    asked.push_back(OnIdReadBlock(l, unit.Answer(asked.back())));
  return asked;
}

TEST(IdListRead, StoresWhatFitsAndTotalsWhatIsHeld) {
  Lists l;
  Unit unit;
  unit.lists[0] = Range(1, 12);  // capacity 8
  unit.lists[1] = Range(1000, 45);
  // These ids probe the expander range: 100000, 150000 and 199998 count as expanders, 199999 and 5
  // do not, hence the expanderCount of 3 below.
  unit.lists[2] = {100000, 150000, 199998, 199999, 5};
  std::vector<IdListStep> asked = Read(*l, unit);
  ASSERT_EQ(asked.back().kind, IdListStep::Done);
  // List 0: 20 asked, 12 came; list 1: 20, 20, 5; lists 2 and 3 one request each.
  std::vector<std::pair<int, int>> firsts;
  for (size_t i = 0; i + 1 < asked.size(); ++i) firsts.push_back({asked[i].type, asked[i].first});
  EXPECT_EQ(firsts, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 20}, {1, 40}, {2, 0}, {3, 0}}));
  // The total becomes the number of ids stored, 8, and not the 12 the unit reported.
  EXPECT_EQ(l->totals[0], 8);
  EXPECT_EQ(Ids(*l, 0), Range(1, 8));
  EXPECT_EQ(l->ids[8], 1000u);  // list 1 untouched by list 0's overflow
  EXPECT_EQ(Ids(*l, 1), Range(1000, 45));
  EXPECT_EQ(Ids(*l, 2), unit.lists[2]);
  EXPECT_EQ(l->totals[3], 0);
  EXPECT_EQ(l->expanderCount, 3);
  EXPECT_EQ(l->readType, kIdReadDone);
  // The read is over, so one more block is refused even though list 0 would have ids to give.
  EXPECT_EQ(OnIdReadBlock(*l, unit.Answer({IdListStep::Send, 0, 0, 20})).kind, IdListStep::Ignored);
}

// Asking again from the same position would never get past 0 of 30, so a block without ids moves
// the read on to the next list. The totals stay at 0, since they count stored ids and not promised
// ones.
TEST(IdListRead, AnEmptyBlockBelowTheTotalEndsTheList) {
  Lists l;
  Unit unit;
  unit.emptyBlocks = true;
  unit.reportedTotal[0] = unit.reportedTotal[1] = 30;
  std::vector<IdListStep> asked = Read(*l, unit);
  EXPECT_EQ(asked.size(), 5u);  // one request per list, then done
  EXPECT_EQ(asked.back().kind, IdListStep::Done);
  for (uint16_t t : l->totals) EXPECT_EQ(t, 0);
}

// No read or write was started on these lists, so even a well-formed block with one id must leave
// them unchanged.
TEST(IdListRead, RepliesOutsideAReadOrWriteAreIgnored) {
  Lists l;
  AccessoryIdReply r{};
  r.total = 1;
  r.count = 1;
  r.ids[0] = 7;
  EXPECT_EQ(OnIdReadBlock(*l, r).kind, IdListStep::Ignored);
  EXPECT_EQ(l->totals[0], 0);
  EXPECT_EQ(OnIdWriteAck(*l).kind, IdListStep::Ignored);
}

// The 45 ids of list 1 go out as 20, 20 and 5. A list without ids still takes one block with a
// count of 0, so a write has at least four blocks.
TEST(IdListWrite, SendsEveryListInBlocks) {
  Lists l;
  for (uint32_t id : Range(1, 45)) ASSERT_EQ(AppendId(*l, 1, id), IdAppended);
  ASSERT_EQ(AppendId(*l, 3, 9), IdAppended);
  std::vector<IdListStep> sent{StartIdWrite(*l)};
  while (sent.back().kind == IdListStep::Send && sent.size() < 100) sent.push_back(OnIdWriteAck(*l));
  std::vector<std::tuple<int, int, int>> blocks;
  for (size_t i = 0; i + 1 < sent.size(); ++i) blocks.push_back({sent[i].type, sent[i].first, sent[i].count});
  EXPECT_EQ(blocks, (std::vector<std::tuple<int, int, int>>{
                        {0, 0, 0}, {1, 0, 20}, {1, 20, 20}, {1, 40, 5}, {2, 0, 0}, {3, 0, 1}}));
  EXPECT_EQ(sent.back().kind, IdListStep::Done);
  EXPECT_TRUE(AnyIds(*l));
  EXPECT_EQ(OnIdWriteAck(*l).kind, IdListStep::Ignored);

  Lists empty;
  int blocksOfZero = 0;
  // AnyIds is false for these lists, yet a write can still be started and sends its four empty
  // blocks.
  for (IdListStep s = StartIdWrite(*empty); s.kind == IdListStep::Send; s = OnIdWriteAck(*empty))
    blocksOfZero += s.count == 0;
  EXPECT_EQ(blocksOfZero, 4);
  EXPECT_FALSE(AnyIds(*empty));
}

TEST(IdListEdit, AppendDeleteAndExpanderCount) {
  Lists l;
  for (uint32_t id : {100000u, 100001u, 100002u, 100003u}) ASSERT_EQ(AppendId(*l, 0, id), IdAppended);
  // The limit of 4 expanders spans the lists: list 1 has room, but list 0 already holds four.
  // 199999 lies just past the range and is taken.
  EXPECT_EQ(AppendId(*l, 1, 199998), IdTooManyExpanders);
  EXPECT_EQ(AppendId(*l, 1, 199999), IdAppended);
  for (uint32_t id : Range(1, 4)) ASSERT_EQ(AppendId(*l, 0, id), IdAppended);
  EXPECT_EQ(AppendId(*l, 0, 77), IdListFull);
  EXPECT_EQ(l->expanderCount, 4);

  // Deleting the first id moves the other seven up one place and lowers the expander count from 4
  // to 3. List 1 must not move with them.
  ASSERT_TRUE(DeleteId(*l, 0, 0));
  EXPECT_EQ(Ids(*l, 0), (std::vector<uint32_t>{100001, 100002, 100003, 1, 2, 3, 4}));
  EXPECT_EQ(Ids(*l, 1), (std::vector<uint32_t>{199999}));
  EXPECT_EQ(l->expanderCount, 3);
  // Seven ids remain, so index 7 is one past the last, and list 4 does not exist.
  EXPECT_FALSE(DeleteId(*l, 0, 7));
  EXPECT_FALSE(DeleteId(*l, 4, 0));

  // After a read only list 2 is counted; deleting expanders elsewhere stops at 0.
  l->expanderCount = 0;
  // The id deleted here is 100001, an expander, so a plain decrement would take the count below 0.
  ASSERT_TRUE(DeleteId(*l, 0, 0));
  EXPECT_EQ(l->expanderCount, 0);
  ASSERT_TRUE(ModifyId(*l, 0, 0, 42));
  EXPECT_EQ(l->ids[0], 42u);
  // Two deletes left six ids, so index 6 is out of range.
  EXPECT_FALSE(ModifyId(*l, 0, 6, 1));
}

TEST(IdListFile, WritesAndReadsUnsignedLines) {
  Lists l;
  AppendId(*l, 0, 4294967295u);
  AppendId(*l, 2, 150000);
  AppendId(*l, 3, 0x80000000u);
  const std::string text = FormatIdFile(*l);
  // 0x80000000 must come out as 2147483648; a signed format would print a minus sign.
  EXPECT_EQ(text, "0\t4294967295\r\n2\t150000\r\n3\t2147483648\r\n");

  Lists back;
  AppendId(*back, 1, 5);  // cleared by the load
  EXPECT_EQ(LoadIdFile(*back, text), 3u);
  EXPECT_EQ(FormatIdFile(*back), text);
  // The load counts expanders afresh: 150000 is one, the two very large ids are not.
  EXPECT_EQ(back->expanderCount, 1);
}

TEST(IdListFile, SkipsBadLines) {
  struct Case {
    const char* text;
    size_t taken;
    const char* kept;
  };
  // A bad line is skipped and the load goes on with the next. List 7 does not exist, 4294967296 is
  // one past the largest 32-bit id, and "5x" has text after the number. The final "1\t9" shows
  // that the last line needs no line end.
  const Case cases[] = {
      {"7\t5\r\n", 0, ""},
      {"0\t4294967296\r\n1\t6\r\n", 1, "1\t6\r\n"},
      {"-1\t5\n0\t-5\n0\t+5\n0 5\n", 1, "0\t5\r\n"},
      {"0\t5x\r\n\r\n2\r\n\t3\r\n1\t9", 1, "1\t9\r\n"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    Lists l;
    EXPECT_EQ(LoadIdFile(*l, c.text), c.taken) << c.text;
    EXPECT_EQ(FormatIdFile(*l), c.kept) << c.text;
  }
  std::string many;
  for (int i = 0; i < 10; ++i) many += "0\t" + std::to_string(i) + "\r\n";
  Lists l;
  // The result counts stored ids, so the last two of the ten lines are not in it.
  EXPECT_EQ(LoadIdFile(*l, many), 8u);  // list 0 holds 8
}

TEST(IdListFile, DefaultNameReplacesWhatNoFileNameHolds) {
  EXPECT_EQ(DefaultIdFileName("AB12", 2026, 3, 4, 5, 6, 7), "AB12_20260304_050607");
  // The explicit length carries the view past the embedded NUL, where a plain C string would stop.
  // The name still ends at that NUL. Dots stay, while separators, wildcards, quotes and control
  // characters each become one underscore.
  EXPECT_EQ(DefaultIdFileName(std::string_view("..\\a/b:c*?\"<>|\x01\tz\0tail", 21), 2026, 12, 31, 23, 59, 59),
            ".._a_b_c________z_20261231_235959");
}

}  // namespace

namespace konsol {
namespace {

// Both conditions must hold: model 6 passes over a link but not offline, and model 7 fails even
// with a link.
TEST(IdListRules, ModelsReadFromTheUnitAndAlertInterval) {
  EXPECT_TRUE(ReadsIdListsFromUnit(6, kLinkUart));
  EXPECT_TRUE(ReadsIdListsFromUnit(20, kLinkTcpServer));
  EXPECT_FALSE(ReadsIdListsFromUnit(6, kLinkOffline));
  EXPECT_FALSE(ReadsIdListsFromUnit(7, kLinkUart));
  // 4294967297 is 2^32 + 1, so a parse that wrapped at 32 bits would read it as 1 and accept it.
  // The result of -1 cannot clash with a real interval, which runs from 1 to 255.
  struct {
    const char16_t* text;
    int value;  // -1 refused
  } cases[] = {{u"1", 1}, {u"255", 255}, {u"0", -1}, {u"256", -1}, {u"", -1}, {u"4294967297", -1}, {u"-1", -1}};
  for (const auto& c : cases) {
    std::optional<uint8_t> v = CheckAlertInterval(c.text);
    EXPECT_EQ(v ? int(*v) : -1, c.value);
  }
}

}  // namespace
}  // namespace konsol
