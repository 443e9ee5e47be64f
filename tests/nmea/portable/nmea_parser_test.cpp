// The NMEA parser: hand-worked sentences, checksums, unknown fields, and streams cut
// anywhere reading as the whole.
#include "standins/nmea/nmea_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "console/fieldtest/nmea_fix.h"

using namespace kn;

namespace {

// "$" body "*hh\r\n" with the body's checksum.
std::string Sentence(const std::string& body) {
  // The checksum is the XOR of the characters between "$" and "*", written as two upper-case hex
  // digits: the body "A" gives "$A*41" and the line end.
  uint8_t sum = 0;
  for (char c : body) sum ^= uint8_t(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// A record that starts as all zeros, so a byte the parser wrote can be told from one it left
// alone. The parser is passed in separately, which lets a test feed one stream in pieces.
struct Parsed {
  NmeaFix fix;
  Parsed() { std::memset(&fix, 0, sizeof fix); }
  int Feed(NmeaParser& p, const std::string& s) {
    return p.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), fix.bytes);
  }
};

// RMC and GGA differ slightly in time and position, and HDOP, speed and direction also come twice
// with different values, so the test can tell which sentence had the last word.
const std::string kStream = Sentence("GPRMC,123519.00,A,4807.038,N,01131.000,E,022.4,084.4,230326,003.1,W") +
                            Sentence("GPGGA,123520,4807.040,N,01131.002,E,1,08,0.9,545.4,M,46.9,M,,") +
                            Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") +
                            Sentence("GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45") +
                            Sentence("GPGSV,2,2,08,04,10,100,63,05,,,,09,80,010,20,24,05,200,") +
                            Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");

TEST(NmeaParser, HandWorkedSentencesFillTheRecord) {
  NmeaParser p;
  Parsed r;
  // Feed returns the number of sentences accepted, here all six.
  EXPECT_EQ(r.Feed(p, kStream), 6);
  const NmeaFix& f = r.fix;
  // Only RMC carries a date: 230326 is day, month and two-digit year.
  EXPECT_EQ(f.I32(FixYear), 2026);
  EXPECT_EQ(f.I32(FixMonth), 3);
  EXPECT_EQ(f.I32(FixDay), 23);
  EXPECT_EQ(f.I32(FixHour), 12);
  EXPECT_EQ(f.I32(FixMinute), 35);
  EXPECT_EQ(f.I32(FixSecond), 20);  // GGA's time came later
  EXPECT_EQ(f.bytes[FixFlag], 1);
  // Degrees and minutes run together in the field: 4807.040 is 48 degrees and 7.040 minutes. RMC's
  // 4807.038 would be off by about 0.00003 degrees, far outside the tolerance.
  EXPECT_NEAR(f.F64(FixLatitude), 48 + 7.040 / 60, 1e-9);
  EXPECT_NEAR(f.F64(FixLongitude), 11 + 31.002 / 60, 1e-9);
  EXPECT_DOUBLE_EQ(f.F64(FixAltitude), 545.4);
  EXPECT_EQ(f.I32(FixInUse), 8);
  EXPECT_DOUBLE_EQ(f.F64(FixPdop), 2.5);
  // GSA's value replaces the 0.9 that GGA gave before it.
  EXPECT_DOUBLE_EQ(f.F64(FixHdop), 1.3);
  EXPECT_DOUBLE_EQ(f.F64(FixVdop), 2.1);
  // RMC's earlier 22.4 knots would be about 41.5 km/h.
  EXPECT_DOUBLE_EQ(f.F64(FixSpeed), 10.2);  // VTG's km/h
  EXPECT_DOUBLE_EQ(f.F64(FixDirection), 54.7);
  EXPECT_EQ(f.I32(FixInView), 8);
  // k follows the order in the GSV sentences, four to each, so PRN 4 opens the second one at index
  // 4. The used flags come from GSA, which arrives before the satellites are listed. Empty fields
  // read as -1.
  const struct {
    int k, prn, elevation, azimuth, snr;
    bool used;
  } sats[] = {
      {0, 1, 40, 83, 46, false}, {2, 12, 7, 344, 39, true}, {4, 4, 10, 100, 63, true},
      {5, 5, -1, -1, -1, true},  {7, 24, 5, 200, -1, true},
  };
  for (const auto& s : sats) {
    EXPECT_EQ(f.I32(NmeaFix::Sat(s.k, SatPrn)), s.prn) << s.k;
    EXPECT_EQ(f.I32(NmeaFix::Sat(s.k, SatElevation)), s.elevation) << s.k;
    EXPECT_EQ(f.I32(NmeaFix::Sat(s.k, SatAzimuth)), s.azimuth) << s.k;
    EXPECT_EQ(f.I32(NmeaFix::Sat(s.k, SatSnr)), s.snr) << s.k;
    EXPECT_EQ(f.bytes[NmeaFix::Sat(s.k, SatUsed)], s.used ? 1 : 0) << s.k;
  }
  // Nothing past the entries in view is written.
  for (size_t i = NmeaFix::Sat(8, 0); i < kNmeaFixSize; ++i) ASSERT_EQ(f.bytes[i], 0) << i;
}

TEST(NmeaParser, BadSentencesChangeNothing) {
  const std::string good = Sentence("GPGGA,010203,0100.000,S,00200.000,W,1,05,1.0,10.0,M,,M,,");
  std::string wrongSum = good;
  // Third from the end is the last checksum digit, in front of the line end. The swap always gives
  // a different digit.
  wrongSum[wrongSum.size() - 3] = wrongSum[wrongSum.size() - 3] == '0' ? '1' : '0';
  const std::string cases[] = {
      wrongSum,
      good.substr(0, good.size() - 5) + "\r\n",  // no checksum
      Sentence("GPXYZ,1,2,3"),                   // a sentence not read
      Sentence("GPGGA,01"),                      // too few fields
      "$" + std::string(200, 'A') + "\r\n",      // longer than any sentence
      "GPGGA,010203,0100.000,S\r\n",             // no start
  };
  for (const std::string& c : cases) {
    // A new parser for each case, so the unfinished rest of one cannot affect the next.
    NmeaParser p;
    Parsed r;
    EXPECT_EQ(r.Feed(p, c), 0) << c;
    for (uint8_t b : r.fix.bytes) ASSERT_EQ(b, 0) << c;
  }
  NmeaParser p;
  Parsed r;
  // The unaltered sentence is accepted, so the altered copies above failed because of their
  // changes. South and west make the degrees negative.
  EXPECT_EQ(r.Feed(p, good), 1);
  EXPECT_NEAR(r.fix.F64(FixLatitude), -1.0, 1e-12);
  EXPECT_NEAR(r.fix.F64(FixLongitude), -2.0, 1e-12);
  EXPECT_EQ(r.fix.I32(FixHour), 1);
}

TEST(NmeaParser, EmptyFieldsAreMarkedUnknown) {
  NmeaParser p;
  Parsed r;
  r.Feed(p, Sentence("GPGGA,123520,,,,,0,00,,,M,,M,,") + Sentence("GPGSA,A,1,,,,,,,,,,,,,,,") +
                Sentence("GPRMC,123521,V,,,,,,,230326,,") + Sentence("GPGSV,1,1,01,07,,,"));
  const NmeaFix& f = r.fix;
  EXPECT_EQ(f.bytes[FixFlag], 0);
  // Altitude has a marker of its own, since a real one can be below zero. The values checked next
  // use any negative number for unknown.
  EXPECT_EQ(f.F64(FixAltitude), kNoAltitude);
  EXPECT_LT(f.F64(FixHdop), 0);
  EXPECT_LT(f.F64(FixPdop), 0);
  EXPECT_LT(f.F64(FixVdop), 0);
  EXPECT_LT(f.F64(FixSpeed), 0);
  EXPECT_LT(f.F64(FixDirection), 0);
  // An empty position leaves 0.0, which is also a real latitude, so the fix flag has to be read
  // with it.
  EXPECT_EQ(f.F64(FixLatitude), 0.0);
  EXPECT_EQ(f.I32(FixInView), 1);
  EXPECT_EQ(f.I32(NmeaFix::Sat(0, SatPrn)), 7);
  EXPECT_EQ(f.I32(NmeaFix::Sat(0, SatSnr)), -1);
  // The date is taken even from an RMC marked V, without a valid fix.
  EXPECT_EQ(f.I32(FixYear), 2026);
}

TEST(NmeaParser, AStreamCutAtEveryByteReadsAsTheWhole) {
  NmeaParser whole;
  Parsed expected;
  expected.Feed(whole, kStream);
  // Both ends are included, so an empty first or second piece is covered as well.
  for (size_t cut = 0; cut <= kStream.size(); ++cut) {
    NmeaParser p;
    Parsed r;
    r.Feed(p, kStream.substr(0, cut));
    r.Feed(p, kStream.substr(cut));
    ASSERT_EQ(std::memcmp(r.fix.bytes, expected.fix.bytes, kNmeaFixSize), 0) << "cut at " << cut;
  }
}

// ParseIntoRecord is given no parser, only the record, so a cut sentence has to be kept for each
// record. With one shared buffer the interleaved pieces would join into sentences with wrong
// checksums.
TEST(NmeaParser, EachRecordKeepsItsOwnCutSentence) {
  NmeaFix a, b;
  std::memset(&a, 0, sizeof a);
  std::memset(&b, 0, sizeof b);
  const std::string s = Sentence("GPGGA,010203,0100.000,N,00200.000,E,1,05,1.0,10.0,M,,M,,");
  const std::string t = Sentence("GPGGA,040506,0300.000,N,00400.000,E,1,06,1.0,20.0,M,,M,,");
  auto feed = [](const std::string& x, NmeaFix& f) {
    ParseIntoRecord(reinterpret_cast<const uint8_t*>(x.data()), x.size(), f.bytes);
  };
  feed(s.substr(0, 20), a);
  feed(t.substr(0, 30), b);
  feed(s.substr(20), a);
  feed(t.substr(30), b);
  EXPECT_EQ(a.I32(FixHour), 1);
  EXPECT_EQ(b.I32(FixHour), 4);
  EXPECT_EQ(b.I32(FixInUse), 6);
}

}  // namespace
