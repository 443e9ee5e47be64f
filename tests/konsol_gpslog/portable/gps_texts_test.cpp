// What the GPS log dialogs show: list rows, the fix and analysis trees, the interval and the
// binary-log test.
#include "legacy/console/gpslog/gps_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace konsol {
namespace {

GpsFixRecord SampleFix() {
  GpsFixRecord f{};
  f.hour = 12, f.minute = 3, f.second = 9;
  f.latitude = 23.5f, f.longitude = 46.625f;
  f.latHemisphere = u'S', f.lonHemisphere = u'W';
  f.ellipsoidAltitude = -5.25f, f.seaLevelAltitude = 760.5f;
  f.fixMode = 3, f.satellitesUsed = 7, f.satellitesInView = 14;
  f.direction = 181.4f, f.speed = 13.5f, f.distance = 2.1f;
  f.pdop = 1.5f, f.vdop = 2.25f, f.hdop = 0.75f;
  // Entry i gets number i + 1 and a used flag of i % 2, so entry 1 is satellite 2, in use, with
  // azimuth 301.
  for (int i = 0; i < 12; ++i) f.satellites[i] = {uint8_t(i + 1), uint8_t(i % 2), 40, 30, uint16_t(300 + i)};
  return f;
}

// Takes the direct children and leaves out the node itself and deeper levels, so a branch such as
// DOP counts as one line and needs its own call.
std::vector<std::u16string> Texts(const GpsTreeNode& n) {
  std::vector<std::u16string> out;
  for (const GpsTreeNode& c : n.children) out.push_back(c.text);
  return out;
}

TEST(GpsTexts, ListRow) {
  GpsFixRecord f = SampleFix();
  // The index passed is zero-based and the first column is one-based, so 4 gives "5". The ninth
  // column is hdop, not pdop or vdop.
  const GpsRowTexts want = {u"5",      u"TRUE",  u"S 23.500000", u"W 46.625000", u"760.500",
                            u"13.500", u"181.4", u"7",           u"0.75",        u"2.10"};
  EXPECT_EQ(GpsFixRow(f, 4), want);
  // Mode 3 gave TRUE above; mode 2 must read FALSE, so a fix without height does not count as
  // fixed in the list.
  f.fixMode = 2;
  f.latHemisphere = 0;  // an empty hemisphere field leaves no character, the value stays
  const GpsRowTexts row = GpsFixRow(f, 0);
  EXPECT_EQ(row[1], u"FALSE");
  EXPECT_EQ(row[2], u" 23.500000");
  // 1e30 has 31 digits before the decimal point, far more than a usual coordinate, so the row must
  // cope with a very long text. The hemisphere is still 0 here, hence the leading space.
  f.latitude = 1e30f;
  EXPECT_EQ(GpsFixRow(f, 0)[2].substr(0, 8), u" 1000000");
}

TEST(GpsTexts, FixTreeShowsAtMostTwelveSatellites) {
  const GpsTreeNode t = GpsFixTree(SampleFix(), 0);
  EXPECT_EQ(t.text, u"GPS ITEM:    1");
  EXPECT_TRUE(t.expanded);
  const std::vector<std::u16string> top = {u"FIX STATUS:        3",
                                           u"LATIDUTE:           S 23.500000",
                                           u"LONGTIDUTE:      W 46.625000",
                                           u"ALTITUDE ELL:    -5.250",
                                           u"ALTITUDE MSL:    760.500",
                                           u"SPEED:                 13.500",
                                           u"ANGLE:                 181.4",
                                           u"DISTANCE:              2.10",
                                           u"DOP",
                                           u"SV VIEW"};
  // Stops the test on a mismatch, because children 8 and 9 are indexed below.
  ASSERT_EQ(Texts(t), top);
  const GpsTreeNode& dop = t.children[8];
  EXPECT_TRUE(dop.expanded);
  EXPECT_EQ(Texts(dop), (std::vector<std::u16string>{u"PDOP:    1.50", u"HDOP:    0.75", u"VDOP:    2.25"}));
  const GpsTreeNode& view = t.children[9];
  // The record claims 14 satellites in view but holds 12 entries, so the branch has two count
  // lines and 12 satellites, while SVN VIEW still prints 14.
  ASSERT_EQ(view.children.size(), 2u + 12u);
  EXPECT_EQ(view.children[0].text, u"SVN VIEW:    14");
  EXPECT_EQ(view.children[1].text, u"SVN USED:    7");
  // Satellites start at child 2, after the two counts, so child 3 is entry 1 of the array.
  const GpsTreeNode& sv2 = view.children[3];
  EXPECT_EQ(sv2.text, u"SV 02");
  EXPECT_TRUE(sv2.expanded);
  EXPECT_EQ(Texts(sv2),
            (std::vector<std::u16string>{u"SV PRN:          2", u"IN USED:        TRUE", u"SIGNAL:          40",
                                         u"ELEVATION:    30", u"AZIMUTH:        301"}));
  EXPECT_EQ(view.children.back().text, u"SV 12");
  GpsFixRecord few = SampleFix();
  // Below twelve the count in view decides: 3 gives 2 + 3 = 5 children, though all 12 entries are
  // filled.
  few.satellitesInView = 3;
  EXPECT_EQ(GpsFixTree(few, 0).children[9].children.size(), 2u + 3u);
}

TEST(GpsTexts, AnalysisTree) {
  GpsStatistics st{};
  st.total = 12, st.fixed = 4, st.outages = 2;
  st.outageLength[0] = 3, st.outageLength[1] = 15;
  const GpsTreeNode t = GpsAnalysisTree(st);
  EXPECT_EQ(t.text, u"GPS ANALYZE RESULT");
  EXPECT_TRUE(t.expanded);
  EXPECT_EQ(Texts(t), (std::vector<std::u16string>{u"TOTAL:    12", u"FIXED:    4", u"UNFIX FAIL:    2"}));
  EXPECT_EQ(Texts(t.children[2]), (std::vector<std::u16string>{u"FAIL[00] DURATION: 3 s", u"FAIL[01] DURATION: 15 s"}));
  // 101 outages in a log: the analysis keeps 100, and the tree shows those.
  std::vector<GpsFixRecord> fixes;
  GpsFixRecord good{}, bad{};
  good.fixMode = 3, good.satellitesUsed = 4, bad.fixMode = 1;
  fixes.push_back(good);
  // A good fix on both sides of every bad one keeps the outages apart: 101 runs of one record, not
  // one run of 101.
  for (int i = 0; i < 101; ++i) fixes.push_back(bad), fixes.push_back(good);
  GpsStatistics all{};
  ASSERT_TRUE(ComputeGpsStatistics(fixes.data(), fixes.size(), &all));
  const GpsTreeNode many = GpsAnalysisTree(all);
  EXPECT_EQ(many.children[2].children.size(), 100u);
  EXPECT_EQ(many.children[2].children.back().text, u"FAIL[99] DURATION: 1 s");
}

TEST(GpsTexts, IntervalAndBinaryLog) {
  // Accepted values run from 1 to 10. A leading space and plus sign are allowed and text after the
  // digits is dropped, so "3x" gives 3. 4294967297 is 2^32 + 1 and would turn into 1 if cut to 32
  // bits.
  const std::pair<std::u16string, int32_t> intervals[] = {
      {u"1", 1}, {u"10", 10}, {u" +7", 7}, {u"3x", 3}, {u"0", 0}, {u"11", 0}, {u"-1", 0}, {u"", 0}, {u"4294967297", 0},
  };
  // A refused text has no value and compares as 0, which is how the table marks refusal.
  for (const auto& [text, want] : intervals) EXPECT_EQ(ParseGpsInterval(text).value_or(0), want) << text.size();
  // The ending must be exactly ".gsd" in lower case, with its dot, at the very end of the path; a
  // folder named x.gsd does not count.
  const std::pair<std::u16string, bool> paths[] = {
      {u"C:\\logs\\a.gsd", true}, {u"C:\\logs\\a.GSD", false}, {u"C:\\logs\\a.txt", false},
      {u"C:\\x.gsd\\log", false}, {u"a.gsdx", false},          {u"gsd", false},
  };
  for (const auto& [path, want] : paths) EXPECT_EQ(IsBinaryGpsLog(path), want) << std::string(path.begin(), path.end());
}

}  // namespace
}  // namespace konsol
