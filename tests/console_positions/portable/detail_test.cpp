/*
 * Builds position records byte by byte, runs them through kn::BuildPositionDetail and compares the
 * resulting lists and text panes with literal strings. Lists are found by control id and panes by
 * index, and both are flattened to narrow text so that one literal pins labels, order and values.
 * Labels loaded through TestString appear as "S" plus the string id, so "S591" proves that id 591
 * was asked for. Some tests change bytes in the same record and build again, so a later
 * expectation also depends on the bytes left by earlier steps.
 */
#include <gtest/gtest.h>

#include "console/positions/position_detail.h"
#include "positions_fixture.h"

using namespace kn_test;

namespace {

kn::DetailSource Source() {
  kn::DetailSource s;
  s.fields.currentDeviceId = 77;
  s.fields.loadString = &TestString;
  // Widens byte by byte, so the tests need no system code page and plain ASCII comes through
  // unchanged.
  s.fromAnsi = [](const uint8_t* b, size_t n) {
    std::u16string o;
    for (size_t i = 0; i < n; ++i) o.push_back(char16_t(b[i]));
    return o;
  };
  return s;
}

// The result refers into d, so d must outlive it. An unknown control id records a failure and
// yields a static empty list, which lets the calling test run on.
const kn::DetailList& ListOf(const kn::PositionDetail& d, int control) {
  for (const kn::DetailList& l : d.lists)
    if (l.controlId == control) return l;
  static kn::DetailList none{};
  ADD_FAILURE() << "no list " << control;
  return none;
}

// The last row also ends with a semicolon, and a list without rows gives an empty string.
std::string Rows(const kn::DetailList& l) {
  std::string out;
  for (const kn::DetailRow& r : l.rows) out += Narrow(r.label) + "=" + Narrow(r.value) + ";";
  return out;
}

// The opening rule is one dash shorter than the closing one, so swapping them in the output breaks
// the comparison.
const std::string kOpen(32, '-'), kClose(33, '-');

}  // namespace

TEST(Detail, EmptyRecordShowsEmptyListsAndPanes) {
  Rec r;
  kn::PositionDetail d = kn::BuildPositionDetail(r.data(), nullptr, Source());
  for (const kn::DetailList& l : d.lists) EXPECT_TRUE(l.rows.empty()) << l.controlId;
  for (const std::u16string& p : d.panes) EXPECT_TRUE(p.empty());
  EXPECT_FALSE(d.cellInfo);
  // The two header ids must be set even when the list has no rows.
  EXPECT_EQ(ListOf(d, 1031).headerStringId, 888u);
  EXPECT_EQ(ListOf(d, 1053).headerStringId, 1089u);
}

TEST(Detail, FieldGroupsFollowPresence) {
  Rec r;
  // Present sets bit k % 8 of byte k / 8, so field 50 sets bit 2 of byte 6. The order of the
  // arguments has no effect. Coordinates are signed millionths: -1500000 is stored as its unsigned
  // bit pattern and must come back as -1.500000.
  r.Present({0, 4, 50, 12, 10, 63, 62, 1, 2, 37}).Seq(513).U32(116, 9).U8(91, 80).U32(56, uint32_t(-1500000));
  r.U8(6701, 50).U8(6702, 120).U16(6703, 300).U8(144, 2);
  kn::PositionDetail d = kn::BuildPositionDetail(r.data(), nullptr, Source());
  EXPECT_EQ(Rows(ListOf(d, 1031)), "S587=77;S591=513;S593=9;");
  EXPECT_EQ(Rows(ListOf(d, 1045)), "S598=-1.500000;S600=80km/h;");
  // Field 62 without a block shows its length; field 63 has no text.
  EXPECT_EQ(Rows(ListOf(d, 1046)), "S846=0 bytes;S846=;");
  EXPECT_EQ(Rows(ListOf(d, 1053)), "Avg Speed=50;Max Speed=120;Over speed time=300;");
  EXPECT_TRUE(d.panes[kn::PaneExtra].empty());
  EXPECT_TRUE(d.cellInfo);
  // These four lists stay empty even though cellInfo is set.
  for (int c : {1041, 1042, 1043, 1044}) EXPECT_TRUE(ListOf(d, c).rows.empty()) << c;
}

