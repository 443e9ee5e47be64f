// KML export: range, selection, the document text, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "legacy/qlp_protocol/file_io.h"
#include "legacy/qlp_protocol/pos_kml.h"
#include "qlp_files/portable/gsd_fixture.h"

using namespace qlp_test;

namespace {

// Inputs name an inclusive first and last record, while the result is half-open: 2 to 5 gives
// begin 2 and end 6. An empty file must give an empty range.
TEST(KmlRange, RecordsTaken) {
  const struct {
    size_t count;
    uint32_t first, last;
    size_t begin, end;
  } cases[] = {
      {10, 2, 5, 2, 6},                     // first below last: the range
      {10, 5, 2, 5, 7},                     // reversed: first and the one after
      {10, 4, 4, 4, 5},                     // equal: that one record
      {10, 12, 3, 0, 4},                    // first past the count becomes 0
      {10, 3, 99, 3, 10},                   // last past the count becomes the last record
      {10, 9, 3, 9, 10},                    // reversed at the end: nothing past it
      {10, 9, 9, 9, 10},  {1, 0, 0, 0, 1},  // one record
      {1, 0, 5, 0, 1},    {1, 7, 0, 0, 1}, {0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const kn::KmlRange r = kn::SelectKmlRange(c.count, c.first, c.last);
    // The inputs are printed on failure because all rows share this one assertion.
    EXPECT_EQ(r.begin, c.begin) << c.count << " " << c.first << " " << c.last;
    EXPECT_EQ(r.end, c.end) << c.count << " " << c.first << " " << c.last;
  }
}

// Coordinates are in millionths of a degree, so -23500000 reads as -23.500000. All points share
// one time, which leaves counter and coordinates to tell them apart. Clearing status bit 0x8000
// makes a point that the export must skip.
std::vector<uint8_t> Point(uint16_t counter, int32_t lat, int32_t lon, bool valid = true, uint8_t speed = 50) {
  Report r;
  r.counter = counter;
  r.lat = lat;
  r.lon = lon;
  r.speed = speed;
  r.time = PackTime(2023, 11, 5, 8, 9, 10);
  r.status = valid ? 0x8000 : 0;
  return r.Bytes();
}

// Fixed text up to the first folder's name. The colour line matches only the argument 0x003399CC,
// written as FF followed by six lowercase hex digits.
const char kHead[] =
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n<Document>\r\n<Style id=\"icon\">\r\n<IconStyle>\r\n"
    "<scale>0.5</scale>\r\n</IconStyle>\r\n</Style>\r\n\r\n<Style id=\"color\">\r\n<LineStyle>\r\n"
    "<color>FF3399cc</color>\r\n<colorMode>normal</colorMode>\r\n<width>3</width>\r\n</LineStyle>\r\n</Style>\r\n"
    "\r\n<Folder>\r\n<name> second placemark </name>\r\n";

// Compares the whole document byte for byte, line ends and odd spaces included. The single point
// must appear twice, as a placemark and in the line, with longitude before latitude.
TEST(Kml, DocumentOfOnePoint) {
  const auto image = GsdImage(1, {Point(7, -23500000, -46625000, true, 61)});
  std::string kml;
  ASSERT_TRUE(kn::BuildKml(image.data(), image.size(), 0x003399CC, 0, 0, &kml));
  const std::string expected = std::string(kHead) +
                               "<Placemark>\r\n<name>2023-11-05 08:09:10 </name>\r\n<description>speed: "
                               "61km/h</description>\r\n<styleUrl>#icon</styleUrl>\r\n<Point>\r\n"
                               "<coordinates>-46.625000,-23.500000</coordinates>\r\n</Point>\r\n</Placemark>\r\n"
                               "</Folder>\r\n\r\n<Folder>\r\n<name> line segment </name>\r\n<Placemark>\r\n"
                               "<name> all lines </name>\r\n<styleUrl>#color</styleUrl>\r\n<LineString>\r\n"
                               "<coordinates>-46.625000,-23.500000\r\n</coordinates></LineString></Placemark>\r\n"
                               "</Folder>\r\n\r\n</Document>\r\n</kml>\r\n";
  EXPECT_EQ(kml, expected);
}

// The longitudes of the placemarks, in document order.
std::vector<std::string> Placemarks(const std::string& kml) {
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = kml.find("<Point>\r\n<coordinates>", pos)) != std::string::npos) {
    // The marker is 22 characters long, 7 + 2 + 13, so this lands on the longitude, which runs to
    // the comma. Including the Point tag in the search leaves out the coordinates of the line.
    pos += 22;
    out.push_back(kml.substr(pos, kml.find(',', pos) - pos));
  }
  return out;
}

// The range picks records by file position, and only then are they sorted by counter and filtered.
// Range 2, 1 is reversed and takes positions 2 and 3, so the second record with counter 3 appears
// there, although the full range drops it in favour of the first.
TEST(Kml, SelectionSortsByCounterAndSkipsInvalidAndRepeatedPoints) {
  // File order: counters 5, 3, 3, 9, 4 (invalid), 1; longitudes tell the records apart.
  const auto image =
      GsdImage(1, {Point(5, 1000000, 1000000), Point(3, 1000000, 2000000), Point(3, 1000000, 3000000),
                   Point(9, 1000000, 4000000), Point(4, 1000000, 5000000, false), Point(1, 1000000, 6000000)});
  const struct {
    uint32_t first, last;
    std::vector<std::string> lons;
  } cases[] = {
      {0, 5, {"6.000000", "2.000000", "1.000000", "4.000000"}},  // sorted, one of the two 3s, no invalid
      {5, 2, {"6.000000"}},                                      // first and the one after: only one exists
      {3, 4, {"4.000000"}},
      {1, 1, {"2.000000"}},
      {2, 1, {"3.000000", "4.000000"}},
  };
  for (const auto& c : cases) {
    std::string kml;
    ASSERT_TRUE(kn::BuildKml(image.data(), image.size(), 0, c.first, c.last, &kml));
    EXPECT_EQ(Placemarks(kml), c.lons) << c.first << ".." << c.last;
  }
}

