/*
 * Checks the KML and CSV exports twice over: as exact text, and as files on disk, including what
 * survives a failed write. The KML tests mostly give each point a distance equal to its sequence
 * number and name placemarks by distance, so the written points can be read back from the
 * document. The CSV tests export a bare session of handmade records through the field table.
 * Outside Windows, xmllint and Python's csv module also read the files, so the writers are not
 * judged by this program alone.
 */
#include <gtest/gtest.h>

#include "console/positions/csv_writer.h"
#include "console/positions/kml_writer.h"
#include "console/positions/position_export.h"
#include "positions_fixture.h"

using namespace kn_test;

namespace {

// Coordinates are in millionths of a degree, so the default latitude is 1.000000. The time is
// fixed at 2024-01-02 03:04:05, which the naming test expects literally.
kn::KmlPoint Pt(uint16_t seq, int32_t lat = 1000000, int32_t lon = 2000000, uint32_t dist = 0) {
  return {seq, 2024, 1, 2, 3, 4, 5, lat, lon, dist};
}

// Sequence numbers of the placemarks, in document order (named by distance = sequence).
std::vector<unsigned> Placed(const std::string& doc) {
  std::vector<unsigned> out;
  for (size_t at = doc.find("<name>"); at != std::string::npos; at = doc.find("<name>", at + 1)) {
    unsigned v;
    // A name that does not begin with a number is skipped. This suits only documents named by
    // distance: a date name such as 2024-01-02 would be read as 2024.
    if (std::sscanf(doc.c_str() + at, "<name>%um</name>", &v) == 1) out.push_back(v);
  }
  return out;
}

std::vector<kn::KmlPoint> Seqs(std::initializer_list<uint16_t> s) {
  std::vector<kn::KmlPoint> p;
  // Distance repeats the sequence number, which is what lets Placed report sequence numbers.
  for (uint16_t v : s) p.push_back(Pt(v, 1000000, 2000000, v));
  return p;
}

std::u16string Path(const std::string& dir, const std::string& name) { return U16(dir + "/" + name); }

}  // namespace

TEST(Kml, RangesPassesAndNeighbours) {
  // Points are given in ascending order, but the range may wrap. From 65534 to 1 the output starts
  // at 65534, goes on to 65535, continues at the front with 0 and 1 and stops, leaving out 2 and
  // 65533. With first and last both 2 the walk goes right round: 2, 3, 1 and 2 again.
  struct Case {
    const char* what;
    std::vector<kn::KmlPoint> points;
    uint16_t first, last;
    std::vector<unsigned> placed;
  } cases[] = {
      {"inside a range", Seqs({1, 2, 3, 4, 5}), 2, 4, {2, 3, 4}},
      {"first equal to last: every point, that one twice", Seqs({1, 2, 3}), 2, 2, {2, 3, 1, 2}},
      {"wrapping 65534 to 1", Seqs({0, 1, 2, 65533, 65534, 65535}), 65534, 1, {65534, 65535, 0, 1}},
      {"equal neighbours give one placemark", Seqs({5, 5, 6, 6, 6, 7}), 5, 7, {5, 6, 7}},
      {"a neighbour outside the range still hides its twin", Seqs({3, 3}), 3, 3, {3, 3}},
      {"no point", {}, 1, 9, {}},
  };
  for (const Case& c : cases) {
    // Style 2 names placemarks by distance, as Placed needs.
    std::string doc = kn::KmlDocument(c.points.data(), int(c.points.size()), c.first, c.last, 255, 2);
    EXPECT_EQ(Placed(doc), c.placed) << c.what;
  }
}

