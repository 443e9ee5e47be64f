// The field test's menu, log, screen and track rules.
#include "console/fieldtest/fieldtest_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/bytes.h"
#include "console/lang/ids_fieldtest.h"
#include "standins/nmea/nmea_parser.h"
#include "support/paths.h"

using namespace kn;

namespace {

// All bytes zero means no fix, no satellites in view and no known date.
NmeaFix Zeroed() {
  NmeaFix f;
  std::memset(&f, 0, sizeof f);
  return f;
}

// Finds a value by the top-left corner of its rectangle. The colour test skips other texts at that
// corner. The result points into s.texts, so it is valid only while that screen lives unchanged;
// null means there is no such text.
const ScreenText* TextAt(const FieldTestScreen& s, int x, int y) {
  for (const ScreenText& t : s.texts)
    if (t.rect.x == x && t.rect.y == y && t.colour == kValueColour) return &t;
  return nullptr;
}
std::u16string ValueAt(const FieldTestScreen& s, int x, int y) {
  const ScreenText* t = TextAt(s, x, y);
  // A missing text must not look like "---", which the screen itself shows for an unknown value.
  return t ? t->text : u"(none)";
}

// Live needs a link, while KML and replay need a log path. Once a run is active or paused, just
// pause and stop remain, whatever the link and path are. The on list is complete: a command absent
// from it must be disabled.
TEST(FieldTestMenu, StatesByLinkAndLogPath) {
  const unsigned all[] = {ID_GFT_OPEN,  ID_GFT_KML,  ID_GFT_LIVE,  ID_GFT_LIVE_ALT,
                          ID_GFT_PAUSE, ID_GFT_STOP, ID_GFT_REPLAY};
  const struct {
    int state;
    bool connected, path;
    std::vector<unsigned> on;
    bool resume;
  } cases[] = {
      {GftIdle, true, false, {ID_GFT_OPEN, ID_GFT_LIVE, ID_GFT_LIVE_ALT}, false},
      {GftIdle, true, true, {ID_GFT_OPEN, ID_GFT_KML, ID_GFT_LIVE, ID_GFT_LIVE_ALT, ID_GFT_REPLAY}, false},
      {GftIdle, false, true, {ID_GFT_OPEN, ID_GFT_KML, ID_GFT_REPLAY}, false},
      {GftLive, true, true, {ID_GFT_PAUSE, ID_GFT_STOP}, false},
      {GftLivePaused, true, true, {ID_GFT_PAUSE, ID_GFT_STOP}, true},
      {GftReplay, false, true, {ID_GFT_PAUSE, ID_GFT_STOP}, false},
      {GftReplayPaused, false, true, {ID_GFT_PAUSE, ID_GFT_STOP}, true},
      {GftReplay, true, true, {ID_GFT_PAUSE, ID_GFT_STOP}, false},
  };
  for (const auto& c : cases) {
    const FieldTestMenu m = FieldTestMenuStates(c.state, c.connected, c.path);
    ASSERT_EQ(m.commands.size(), 7u);
    for (unsigned id : all) {
      // A command absent from the menu's list would count as disabled here, which is why the size
      // of 7 is asserted first.
      bool enabled = false;
      for (const MenuCommandState& k : m.commands)
        if (k.command == id) enabled = k.enabled;
      const bool expected = std::find(c.on.begin(), c.on.end(), id) != c.on.end();
      EXPECT_EQ(enabled, expected) << "state " << c.state << " command " << id;
    }
    EXPECT_EQ(m.resume, c.resume);
  }
  EXPECT_EQ(PauseToggled(GftLive), GftLivePaused);
  EXPECT_EQ(PauseToggled(GftReplayPaused), GftReplay);
  // Idle has no paused counterpart and stays as it is.
  EXPECT_EQ(PauseToggled(GftIdle), GftIdle);
  EXPECT_EQ(FieldTestTitle(u""), u"GPS Field Test");
  EXPECT_EQ(FieldTestTitle(u"C:\\a.txt"), u"GPS Field Test - C:\\a.txt");
  // Month, day and time are padded to two digits, so the file names sort by time.
  EXPECT_EQ(LiveLogPath(u"C:\\K\\", 2026, 1, 2, 3, 4, 5), u"C:\\K\\Gft\\NMEA_20260102_030405.txt");
  EXPECT_EQ(KmlPathOfLog(u"C:\\a.txt"), u"C:\\a.kml");
  EXPECT_EQ(WithKmlExtension(u"a.kml"), u"a.kml");
  // The extension is compared with case, so "a.KML" gets a second one.
  EXPECT_EQ(WithKmlExtension(u"a.KML"), u"a.KML.kml");
  EXPECT_EQ(WithKmlExtension(u"a"), u"a.kml");
}

// Feeds 20 satellites into a screen with 16 columns set 60 pixels apart. The strength 63 is capped
// at 50, which makes a bar 200 high, or 4 pixels per unit, from y 56 down to 256.
TEST(FieldTestScreen, SatelliteBarsColumnsAndCap) {
  NmeaFix f = Zeroed();
  f.SetI32(FixInView, 20);
  for (int k = 0; k < 20; ++k) {
    f.SetI32(NmeaFix::Sat(k, SatPrn), k + 1);
    f.SetI32(NmeaFix::Sat(k, SatSnr), k == 0 ? 63 : 30);
    f.SetI32(NmeaFix::Sat(k, SatElevation), k == 1 ? -1 : 45);
    f.SetI32(NmeaFix::Sat(k, SatAzimuth), 90);
    // Even indexes are used in the fix, so the first bar (x 150) has the used colour and the
    // second (x 210) the unused one.
    f.bytes[NmeaFix::Sat(k, SatUsed)] = k % 2 == 0;
  }
  // The clock holds the start tick and the settled time to fix, 0 while there is none. At tick
  // 3456 the elapsed 2456 ms show as "2.4 sec", truncated and not rounded.
  FixClock clock{1000, 0};
  const FieldTestScreen s = BuildFieldTestScreen(f, clock, 3456);
  // Building the screen changes the record passed in: the cap is written back to it.
  EXPECT_EQ(f.I32(NmeaFix::Sat(0, SatSnr)), 50);   // capped in the record
  EXPECT_EQ(f.I32(NmeaFix::Sat(16, SatSnr)), 30);  // past the columns: untouched
  int bars = 0;
  for (const ScreenFill& b : s.fills) {
    // Bars are told from the other fills by their width of 40.
    if (b.rect.w != 40) continue;
    ++bars;
    if (b.rect.x == 150) {
      EXPECT_EQ(b.rect.h, 200);
      EXPECT_EQ(b.rect.y, 56);
      EXPECT_EQ(b.colour, kUsedBarColour);
    }
    if (b.rect.x == 210) {
      EXPECT_EQ(b.colour, kUnusedBarColour);
    }
  }
  EXPECT_EQ(bars, 16);
  const ScreenText* prn = TextAt(s, 140, 260);
  ASSERT_NE(prn, nullptr);
  EXPECT_EQ(prn->text, u"1");
  EXPECT_EQ(prn->align, AlignCentre);
  EXPECT_EQ(ValueAt(s, 140, 296), u"50");
  EXPECT_EQ(ValueAt(s, 200, 332), u"---");  // an unknown elevation
  // The sixteenth column starts at 140 + 900 = 1040; satellite 17 would start at 1100 and must not
  // appear.
  EXPECT_EQ(ValueAt(s, 140 + 60 * 15, 260), u"16");
  EXPECT_EQ(TextAt(s, 140 + 60 * 16, 260), nullptr);
  EXPECT_EQ(ValueAt(s, 226, 526), u"20");
  EXPECT_EQ(ValueAt(s, 226, 490), u"2.4 sec");
  EXPECT_EQ(clock.timeToFix, 0u);  // no fix yet
}

// Mixes known values with the ones that stand for unknown. A longitude of exactly 0 and a negative
// speed or HDOP show as "---", but a direction of 0 is a real value and shows as "0.0".
TEST(FieldTestScreen, ValuesAndTheirUnknowns) {
  NmeaFix f = Zeroed();
  f.SetI32(FixYear, 2026);
  f.SetI32(FixMonth, 12);
  f.SetI32(FixDay, 26);
  f.SetI32(FixHour, 7);
  f.SetI32(FixMinute, 8);
  f.SetI32(FixSecond, 9);
  f.SetI32(FixInView, 5);
  f.SetI32(FixInUse, 4);
  f.bytes[FixFlag] = 1;
  f.SetF64(FixLatitude, -22.9068467);
  f.SetF64(FixLongitude, 0.0);
  f.SetF64(FixAltitude, 12.34);
  f.SetF64(FixSpeed, -1.0);
  f.SetF64(FixDirection, 0.0);
  f.SetF64(FixPdop, 1.25);
  f.SetF64(FixHdop, -0.5);
  f.SetF64(FixVdop, 2.0);
  FixClock clock{10000, 0};
  FieldTestScreen s = BuildFieldTestScreen(f, clock, 22345);
  EXPECT_EQ(ValueAt(s, 20, 20), u"2026-12-26 07:08:09");
  EXPECT_EQ(ValueAt(s, 226, 454), u"Fixed");
  EXPECT_EQ(ValueAt(s, 226, 490), u"12.3 sec");
  // 22345 - 10000 = 12345 ms. The stored value is what keeps the display at 12.3 on the redraw at
  // tick 99999 below.
  EXPECT_EQ(clock.timeToFix, 12345u);  // the first fixed redraw settles it
  EXPECT_EQ(ValueAt(s, 226, 562), u"4");
  EXPECT_EQ(ValueAt(s, 576, 454), u"-22.906847");
  EXPECT_EQ(ValueAt(s, 576, 490), u"---");
  EXPECT_EQ(ValueAt(s, 576, 526), u"12.3m");
  EXPECT_EQ(ValueAt(s, 576, 562), u"---");
  EXPECT_EQ(ValueAt(s, 576, 598), u"0.0");
  // 1.25 is exact in binary, so the rounding is a tie and goes to the even digit.
  EXPECT_EQ(ValueAt(s, 898, 454), u"1.2");  // %.1f of 1.25
  EXPECT_EQ(ValueAt(s, 898, 490), u"---");
  EXPECT_EQ(ValueAt(s, 898, 526), u"2.0");
  bool yellow = false;
  for (const ScreenFill& b : s.fills)
    yellow = yellow || (b.colour == kFixedColour && b.rect.x == 226 && b.rect.y == 454);
  EXPECT_TRUE(yellow);
  // Later redraws show the settled time.
  s = BuildFieldTestScreen(f, clock, 99999);
  EXPECT_EQ(ValueAt(s, 226, 490), u"12.3 sec");
  // No satellites in view: "Not Fixed" and every value unknown, the date still shown.
  f.SetI32(FixInView, 0);
  s = BuildFieldTestScreen(f, clock, 99999);
  EXPECT_EQ(ValueAt(s, 226, 454), u"Not Fixed");
  for (int y : {454, 490, 526, 562, 598}) EXPECT_EQ(ValueAt(s, 576, y), u"---");
  EXPECT_EQ(ValueAt(s, 226, 562), u"---");
  EXPECT_EQ(ValueAt(s, 898, 526), u"---");
  // A zero year marks the whole date and time as unknown.
  f.SetI32(FixYear, 0);
  s = BuildFieldTestScreen(f, clock, 99999);
  EXPECT_EQ(ValueAt(s, 20, 20), u"----- -:-:-");
}

// Writes in binary mode and replaces an earlier file of that name, so a rerun starts from exactly
// these bytes.
std::string ScratchFile(const std::string& name, const std::string& bytes) {
  const std::string dir = kn_test::ScratchDir("fieldtest");
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}
// The log's framing: a four-byte length, then that many bytes with no terminator.
std::string Record(const std::string& body) {
  uint8_t n[4];
  Put32(n, uint32_t(body.size()));
  return std::string(reinterpret_cast<char*>(n), 4) + body;
}

// An empty record counts as a record. Reading stops at a length cut to 2 of its 4 bytes, at a body
// with 3 of its promised 6 bytes, and at a length over 8192. An oversized record is not skipped:
// the valid "z" after it is never reached.
TEST(NmeaLog, ReadsRecordsUntilTheEndOrABadLength) {
  const struct {
    const char* name;
    std::string bytes;
    size_t records;
  } cases[] = {
      {"two", Record("ab") + Record(""), 2},
      {"cut_length", Record("ab") + std::string("\x05\x00", 2), 1},
      {"past_end", Record("ab") + Record("abcdef").substr(0, 7), 1},
      {"max", Record(std::string(8192, 'x')) + Record("z"), 2},
      {"too_long", Record(std::string(8193, 'x')) + Record("z"), 0},
  };
  for (const auto& c : cases) {
    std::FILE* f = std::fopen(ScratchFile(c.name, c.bytes).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> r;
    size_t n = 0;
    while (ReadNmeaRecord(f, &r)) ++n;
    std::fclose(f);
    EXPECT_EQ(n, c.records) << c.name;
  }
  const std::string path = ScratchFile("appended", "");
  // Checks that the writer and the reader agree on the framing by reading back what was appended.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  ASSERT_TRUE(AppendNmeaRecord(f, reinterpret_cast<const uint8_t*>("hello"), 5));
  std::fclose(f);
  f = std::fopen(path.c_str(), "rb");
  std::vector<uint8_t> r;
  ASSERT_TRUE(ReadNmeaRecord(f, &r));
  std::fclose(f);
  EXPECT_EQ(std::string(r.begin(), r.end()), "hello");
}

// An unfixed sentence still carries the same coordinates; only the quality field says 0, so the
// flag and not the position must decide whether a point is made.
std::string Gga(int second, bool fixed) {
  char body[128];
  std::snprintf(body, sizeof body, "GPGGA,1200%02d,4807.000,N,01131.500,W,%d,08,0.9,545.4,M,46.9,M,,", second,
                fixed ? 1 : 0);
  uint8_t sum = 0;
  for (const char* p = body; *p; ++p) sum ^= uint8_t(*p);
  char s[160];
  std::snprintf(s, sizeof s, "$%s*%02X\r\n", body, sum);
  return s;
}

// A point is taken after each record that leaves the parser's fix valid, not for each sentence.
// Record 1 has no fix, record 2 gives second 2, the first ten characters of the third sentence
// repeat second 2, and its remainder gives second 3.
TEST(NmeaLog, KmlPointsAreTheFixedRecords) {
  // The third sentence is cut across two records.
  const std::string third = Gga(3, true);
  const std::string log = Record(Gga(1, false)) + Record(Gga(2, true)) + Record(third.substr(0, 10)) +
                          Record(third.substr(10)) + Record(std::string(9000, 'x')) + Record(Gga(4, true));
  std::FILE* f = std::fopen(ScratchFile("track", log).c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const std::vector<KmlPoint> points =
      KmlPointsOfLog(f, [](const uint8_t* b, int n, NmeaFix* fix) { ParseIntoRecord(b, size_t(n), fix->bytes); });
  std::fclose(f);
  // The record past 8192 bytes ends the log; the first half of the cut sentence still
  // finds the fix of the record before.
  ASSERT_EQ(points.size(), 3u);
  const int seconds[] = {2, 2, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(points[size_t(i)].sequence, i);
    EXPECT_EQ(points[size_t(i)].second, seconds[i]);
  }
  // 48 degrees and 7 minutes are 48.1166666..., so the last digit is 6 and not a rounded 7. The
  // western longitude is 11 + 31.5 / 60 = 11.525, negated.
  EXPECT_EQ(points[2].latitude, 48116666);  // truncated micro-degrees
  EXPECT_EQ(points[2].longitude, -11525000);
}

size_t Placemarks(const std::string& doc) {
  size_t n = 0;
  for (size_t at = doc.find("<Placemark>"); at != std::string::npos; at = doc.find("<Placemark>", at + 1)) ++n;
  return n;
}

// The document has one placemark per point written and one for the line, so 3 points give 4, and
// the single point written twice gives 3.
TEST(NmeaLog, KmlRangeWritesEveryPointOfALongTrackOnce) {
  const struct {
    size_t points;
    uint16_t first, last;
    size_t placemarks;  // the points' and the line's
  } cases[] = {
      {3, 0, 2, 4},
      {1, 0, 0, 3},  // a single point is written twice, as for position exports
      {65536, 0, 65535, 65537},
      {70000, 0, 65535, 70001},  // the numbers wrapped: still each point once
  };
  for (const auto& c : cases) {
    std::vector<KmlPoint> points;
    for (size_t i = 0; i < c.points; ++i) {
      NmeaFix f = Zeroed();
      f.SetF64(FixLatitude, 1.0 + double(i) * 1e-6);
      // The sequence number wraps at 65536. In the case of 70000 points the last one has number
      // 4463, so a range ending at the last point's number would be too short; KmlRangeOf has to
      // return 0 to 65535.
      points.push_back(KmlPointOfFix(f, uint16_t(i)));
    }
    uint16_t first, last;
    KmlRangeOf(points, &first, &last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(Placemarks(KmlDocument(points.data(), int(points.size()), first, last, 255, KmlNameTime)), c.placemarks)
        << c.points;
  }
}

}  // namespace
