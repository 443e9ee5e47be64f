// GPS data logs: NMEA and binary parsing, the outage analysis and the KML export.
#include "legacy/console/gpslog/gps_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "legacy/qlp_protocol/file_io.h"
#include "support/paths.h"

using konsol::GpsFixRecord;

namespace {

// Widens byte by byte, which is right for ASCII only; the names used here are ASCII.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Empties the folder from any earlier run and returns it with a trailing separator, so callers
// just append a file name.
std::string ScratchDir(const std::string& name) {
  std::string p = kn_test::WinPath(std::string(KN_BINARY_DIR) + "/scratch/konsol_gpslog/" + name);
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
#ifdef _WIN32
  return p + "\\";
#else
  return p + "/";
#endif
}

// The count is an upper limit that sizes the buffer; the result is then cut to the fixes really
// parsed, as a counted sentence may still be rejected.
std::vector<GpsFixRecord> Nmea(const std::string& text) {
  std::vector<GpsFixRecord> fixes(konsol::CountNmeaRecords(text));
  fixes.resize(konsol::ParseNmeaLog(text, fixes.data(), fixes.size()));
  return fixes;
}

// Its W hemisphere and 14 satellites used disagree on purpose with the E of the RMC and the five
// PRNs of the GSA used below, so the tests show which sentence a value is taken from.
const char kGga[] = "$GPGGA,123519.00,4807.038,N,01131.000,W,1,14,0.9,545.4,M,46.9,M,,*47\r\n";

TEST(NmeaLog, GgaGsaRmcFillOneFix) {
  const auto fixes = Nmea(std::string(kGga) +
                          "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
                          "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*6A\r\n");
  ASSERT_EQ(fixes.size(), 1u);
  const GpsFixRecord& r = fixes[0];
  // The unary plus makes a temporary of the field: a uint8_t becomes an int and prints as a
  // number, and gtest binds no reference to the field itself.
  EXPECT_EQ(+r.hour, 12);
  EXPECT_EQ(+r.minute, 35);
  EXPECT_EQ(+r.second, 19);
  // NMEA writes degrees and minutes together: 4807.038 is 48 degrees and 7.038 minutes, or 48.1173
  // degrees.
  EXPECT_NEAR(+r.latitude, 48 + 7.038 / 60, 1e-5);
  EXPECT_NEAR(+r.longitude, 11 + 31.0 / 60, 1e-5);
  EXPECT_EQ(+r.latHemisphere, 'N');
  // From the GGA; the E in the later RMC does not replace it.
  EXPECT_EQ(+r.lonHemisphere, 'W');
  EXPECT_EQ(+r.satellitesUsed, 14);
  EXPECT_FLOAT_EQ(+r.hdop, 0.9f);
  EXPECT_FLOAT_EQ(+r.seaLevelAltitude, 545.4f);
  EXPECT_FLOAT_EQ(+r.ellipsoidAltitude, 46.9f);
  EXPECT_EQ(+r.fixMode, 3);
  EXPECT_FLOAT_EQ(+r.pdop, 2.5f);
  EXPECT_FLOAT_EQ(+r.vdop, 2.1f);
  // The RMC gives knots and the record holds metres per second: 22.4 * 1.852 / 3.6 is about 11.52.
  EXPECT_NEAR(+r.speed, 22.4 * 1.852 / 3.6, 1e-5);
  EXPECT_FLOAT_EQ(+r.direction, 84.4f);

  const auto vtg = Nmea(std::string(kGga) + "$GPVTG,054.7,T,034.4,M,005.5,N,010.8,K,A*48\r\n");
  ASSERT_EQ(vtg.size(), 1u);
  EXPECT_FLOAT_EQ(+vtg[0].direction, 54.7f);
  // Taken from the km/h field, 10.8 / 3.6 = 3.0; the 5.5 knots in the same sentence would give
  // about 2.83. The direction is likewise the first of the two courses, 54.7 and not 34.4.
  EXPECT_NEAR(+vtg[0].speed, 3.0, 1e-5);
}

// Derives every value from the PRN, so a slot shows which satellite filled it: PRN 5 gets
// elevation 15, azimuth 105 and signal 35. The checksum is a fixed 00, and the tests expect these
// sentences to be read, so the parser does not hold them to it.
std::string Gsv(int total, int m, int inView, int first, int n) {
  std::string s = "$GPGSV," + std::to_string(total) + "," + std::to_string(m) + "," + std::to_string(inView);
  for (int j = 0; j < n; ++j) {
    const int prn = first + j;
    s += "," + std::to_string(prn) + "," + std::to_string(10 + prn) + "," + std::to_string(100 + prn) + "," +
         std::to_string(30 + prn);
  }
  return s + "*00\r\n";
}

// 16 in view over four messages: 12 slots filled, used from the GSA's PRN fields only.
TEST(NmeaLog, GsvFillsTwelveSlots) {
  // The GGA claims 14 used: the PRN fields end at 14, PDOP "1.5" is no PRN 1.
  std::string text = std::string(kGga) + "$GPGSA,A,3,02,03,04,05,06,07,08,09,10,11,12,13,1.5,0.9,1.2*00\r\n";
  // The messages start at PRN 1, 5, 9 and 13. The first three fill the twelve slots and the fourth
  // finds no room, yet the count in view stays 16.
  for (int m = 1; m <= 4; ++m) text += Gsv(4, m, 16, 4 * (m - 1) + 1, 4);
  const auto fixes = Nmea(text);
  ASSERT_EQ(fixes.size(), 1u);
  EXPECT_EQ(+fixes[0].satellitesInView, 16);
  for (int i = 0; i < 12; ++i) {
    const auto& s = fixes[0].satellites[i];
    EXPECT_EQ(+s.prn, i + 1);
    EXPECT_EQ(+s.elevation, 11 + i);
    EXPECT_EQ(+s.azimuth, 101 + i);
    EXPECT_EQ(+s.signal, 31 + i);
    // Slot 0 holds PRN 1, which the GSA does not list; slots 1 to 11 hold PRNs 2 to 12, which it
    // does. PRN 13 is listed but has no slot.
    EXPECT_EQ(+s.used, i == 0 ? 0 : 1) << i;
  }
}

// A message carries up to four satellites, so message m starts at slot 4 * (m - 1) and the count
// in view tells how many it must hold. Message 3 of 3 with 10 in view starts at slot 8 and holds
// the last 2. A sentence whose numbers do not fit together is dropped whole, leaving even the
// count in view at 0.
TEST(NmeaLog, GsvMessageNumbersFromTheFields) {
  const struct {
    const char* gsv;
    int inView;        // expected, 0 when skipped
    int slot, filled;  // slots slot.. hold PRN 21, 22, ..
  } cases[] = {
      {"$GPGSV,3,3,10,21,1,2,3,22,1,2,3*00\r\n", 10, 8, 2},  // two-digit count: last message kept
      {"$GPGSV,1,0,01,21,1,2,3*00\r\n", 0, 0, 0},            // message 0: nothing before slot 0
      {"$GPGSV,1,x,01,21,1,2,3*00\r\n", 0, 0, 0},            // not a number
      {"$GPGSV,1,1*00\r\n", 0, 0, 0},                        // short line
      {"$GPGSV,1,1,00*00\r\n", 0, 0, 0},                     // none in view
      {"$GPGSV,2,3,05,21,1,2,3*00\r\n", 0, 0, 0},            // message past the total
      {"$GPGSV,1,1,02,21,1,2,3*00\r\n", 0, 0, 0},            // fields short of the count
  };
  for (const auto& c : cases) {
    const auto fixes = Nmea(std::string(kGga) + c.gsv);
    ASSERT_EQ(fixes.size(), 1u) << c.gsv;
    // For a skipped sentence this checks that the count was not stored before the sentence was
    // rejected.
    EXPECT_EQ(+fixes[0].satellitesInView, c.inView) << c.gsv;
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(+fixes[0].satellites[i].prn, i >= c.slot && i < c.slot + c.filled ? 21 + i - c.slot : 0)
          << c.gsv << " slot " << i;
  }
}

// Counting goes by the sentence header alone, while parsing also needs enough fields, an asterisk
// before the line end and no more fields than there are slots. Hence parsed may be below counted
// but not above it, which is what makes the count fit for sizing the buffer. A broken "$GP" must
// not swallow the real header right after it.
TEST(NmeaLog, SentencesSkippedOrCounted) {
  const struct {
    std::string text;
    size_t counted, parsed;
  } cases[] = {
      {"$GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", 0, 0},   // other talker
      {"$GPGGAx,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", 0, 0},  // not a GGA
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M*47\r\n", 1, 0},     // 13 fields
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n*47", 1, 0},   // CR LF first
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 1, 0},          // cut at the end
      {"$GPGGA," + std::string(60, ',') + "*00\r\n", 1, 0},                              // past the slots
      {std::string(kGga) + "$GP" + kGga, 2, 2},                                          // "$GP$GPGGA"
      {"$GPRMC,1,A,1,N,1,E,022.4,084.4,1,1,W,A*6A\r\n" + std::string(kGga), 1, 1},       // RMC before GGA
  };
  for (const auto& c : cases) {
    EXPECT_EQ(konsol::CountNmeaRecords(c.text), c.counted) << c.text;
    EXPECT_EQ(Nmea(c.text).size(), c.parsed) << c.text;
  }
  // The RMC before the first GGA set nothing.
  EXPECT_EQ(+Nmea(cases[7].text)[0].speed, 0.f);
}

