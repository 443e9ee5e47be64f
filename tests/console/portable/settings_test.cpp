/*
 * Checks how the saved function is settled against the enabled ones, and how settings are written
 * to and read from a profile. SettleCurFunc works on the state alone, so a table of cases covers
 * it. The writers and ReadSettings run against FakeProfile, which records each write as
 * section/key=value and can be preloaded, so no file is needed.
 */
#include "console/core/settings.h"

#include <gtest/gtest.h>

#include "console/portable/fake_profile.h"

using namespace kn;
using kn_test::FakeProfile;

namespace {

// One row for SettleCurFunc. An expected value of 12 means no function is chosen, one past the
// last flag index 11.
struct CurFuncCase {
  const char* name;
  int saved;
  std::vector<int> enabled;  // FunctionFlags indexes set to 1
  int expected;
};

class SettleCurFuncCase : public ::testing::TestWithParam<CurFuncCase> {};

TEST_P(SettleCurFuncCase, KeepsEnabledElseFirstEnabledElseNone) {
  ConsoleState s{};
  s.CurFunc = GetParam().saved;
  // The state starts zeroed, so the flags not listed stay off. Only indexes 0 to 7 count as
  // choices: with just 8 to 11 on, the result is 12.
  for (int i : GetParam().enabled) s.FunctionFlags[i] = 1;
  SettleCurFunc(s);
  EXPECT_EQ(s.CurFunc, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SettleCurFuncCase,
                         ::testing::Values(CurFuncCase{"SavedBluetoothNotOffered", 3, {1, 2}, 1},
                                           CurFuncCase{"SavedKept", 5, {1, 5}, 5},
                                           CurFuncCase{"NothingEnabled", 1, {}, 12},
                                           CurFuncCase{"NoneChosenTakesFirst", 12, {4, 7}, 4},
                                           CurFuncCase{"FunctionFlagsAreNotLinkTypes", 0, {8, 9, 10, 11}, 12},
                                           CurFuncCase{"NegativeTakesFirst", -1, {0}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, WritersUseTheirSectionsKeysAndOrder) {
  ConsoleState s{};
  s.CurFunc = 4;
  s.SvrPort = 7000;
  s.ComPort = 3;
  s.UartSpeed = 9600;
  s.Group = 0;
  s.PacketVersion = 0;  // the file always gets 420
  s.CurLanguage = 2;
  s.PosFullScreen = 1;
  s.PosFocusLatest = 0;
  s.ListItemCnt = 2;
  s.ListItems[0] = 7;
  s.ListItems[1] = 200;
  FakeProfile ksq;
  WriteLinkSettings(s, ksq);
  WritePosFullScreen(s, ksq);
  WritePosFocusLatest(s, ksq);
  WriteListItems(s, ksq);
  // Comparing the whole list fixes the order and rules out extra writes. Item keys count from 1,
  // so ListItems[0] goes to ListItem1.
  EXPECT_EQ(ksq.writes,
            (std::vector<std::string>{"CONFIG/CurFunc=4", "CONFIG/SvrPort=7000", "CONFIG/ComPort=3",
                                      "CONFIG/UartSpeed=9600", "CONFIG/Group=0", "CONFIG/PacketVersion=420",
                                      "CONFIG/CurLanguage=2", "POSITION/PosFullScreen=1", "POSITION/PosFocusLatest=0",
                                      "POSITION/ListItemCnt=2", "POSITION/ListItem1=7", "POSITION/ListItem2=200"}));
}

TEST(Settings, ListItemsReadBackAsWritten) {
  ConsoleState s{};
  s.ListItemCnt = 3;
  s.ListItems[0] = 9;
  // 0 and 255 are the ends of the byte range and must survive the round trip.
  s.ListItems[1] = 0;
  s.ListItems[2] = 255;
  FakeProfile func, ksq;
  WriteListItems(s, ksq);
  ConsoleState r{};
  ReadSettings(r, func, ksq);
  EXPECT_EQ(r.ListItemCnt, 3);
  EXPECT_EQ(r.ListItems[0], 9);
  EXPECT_EQ(r.ListItems[1], 0);
  EXPECT_EQ(r.ListItems[2], 255);
  // Only the low eight bits of a stored value are kept.
  ksq.Set("POSITION", "ListItem2", "258");
  // 258 is 0x102, and its low byte is 2.
  ReadSettings(r, func, ksq);
  EXPECT_EQ(r.ListItems[1], 2);
}

}  // namespace