// The low 24 bits of the colour are written as six lower-case hex digits in unchanged order,
// behind a fixed FF. The top byte is discarded, so 0x01FF0000 becomes FFff0000. Style 7 stands for
// a style without a name.
TEST(Kml, NamesColoursAndCoordinates) {
  kn::KmlPoint p = Pt(7, -23550520, -100123456, 4321);
  struct Case {
    int style;
    uint32_t colour;
    const char* name;  // expected name part, or null
    const char* colourText;
  } cases[] = {
      {0, 255, "<Placemark>\r\n<name>2024-01-02 03:04:05</name>\r\n", "<color>FF0000ff</color>"},
      {1, 0x00ABCDEF, "<Placemark>\r\n<name>03:04:05</name>\r\n", "<color>FFabcdef</color>"},
      {2, 0, "<Placemark>\r\n<name>4321m</name>\r\n", "<color>FF000000</color>"},
      {7, 0x01FF0000, nullptr, "<color>FFff0000</color>"},
  };
  const std::string dir = FreshDir("kml_styles");
  for (const Case& c : cases) {
    std::string doc = kn::KmlDocument(&p, 1, 7, 7, c.colour, c.style);
    EXPECT_NE(doc.find(c.colourText), std::string::npos) << c.style;
    if (c.name) {
      EXPECT_NE(doc.find(c.name), std::string::npos) << c.style;
    } else {
      // No name, but the placemark keeps its start tag.
      EXPECT_NE(doc.find("<Placemark>\r\n<description>None</description>"), std::string::npos);
    }
    // KML puts longitude before latitude, the reverse of the order in KmlPoint. The trailing zero
    // of -23.550520 must be kept.
    EXPECT_NE(doc.find("<coordinates>-100.123456,-23.550520</coordinates>"), std::string::npos);
    // First and last are both 7, so the walk meets the single point twice and the line holds it
    // twice.
    EXPECT_NE(doc.find("<coordinates>-100.123456,-23.550520\r\n-100.123456,-23.550520\r\n</coordinates>"),
              std::string::npos);
    size_t opens = 0, closes = 0;
    for (size_t at = doc.find("<Placemark>"); at != std::string::npos; at = doc.find("<Placemark>", at + 1)) ++opens;
    for (size_t at = doc.find("</Placemark>"); at != std::string::npos; at = doc.find("</Placemark>", at + 1)) ++closes;
    // Guards the nameless style in particular, where leaving out the name must not take the start
    // tag with it.
    EXPECT_EQ(opens, closes) << c.style;
    std::u16string path = Path(dir, "style" + std::to_string(c.style) + ".kml");
    ASSERT_TRUE(kn::WriteKml(&p, 1, 7, 7, path.c_str(), c.colour, c.style));
    // Both sides are compared as raw bytes, so a line-end conversion while writing would fail
    // here.
    EXPECT_EQ(ReadText(Narrow(path)), doc);
#ifndef _WIN32
    EXPECT_TRUE(XmlWellFormed(Narrow(path))) << c.style;
#endif
  }
}

TEST(Kml, DocumentIsByteForByteTheFixture) {
  // The range wraps from 65535 to 0, with both signs of latitude and a zero distance. Any change
  // to the document's layout, even in white space, needs the fixture file changed with it.
  std::vector<kn::KmlPoint> p = {Pt(65535, 48858370, 2294481, 12), Pt(0, -33856784, 151215297, 0)};
  std::string doc = kn::KmlDocument(p.data(), 2, 65535, 0, 0x0000FF00, 0);
  EXPECT_EQ(doc, ReadText(SourceFile("tests/console_positions/fixtures/two_points.kml")));
}

TEST(Kml, FailedWritesKeepTheOldFile) {
  const std::string dir = FreshDir("kml_fail");
  kn::KmlPoint p = Pt(1);
  EXPECT_FALSE(kn::WriteKml(&p, 1, 1, 1, Path(dir, "missing/folder.kml").c_str(), 255, 0));
  // The scratch file cannot be made: the export fails and the old file stays.
  WriteText(dir + "/old.kml", "old");
  // A directory that already has the scratch file's name makes opening that file fail. Once it is
  // removed the same call succeeds, replaces the old text and leaves no scratch file behind.
  std::filesystem::create_directories(dir + "/old.kml.part");
  EXPECT_FALSE(kn::WriteKml(&p, 1, 1, 1, Path(dir, "old.kml").c_str(), 255, 0));
  EXPECT_EQ(ReadText(dir + "/old.kml"), "old");
  std::filesystem::remove(dir + "/old.kml.part");
  EXPECT_TRUE(kn::WriteKml(&p, 1, 1, 1, Path(dir, "old.kml").c_str(), 255, 0));
  EXPECT_NE(ReadText(dir + "/old.kml").find("</kml>"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir + "/old.kml.part"));
}

TEST(Kml, PointsOfASessionAreTheFixedRecordsSortedStably) {
  BareSession s;
  // Added out of order: the record numbered 3 has no fix and is dropped, and the two numbered 9
  // carry distances 1 and 3 so that they can be told apart after sorting.
  s.Add(Rec().Seq(9).Fix().U32(108, 1));
  s.Add(Rec().Seq(3).Fix(false));
  s.Add(Rec().Seq(2).Fix().U32(108, 2).U32(56, uint32_t(-5)).U32(60, 7).U16(46, 2023).U8(48, 12).U8(52, 59));
  s.Add(Rec().Seq(9).Fix().U32(108, 3));
  std::vector<kn::KmlPoint> p = kn::BuildKmlPoints(s.s);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].sequence, 2);
  EXPECT_EQ(p[0].latitude, -5);
  EXPECT_EQ(p[0].longitude, 7);
  EXPECT_EQ(p[0].year, 2023);
  EXPECT_EQ(p[0].month, 12);
  EXPECT_EQ(p[0].second, 59);
  // Of two records with one number the one received first stays first (and is written).
  EXPECT_EQ(p[1].distance, 1u);
  EXPECT_EQ(p[2].distance, 3u);
  // The two records numbered 9 are neighbours after the sort, so only the first gets a placemark;
  // the result lists distances, 2 and then 1.
  EXPECT_EQ(Placed(kn::KmlDocument(p.data(), 3, 0, 100, 0, 2)), (std::vector<unsigned>{2, 1}));
}