// The text holds three valid fixes but the caller offers room for one. The second record must stay
// zeroed; its hour would be 12 if it had been written.
TEST(NmeaLog, NeverPastTheFixesGiven) {
  GpsFixRecord fixes[2] = {};
  const std::string text = std::string(kGga) + kGga + kGga;
  EXPECT_EQ(konsol::ParseNmeaLog(text, fixes, 1), 1u);
  EXPECT_EQ(+fixes[1].hour, 0);
}

// A field keeps at most 49 characters: the 80 are cut, and the field after it is still read
// correctly. There are 20 slots, so 19 commas pass and 20 commas, which make 21 fields, are
// refused. A line break before the asterisk or a missing asterisk also fails.
TEST(NmeaLog, SplitterCutsFieldsAndStopsAtItsSlots) {
  konsol::NmeaFields f;
  const std::string longField = "a," + std::string(80, 'x') + ",b*";
  ASSERT_TRUE(konsol::SplitNmeaField(longField, 0, &f));
  ASSERT_EQ(f.count, 3u);
  EXPECT_EQ(std::string(f.field[1]), std::string(49, 'x'));
  EXPECT_EQ(std::string(f.field[2]), "b");
  EXPECT_TRUE(konsol::SplitNmeaField(std::string(19, ',') + "*", 0, &f));
  EXPECT_EQ(+f.count, 20u);
  EXPECT_FALSE(konsol::SplitNmeaField(std::string(20, ',') + "*", 0, &f));
  EXPECT_FALSE(konsol::SplitNmeaField("a,b\nc*", 0, &f));
  EXPECT_FALSE(konsol::SplitNmeaField("a,b", 0, &f));
}