TEST(Detail, SettingsBlock) {
  Rec r;
  r.U8(5912, 1).U32(5916, (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 16) | (1u << 30));
  // The all-ones 32-bit value must print as -1 while the all-ones 16-bit value prints as 65535,
  // which pins one as signed and the other as unsigned.
  r.U16(5928, 65535).U32(5932, 0xFFFFFFFFu).U32(5924, 0x82).U8(5955, 9).U8(5960, 0);
  kn::PositionDetail d = kn::BuildPositionDetail(r.data(), nullptr, Source());
  // Bit 30 with no word: row 1014 and an empty row 1020.
  EXPECT_EQ(Rows(ListOf(d, 1048)), "S997=65535;S619=-1;S986=1;S987=1;S993=1;S1014=9;S1020=;");
  // With only bit 30 left in the mask the other rows vanish, although their value bytes are still
  // set. Five bytes are shown in pairs, and the odd last one stands alone: 1234, ABCD, 0E.
  r.U32(5916, 1u << 30).U8(5960, 5).U8(5961, 0x12).U8(5962, 0x34).U8(5963, 0xAB).U8(5964, 0xCD).U8(5965, 0x0E);
  d = kn::BuildPositionDetail(r.data(), nullptr, Source());
  EXPECT_EQ(Rows(ListOf(d, 1048)), "S1014=9;S1020=1234, ABCD, 0E;");
  // A count past the 40 bytes of room reads no further than byte 6000.
  r.U8(5960, 255);
  // Fills bytes 5961 to 6000; the 0xEE at 6001 is a marker that shows up in the text if the reader
  // goes one byte too far.
  for (size_t i = 0; i < 40; ++i) r.U8(5961 + i, 0x11);
  r.U8(6001, 0xEE);
  d = kn::BuildPositionDetail(r.data(), nullptr, Source());
  std::string words = Rows(ListOf(d, 1048));
  EXPECT_EQ(words.find("EE"), std::string::npos);
  // 40 bytes make 20 two-byte words, and so 19 separators.
  EXPECT_EQ(std::count(words.begin(), words.end(), ','), 19);
}

TEST(Detail, EventsAndDeltas) {
  Rec r;
  // The count of 3 covers entries 20 bytes apart, at 708, 728 and 748. The unknown middle one
  // prints nothing but still uses up its slot, so the third is found at the right offset.
  r.U8(704, 1).U16(706, 3);
  r.U32(708, 0xC1).U16(712, uint16_t(-3)).U16(714, 4).U16(716, 5).U8(718, 60);
  r.U32(728, 0xC5).U8(732, 1);  // unknown: nothing
  r.U32(748, 0xC0).U8(752, 2);
  // Delta entries are 32 bytes apart, so the second starts at 2744. The values there include a
  // leap day and small coordinates: 999 must keep its leading zeros as 0.000999.
  r.U8(2708, 1).U8(2709, 3).U8(2710, 4).U8(2711, 2);
  r.U8(2712, 0xA5);  // unknown: nothing
  r.U8(2744, 0xA3).U16(2748, 2024).U8(2750, 2).U8(2751, 29).U16(2752, 23).U8(2754, 59).U8(2755, 58);
  r.U16(2756, 10).U16(2758, 11).U32(2760, uint32_t(-1500000)).U32(2764, 999).U32(2768, 0).U32(2772, 1);
  kn::PositionDetail d = kn::BuildPositionDetail(r.data(), nullptr, Source());
  EXPECT_EQ(Narrow(d.panes[kn::PaneEvents]),
            kOpen +
                "\r\nAccel. Event\r\nMax g: -3\r\nMax g - time : 4\r\nTotal time : 5\r\n"
                "Start speed: 60\r\n" +
                kClose + "\r\n" + kOpen + "\r\nCalib. Event\r\nState: 2\r\n" + kClose + "\r\n");
  EXPECT_EQ(Rows(ListOf(d, 1049)), "Delta Version=3;Delta Type=4;");
  EXPECT_EQ(Narrow(d.panes[kn::PaneDeltas]),
            kOpen +
                "\r\nReference/Location Delta\r\nFinish datetime: 2024-02-29 23:59:58\r\nStart Pos. counter: 10\r\n"
                "Final Pos. counter: 11\r\nStart latitude: -1.500000\r\nStart longitude: 0.000999\r\n"
                "End latitude: 0.000000\r\nEnd longitude: 0.000001\r\n" +
                kClose + "\r\n");
  // Counts past the room: 100 entries at most, nothing read beyond them.
  Rec big;
  // 100 events of 20 bytes from 708 end at 2707, right before the delta flag at 2708. 100 deltas
  // of 32 bytes from 2712 end at 5911, right before the settings flag at 5912. A larger count must
  // not run into the next block.
  big.U8(704, 1).U16(706, 500).U8(2708, 1).U8(2711, 255);
  for (int i = 0; i < 100; ++i) big.U32(708 + 20 * size_t(i), 0xC4);
  for (int i = 0; i < 100; ++i) big.U8(2712 + 32 * size_t(i), 0xA1);
  d = kn::BuildPositionDetail(big.data(), nullptr, Source());
  std::string ev = Narrow(d.panes[kn::PaneEvents]), dl = Narrow(d.panes[kn::PaneDeltas]);
  // Counting one letter works only while these zero-filled entries print no other capital C; a new
  // label containing one would upset the count.
  EXPECT_EQ(size_t(std::count(ev.begin(), ev.end(), 'C')), 100u);  // "Crash Event"
  size_t deltas = 0;
  for (size_t at = dl.find("Hodometer delta"); at != std::string::npos; at = dl.find("Hodometer delta", at + 1))
    ++deltas;
  EXPECT_EQ(deltas, 100u);
}