TEST(Csv, LinesQuotingAndTheIndependentReader) {
  BareSession s;
  // 4000000000 does not fit a signed 32-bit integer, so the export must print the device id as
  // unsigned, while the -7 in the first record must keep its sign.
  kn::Put32(s.s->deviceInfo + 4, 4000000000u);
  s.Add(Rec().Seq(12).U32(116, uint32_t(-7)));
  s.Add(Rec().Seq(65535).U32(116, 0).U8(76, 1));
  // Header texts with a comma, a quote and a line break; a value name with a comma.
  kn::FieldTextSource source = kn::FieldSourceOf(s.s, nullptr);
  // The unary plus turns the lambda into a plain function pointer, which is possible only while it
  // captures nothing.
  source.loadString = +[](uint32_t id) -> std::u16string {
    switch (id) {
      case 591:
        return u"Seq, no.";
      case 593:
        return u"Say \"odo\"";
      case 594:
        return u"Fix\r\nflag";
      case 514:
        return u"yes, fixed";
      default:
        return TestString(id);
    }
  };
  const std::string dir = FreshDir("csv");
  // The numbers are table rows, not field ids: row 6 is field 50. Each line ends with a comma,
  // hence the empty last cell in the reader's output. Field 63 keeps its header over empty cells,
  // whereas row 64, past the table, adds no column at all. With no columns, the header and the two
  // records still give three line ends.
  struct Case {
    const char* what;
    std::vector<int> rows;
    std::string text;
    std::string pythonRows;
  } cases[] = {
      {"fields 4 and 50",
       {4, 6},
       "\"Seq, no.\",\"Say \"\"odo\"\"\",\r\n12,-7,\r\n65535,0,\r\n",
       "Seq, no.\tSay \"odo\"\t\n12\t-7\t\n65535\t0\t\n"},
      {"device id, value names, field 63 and a row past the table",
       {0, 7, 63, 64},
       "S587,\"Fix\r\nflag\",S846,\r\n4000000000,S515,,\r\n4000000000,\"yes, fixed\",,\r\n",
       "S587\tFix\r\nflag\tS846\t\n4000000000\tS515\t\t\n4000000000\tyes, fixed\t\t\n"},
      {"no column", {}, "\r\n\r\n\r\n", "\n\n\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::u16string path = U16(dir + "/e" + std::to_string(n++) + ".csv");
    ASSERT_TRUE(kn::ExportCsv(path.c_str(), s.s, c.rows, source, kn::AsciiOnly)) << c.what;
    EXPECT_EQ(ReadText(Narrow(path)), c.text) << c.what;
#ifndef _WIN32
    // The file without columns is checked by its bytes only.
    if (!c.rows.empty()) {
      EXPECT_EQ(PythonCsvRows(Narrow(path)), c.pythonRows) << c.what;
    }
#endif
  }
}

TEST(Csv, FailedWritesKeepTheOldFile) {
  BareSession s;
  s.Add(Rec().Seq(1));
  const std::string dir = FreshDir("csv_fail");
  kn::FieldTextSource source = kn::FieldSourceOf(s.s, &TestString);
  // A missing folder is not created; the export just reports failure.
  EXPECT_FALSE(kn::ExportCsv(U16(dir + "/none/x.csv").c_str(), s.s, {4}, source, kn::AsciiOnly));
  WriteText(dir + "/old.csv", "old");
  std::filesystem::create_directories(dir + "/old.csv.part");
  EXPECT_FALSE(kn::ExportCsv(U16(dir + "/old.csv").c_str(), s.s, {4}, source, kn::AsciiOnly));
  EXPECT_EQ(ReadText(dir + "/old.csv"), "old");
}

TEST(ExportPaths, ExtensionsAndDefaultNames) {
  // The extension is compared with case, so "b.KML" gets a second one, and an empty name becomes
  // the extension alone.
  struct Case {
    std::u16string in, ext, out;
  } ext[] = {
      {u"C:\\a\\b", u".kml", u"C:\\a\\b.kml"}, {u"b.kml", u".kml", u"b.kml"},     {u"b.KML", u".kml", u"b.KML.kml"},
      {u"b.csv", u".csv", u"b.csv"},           {u"b.Csv", u".csv", u"b.Csv.csv"}, {u"", u".csv", u".csv"},
  };
  for (const Case& c : ext) EXPECT_EQ(kn::WithExtension(c.in, c.ext), c.out) << Narrow(c.in);
  // The last three characters are replaced, whatever they are: "log" becomes "csv", and "abc"
  // becomes just "kml". A name shorter than three characters gives an empty result.
  EXPECT_EQ(kn::ExportNameFromLog(u"C:\\P\\Position\\5_20240101.log", u"csv"), u"C:\\P\\Position\\5_20240101.csv");
  EXPECT_EQ(kn::ExportNameFromLog(u"abc", u"kml"), u"kml");
  EXPECT_EQ(kn::ExportNameFromLog(u"ab", u"kml"), u"");
}