// Builds one 36-byte record. It starts out as 0xEE, so bytes 30 and 31, which are not set here,
// would show if the parser took a value from them.
std::vector<uint8_t> GsdRecord(uint32_t time, float lat, float lon, float alt, uint8_t sats, uint8_t fixed) {
  std::vector<uint8_t> r(36, 0xEE);
  auto put = [&](size_t at, float v) { std::memcpy(&r[at], &v, 4); };
  std::memcpy(&r[0], &time, 4);
  put(4, lat);
  put(8, lon);
  put(12, alt);
  put(16, 271.5f);
  put(20, 12.25f);
  put(24, 1.5f);
  r[28] = sats;
  r[29] = fixed;
  put(32, 99.5f);
  return r;
}

TEST(BinaryLog, RecordsAndRemainder) {
  // The time is packed with seconds in bits 0 to 5, minutes in bits 6 to 11 and the hour from bit
  // 12: 13:45:59 is 53248 + 2880 + 59 = 56187.
  auto data = GsdRecord((13u << 12) | (45u << 6) | 59u, -23.5f, -46.625f, 760.f, 9, 1);
  // All bits set shows the field widths: the hour is cut to five bits and gives 31, minutes and
  // seconds give 63. The parser does not check them against a clock's range.
  const auto second = GsdRecord(0xFFFFFFFF, 10.f, 20.f, 5.f, 4, 2);
  data.insert(data.end(), second.begin(), second.end());
  data.resize(100, 0x55);  // 28 bytes that make no record
  GpsFixRecord fixes[3] = {};
  ASSERT_EQ(konsol::ParseBinaryGpsLog(data.data(), data.size(), fixes, 3), 2u);
  EXPECT_EQ(+fixes[0].hour, 13);
  EXPECT_EQ(+fixes[0].minute, 45);
  EXPECT_EQ(+fixes[0].second, 59);
  // The sign moves into the hemisphere: -23.5 is stored as 23.5 with 'S', and -46.625 as 46.625
  // with 'W'.
  EXPECT_FLOAT_EQ(+fixes[0].latitude, 23.5f);
  EXPECT_FLOAT_EQ(+fixes[0].longitude, 46.625f);
  EXPECT_EQ(+fixes[0].latHemisphere, 'S');
  EXPECT_EQ(+fixes[0].lonHemisphere, 'W');
  EXPECT_FLOAT_EQ(+fixes[0].seaLevelAltitude, 760.f);
  // GsdRecord supplies a single altitude, which goes to the sea level field; this one stays 0.
  EXPECT_EQ(+fixes[0].ellipsoidAltitude, 0.f);
  EXPECT_FLOAT_EQ(+fixes[0].direction, 271.5f);
  EXPECT_FLOAT_EQ(+fixes[0].speed, 12.25f);
  EXPECT_FLOAT_EQ(+fixes[0].hdop, 1.5f);
  EXPECT_FLOAT_EQ(+fixes[0].distance, 99.5f);
  EXPECT_EQ(+fixes[0].satellitesUsed, 9);
  EXPECT_EQ(+fixes[0].fixMode, 3);
  EXPECT_EQ(+fixes[1].hour, 31);
  EXPECT_EQ(+fixes[1].minute, 63);
  EXPECT_EQ(+fixes[1].second, 63);
  EXPECT_EQ(+fixes[1].latHemisphere, 'N');
  EXPECT_EQ(+fixes[1].lonHemisphere, 'E');
  EXPECT_EQ(+fixes[1].fixMode, 1);  // only 1 is fixed
  EXPECT_EQ(+fixes[2].hour, 0);
  // With room for one fix the second record is left out, although the data holds two.
  EXPECT_EQ(konsol::ParseBinaryGpsLog(data.data(), data.size(), fixes, 1), 1u);
}