TEST(Detail, RangesSamplesTrackAndExtra) {
  Rec r;
  // The second timestamp is left zero and must be printed as zeros, not dropped.
  r.U8(6001, 1).U8(6003, 10).U8(6004, 3).U16(6005, 2024).U8(6007, 5).U8(6008, 6).U16(6009, 7).U8(6011, 8).U8(6012, 9);
  r.U16(6021, 5).U16(6023, 7).U16(6025, 0);
  r.U8(6085, 1).U8(6087, 1).U8(6088, 0xA).U16(6089, 1).U16(6091, 2).U16(6103, 8);
  r.U8(6569, 1).U8(6571, 33).U8(6572, 1).U32(6573, uint32_t(-1500000)).U32(6577, 2500000);
  // The variations are signed bytes, so 0xFF reads as -1.
  r.U8(6581, 0xFF).U8(6582, 2).U8(6583, 90);
  r.Present({62}).U16(138, 3);
  // There is no terminating null here, so the text length has to come from the 3 stored at byte
  // 138.
  const uint8_t extra[3] = {'a', 'b', 'c'};
  kn::PositionDetail d = kn::BuildPositionDetail(r.data(), extra, Source());
  EXPECT_EQ(Rows(ListOf(d, 1050)),
            "Range Speed Interval=10;Num. ranges=3;Last active timestamp=2024-05-06 07:08:09;"
            "Actual active timestamp=0000-00-00 00:00:00;");
  // With an interval of 10, range i runs from 10 * i to 10 * i + 9. A range whose value is 0 is
  // still listed.
  EXPECT_EQ(Narrow(d.panes[kn::PaneRanges]), "R[0..9]: 5\r\nR[10..19]: 7\r\nR[20..29]: 0\r\n");
  EXPECT_EQ(Rows(ListOf(d, 1051)), "Time to gen. event=1;Bitmap=0x0A;");
  EXPECT_EQ(Narrow(d.panes[kn::PaneAccel]),
            kOpen +
                "\r\nSecond 0\r\nRolling front axis: 1\r\nRolling back axis: 2\r\nLateral right axis: 0\r\n"
                "Lateral left axis: 0\r\nLateral absolute axis: 0\r\nPositive vertical axis: 0\r\n"
                "Negative vertical axis: 0\r\nSpeed/RPM: 8\r\n" +
                kClose + "\r\n");
  EXPECT_EQ(Rows(ListOf(d, 1052)),
            "Initial Latitude=-1.500000;Initial Longitude=2.500000;Initial speed=33;Num. seconds=1;");
  EXPECT_EQ(Narrow(d.panes[kn::PaneTrack]), kOpen +
                                                "\r\nSecond 0\r\nLatitude variation: -1\r\nLongitude variation: 2\r\n"
                                                "Speed: 90\r\n" +
                                                kClose + "\r\n");
  EXPECT_EQ(Narrow(d.panes[kn::PaneExtra]), "abc");
  // Oversized counts stay inside each block's room.
  r.U8(6004, 255).U8(6087, 255).U8(6572, 255);
  d = kn::BuildPositionDetail(r.data(), extra, Source());
  auto count = [](const std::u16string& t, const std::string& what) {
    std::string s = Narrow(t);
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  // 32 two-byte ranges from 6021 end at 6084, just before the next block's flag at 6085.
  EXPECT_EQ(count(d.panes[kn::PaneRanges], "R["), 32u);
  // 30 entries of 16 bytes from 6089 end at 6568, just before the track flag at 6569.
  EXPECT_EQ(count(d.panes[kn::PaneAccel], "Second "), 30u);
  EXPECT_EQ(count(d.panes[kn::PaneTrack], "Second "), 30u);
}