TEST(Kml, ExportFailuresReportAndKeepTheOldOutput) {
  const std::u16string dir = Scratch("kml_fail");
  const std::u16string out = dir + u"out.kml";
  const char old[] = "old";
  // An existing output is planted first, so that a failed export which truncated or deleted it
  // would show below.
  ASSERT_TRUE(kn::WriteFileAside(out, reinterpret_cast<const uint8_t*>(old), 3));
  // A valid header with no records: there is nothing to export, which must count as a failure.
  const auto headerOnly = GsdImage(1, {});
  ASSERT_TRUE(kn::WriteFileAside(dir + u"empty.gsd", headerOnly.data(), headerOnly.size()));
  const auto good = GsdImage(1, {Point(1, 0, 0)});
  ASSERT_TRUE(kn::WriteFileAside(dir + u"good.gsd", good.data(), good.size()));

  EXPECT_EQ(kn::ExportKml(dir + u"missing.gsd", out, 0, 0, 0), kn::kKmlFailed);
  EXPECT_EQ(kn::ExportKml(dir + u"empty.gsd", out, 0, 0, 0), kn::kKmlFailed);
  // The input is good here, so only the missing output folder can cause the failure.
  EXPECT_EQ(kn::ExportKml(dir + u"good.gsd", dir + u"no/such/folder/out.kml", 0, 0, 0), kn::kKmlFailed);
  std::vector<uint8_t> kept;
  ASSERT_TRUE(kn::ReadWholeFile(out, &kept));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");

  // The same input and output now succeed, which shows that the failures above came from what each
  // call changed.
  EXPECT_EQ(kn::ExportKml(dir + u"good.gsd", out, 0, 0, 0), kn::kKmlOk);
  ASSERT_TRUE(kn::ReadWholeFile(out, &kept));
  // Eleven characters are enough to tell the new document from the old content.
  EXPECT_EQ(std::string(kept.begin(), kept.begin() + 11), "<kml xmlns=");
  // No temporary file may remain beside the finished output.
  EXPECT_FALSE(kn::FileExistsW(out + u".part"));
}

#ifndef _WIN32
// The export is read back by an XML reader and a KML reader, and their points compared with
// the records.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A non-zero exit status puts a marker before the output, which the caller searches for;
    // pclose also waits for the command to end.
    if (pclose(p) != 0) out = "FAILED: " + out;
  }
  return out;
}

TEST(Kml, ReadersAgreeWithTheRecords) {
  // Missing tools fail the test instead of skipping it, so the comparison cannot silently drop out
  // of a run.
  if (std::system("command -v ogrinfo >/dev/null && command -v xmllint >/dev/null") != 0)
    GTEST_FAIL() << "xmllint and ogrinfo are needed (tools/bootstrap installs them)";
  const std::u16string dir = Scratch("kml_readers");
  std::vector<std::vector<uint8_t>> reports;
  const int n = 40;
  // Counters follow file order and each point moves by its own step in both directions, so a lost,
  // repeated or swapped point shifts the comparison below.
  for (int i = 0; i < n; ++i) reports.push_back(Point(uint16_t(i), -23000000 - i * 12345, -46000000 + i * 54321));
  const auto image = GsdImage(1, reports);
  ASSERT_TRUE(kn::WriteFileAside(dir + u"in.gsd", image.data(), image.size()));
  // The last index is inclusive, so n - 1 takes all 40 records.
  ASSERT_EQ(kn::ExportKml(dir + u"in.gsd", dir + u"out.kml", 0x0000FF, 0, n - 1), kn::kKmlOk);
  const std::string path(dir.begin(), dir.end());
  // With --noout a well-formed file prints nothing, and errors are redirected into the captured
  // text, so empty output means it parsed.
  EXPECT_EQ(Shell("xmllint --noout '" + path + "out.kml' 2>&1"), "");
  const std::string info = Shell("ogrinfo -ro -al '" + path + "out.kml' 2>&1");
  ASSERT_EQ(info.find("FAILED"), std::string::npos) << info;
  // Each point the reader sees is a record, in counter order, with six decimals.
  std::istringstream lines(info);
  std::string line;
  int points = 0, lines_ = 0;
  while (std::getline(lines, line)) {
    if (line.find("POINT (") != std::string::npos) {
      double lon = 0, lat = 0;
      // Seven characters skip "POINT (" to reach the longitude.
      ASSERT_EQ(std::sscanf(line.c_str() + line.find("POINT (") + 7, "%lf %lf", &lon, &lat), 2) << line;
      // Single precision, printed with six decimals.
      EXPECT_NEAR(lon, double(float((-46000000 + points * 54321) / 1e6)), 1.1e-6) << line;
      // The expected value is rounded to float first: near 46 neighbouring floats lie about 3.8e-6
      // apart, so an exact value could miss the 1.1e-6 tolerance. Using the running point number
      // as the record index checks the order too.
      EXPECT_NEAR(lat, double(float((-23000000 - points * 12345) / 1e6)), 1.1e-6) << line;
      ++points;
    }
    if (line.find("LINESTRING (") != std::string::npos) ++lines_;
  }
  // Without this count, output with no points at all would pass, since the checks in the loop
  // would not run.
  EXPECT_EQ(points, n);
  // All points must be joined in one line, not in one line per pair.
  EXPECT_EQ(lines_, 1);
}
#endif

}  // namespace