TEST(LoadLog, FilesOfEachKind) {
  const std::string dir = ScratchDir("load");
  // The ASSERT leaves only this lambda, not the test. The "wb" mode keeps the bytes as given on
  // Windows too.
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen((dir + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  const auto rec = GsdRecord(1, 1.f, 2.f, 3.f, 5, 1);
  write("two.gsd", std::string(rec.begin(), rec.end()) + std::string(rec.begin(), rec.end()) + "tail");
  // The middle GGA is counted but too short to parse, so three are counted and two kept; the state
  // must end up with two fixes, not three with an empty one.
  write("log.txt", std::string(kGga) + "$GPGGA,1*00\r\n" + kGga);
  write("gn.txt", "$GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
  write("empty.txt", "");
  konsol::GpsLogState state;
  const struct {
    const char* name;
    bool binary;
    size_t fixes;
  } cases[] = {{"two.gsd", true, 2},    {"log.txt", false, 2},    {"gn.txt", false, 0},
               {"empty.txt", false, 0}, {"missing.gsd", true, 0}, {"log.txt", true, 4}};  // the text as 36-byte records
  // One state goes through all the cases, so fixes left from the file before would show in the
  // size, also after an empty or missing file. Read as binary, the 153 bytes of log.txt make four
  // records with 9 bytes over.
  for (const auto& c : cases) {
    // Set to nonzero before every load to prove that the load clears them, even when it finds no
    // fixes or no file.
    state.sending = 1;
    state.interval = 5;
    EXPECT_EQ(konsol::LoadGpsLog(U16(dir + c.name), c.binary, &state), c.fixes) << c.name;
    EXPECT_EQ(state.fixes.size(), c.fixes) << c.name;
    EXPECT_EQ(+state.sending, 0) << c.name;
    EXPECT_EQ(+state.interval, 0) << c.name;
  }
}

GpsFixRecord Fix(int mode, int used) {
  GpsFixRecord r = {};
  r.fixMode = uint8_t(mode);
  r.satellitesUsed = uint8_t(used);
  return r;
}

// A fix is good in mode 3 with at least 4 satellites. An outage is a run of bad fixes between two
// good ones, so the runs that open and close the first log do not count: of the runs of 5, 3 and 2
// only the 3 is reported.
TEST(Statistics, Outages) {
  konsol::GpsStatistics s;
  EXPECT_FALSE(konsol::ComputeGpsStatistics(nullptr, 0, &s));

  // 5 bad, good, 3 bad, good, 2 bad; a 3D fix with 3 satellites is bad.
  std::vector<GpsFixRecord> log = {Fix(1, 9), Fix(2, 9), Fix(3, 3), Fix(3, 0),  Fix(1, 0), Fix(3, 4),
                                   Fix(3, 2), Fix(2, 8), Fix(1, 8), Fix(3, 12), Fix(1, 0), Fix(1, 0)};
  ASSERT_TRUE(konsol::ComputeGpsStatistics(log.data(), log.size(), &s));
  EXPECT_EQ(+s.total, 12);
  EXPECT_EQ(+s.fixed, 2);
  ASSERT_EQ(s.outages, 1);
  EXPECT_EQ(+s.outageLength[0], 3);

  // 101 outages of growing length: the first 100 kept.
  log.clear();
  log.push_back(Fix(3, 5));
  // Outage i is i fixes long, so a kept length tells which outage it belongs to. The limit of 100
  // stops the list but not the count of good fixes, which reaches 1 + 101 = 102.
  for (int i = 1; i <= 101; ++i) {
    for (int j = 0; j < i; ++j) log.push_back(Fix(1, 0));
    log.push_back(Fix(3, 5));
  }
  ASSERT_TRUE(konsol::ComputeGpsStatistics(log.data(), log.size(), &s));
  EXPECT_EQ(+s.fixed, 102);
  EXPECT_EQ(+s.outages, 100);
  EXPECT_EQ(+s.outageLength[0], 1);
  EXPECT_EQ(+s.outageLength[99], 100);
}

// The altitude, speed, hdop and angle given here are exact in binary, so their printed decimals do
// not depend on rounding.
GpsFixRecord Placed(float lat, uint16_t ns, float lon, uint16_t ew, int mode = 3) {
  GpsFixRecord r = Fix(mode, 7);
  r.hour = 8;
  r.minute = 9;
  r.second = 5;
  r.latitude = lat;
  r.latHemisphere = ns;
  r.longitude = lon;
  r.lonHemisphere = ew;
  r.seaLevelAltitude = 12.5f;
  r.speed = 3.25f;
  r.hdop = 1.25f;
  r.direction = 90.5f;
  return r;
}

TEST(Kml, DocumentByteForByte) {
  const float inf = HUGE_VALF, nan = std::nanf("");
  // Only the first and last fixes are placed. Dropped are the 2D fix, NaN, infinity, 1e30 and
  // positions just past 90 or 180 degrees; exactly 90 and 180 are still valid.
  const GpsFixRecord fixes[] = {
      Placed(23.5f, 'S', 46.625f, 'W'), Placed(1.f, 'N', 2.f, 'E', 2),  // 2D: not placed
      Placed(nan, 'N', 2.f, 'E'),       Placed(1.f, 'N', inf, 'E'),    Placed(1e30f, 'N', 2.f, 'E'),
      Placed(90.5f, 'N', 2.f, 'E'),     Placed(1.f, 'N', 180.5f, 'W'), Placed(90.f, 'N', 180.f, 'E'),
  };
  // KML puts longitude before latitude, and the hemispheres become signs again: 23.5 S, 46.625 W
  // is written -46.625000,-23.500000. The placed fixes appear twice, as points with a description
  // and then as one line in the same order.
  const std::string expected =
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n<Document>\r\n<Style id=\"icon\">\r\n<IconStyle>\r\n"
      "<scale>0.5</scale>\r\n</IconStyle>\r\n</Style>\r\n\r\n<Style id=\"color\">\r\n<LineStyle>\r\n"
      "<color>ffff0088</color>\r\n<colorMode>normal</colorMode>\r\n<width>3</width>\r\n</LineStyle>\r\n"
      "</Style>\r\n\r\n<Folder>\r\n"
      "<Placemark>\r\n<name> 08:09:05 </name>\r\n<description>svnInUsed: 7\r\naltitude: 12.500\r\n"
      "speed: 3.250m/s\r\nhdop: 1.25\r\nangle: 90.5</description>\r\n<styleUrl>#icon</styleUrl>\r\n<Point>\r\n"
      "<coordinates>-46.625000,-23.500000</coordinates>\r\n</Point>\r\n</Placemark>\r\n"
      "<Placemark>\r\n<name> 08:09:05 </name>\r\n<description>svnInUsed: 7\r\naltitude: 12.500\r\n"
      "speed: 3.250m/s\r\nhdop: 1.25\r\nangle: 90.5</description>\r\n<styleUrl>#icon</styleUrl>\r\n<Point>\r\n"
      "<coordinates>180.000000,90.000000</coordinates>\r\n</Point>\r\n</Placemark>\r\n"
      "</Folder>\r\n\r\n<Folder>\r\n<Placemark>\r\n<styleUrl>#color</styleUrl>\r\n<LineString>\r\n<coordinates>"
      "-46.625000,-23.500000\r\n180.000000,90.000000\r\n"
      "</coordinates></LineString></Placemark>\r\n</Folder>\r\n\r\n</Document>\r\n</kml>\r\n";
  EXPECT_EQ(konsol::BuildGpsKml(fixes, std::size(fixes)), expected);
}

TEST(Kml, WrittenBesideThenReplaced) {
  const std::string dir = ScratchDir("write");
  const GpsFixRecord fix = Placed(1.f, 'N', 2.f, 'E');
  const std::u16string out = U16(dir + "log.kml");
  ASSERT_TRUE(konsol::WriteGpsKml(out, &fix, 1));
  std::vector<uint8_t> kept;
  ASSERT_TRUE(kn::ReadWholeFile(out, &kept));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), konsol::BuildGpsKml(&fix, 1));
  // The folder is not created for the caller; the write just fails.
  EXPECT_FALSE(konsol::WriteGpsKml(U16(dir + "no-such-folder/log.kml"), &fix, 1));

  std::u16string path;
  ASSERT_TRUE(konsol::GpsKmlPath(u"C:\\logs\\day.gsd", &path));
  EXPECT_EQ(path, u"C:\\logs\\day.kml");
  // 255 characters and the four of the extension make 259, the longest path that fits MAX_PATH
  // with its terminating null. One more is refused.
  EXPECT_TRUE(konsol::GpsKmlPath(std::u16string(255, u'a') + u".gsd", &path));  // 259 characters
  EXPECT_FALSE(konsol::GpsKmlPath(std::u16string(256, u'a') + u".gsd", &path));
  EXPECT_FALSE(konsol::GpsKmlPath(u"a.b", &path));
}

#ifndef _WIN32
// Returns what the command printed, with "FAILED: " in front when it exits with an error, so a
// caller can check output and exit status in one string. Error output is included only if the
// command redirects it.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) out = "FAILED: " + out;
  }
  return out;
}

// Both readers take the export and see exactly the placeable fixes, in order.
TEST(Kml, ReadersAgreeWithTheFixes) {
  // Missing tools fail the test instead of skipping it, so a run without them cannot pass
  // unnoticed.
  if (std::system("command -v ogrinfo >/dev/null && command -v xmllint >/dev/null") != 0)
    GTEST_FAIL() << "xmllint and ogrinfo are needed (tools/bootstrap installs them)";
  const std::string dir = ScratchDir("readers");
  std::vector<GpsFixRecord> fixes;
  std::vector<std::pair<double, double>> placed;
  for (int i = 0; i < 30; ++i) {
    const float lat = 10.f + i * 0.123f, lon = 100.f + i * 2.5f;  // runs past 180 from i = 33 on
    // Every fifth fix is not 3D and i = 3, 10, 17 and 24 have no valid latitude; 10 is in both
    // groups, so 21 of the 30 are placed. The longitude ends at 172.5 for i = 29, so none of them
    // is dropped for its range.
    fixes.push_back(Placed(lat, i % 2 ? 'S' : 'N', lon, i % 3 ? 'E' : 'W', i % 5 ? 3 : 1));
    if (i % 7 == 3) fixes.back().latitude = std::nanf("");
    const auto& r = fixes.back();
    // Applies the export's rule independently and keeps the signed position, for comparison with
    // what the readers report.
    if (r.fixMode == 3 && std::isfinite(r.latitude))
      placed.push_back({i % 3 ? double(lon) : -double(lon), i % 2 ? -double(lat) : double(lat)});
  }
  // A 3D fix far out of range, absent from placed: if it were exported, the readers would find one
  // point too many.
  fixes.push_back(Placed(1.f, 'N', 1e30f, 'E'));
  const std::string path = dir + "log.kml";
  ASSERT_TRUE(konsol::WriteGpsKml(U16(path), fixes.data(), fixes.size()));
  // With --noout xmllint prints nothing for a well-formed document, so any output is an error.
  EXPECT_EQ(Shell("xmllint --noout '" + path + "' 2>&1"), "");
  // Each reader in turn, the other one skipped.
  for (const char* driver : {"KML", "LIBKML"}) {
    const std::string skip = std::string(driver) == "KML" ? "LIBKML" : "KML";
    // GDAL can read the file with either driver; skipping one forces the other to open it, and the
    // check below confirms which was used.
    const std::string info = Shell("ogrinfo --config OGR_SKIP " + skip + " -ro -al '" + path + "' 2>&1");
    ASSERT_NE(info.find(std::string("using driver `") + driver + "'"), std::string::npos) << info;
    ASSERT_EQ(info.find("FAILED"), std::string::npos) << driver << info;
    std::istringstream lines(info);
    std::string line;
    size_t points = 0, strings = 0;
    while (std::getline(lines, line)) {
      const size_t at = line.find("POINT (");
      if (at != std::string::npos) {
        double lon = 0, lat = 0;
        // The 7 steps over "POINT (" to the first number. A third coordinate, if the reader prints
        // one, is ignored.
        ASSERT_EQ(std::sscanf(line.c_str() + at + 7, "%lf %lf", &lon, &lat), 2) << line;
        // Stops before placed is read past its end when a reader reports too many points.
        ASSERT_LT(points, placed.size()) << driver;
        // The export rounds to six decimals, an error of up to 0.0000005 degree, so the tolerance
        // leaves a little room above that.
        EXPECT_NEAR(lon, placed[points].first, 1.1e-6) << driver << line;
        EXPECT_NEAR(lat, placed[points].second, 1.1e-6) << driver << line;
        ++points;
      }
      if (line.find("LINESTRING (") != std::string::npos) ++strings;
    }
    EXPECT_EQ(points, placed.size()) << driver;
    // The track is a single line, not broken where fixes were left out.
    EXPECT_EQ(strings, 1u) << driver;
  }
}
#endif

}  // namespace
