/*
 * Turns a range of records from a position-record image into one KML text: a placemark per kept
 * point, then a single line through the same points. ExportKml reads the input, BuildKml indexes
 * it, picks the range, sorts by counter and formats, and the text is written out only once it is
 * complete.
 */
#include "legacy/qlp_protocol/pos_kml.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/bytes.h"
#include "common/device_time.h"
#include "legacy/qlp_protocol/file_io.h"
#include "legacy/qlp_protocol/pos_file.h"

namespace kn {

KmlRange SelectKmlRange(size_t count, uint32_t first, uint32_t last) {
  if (count == 0) return {0, 0};
  // An index past the end is replaced, not refused: with 10 records, first 12 and last 20 become 0
  // and 9, giving [0, 10).
  size_t f = first >= count ? 0 : first;
  size_t l = last >= count ? count - 1 : last;
  if (f < l) return {f, l + 1};
  if (f == l) return {f, f + 1};
  // A reversed range takes the first record and the one after it, when there is one.
  return {f, std::min(f + 2, count)};
}

namespace {
struct KmlPoint {
  const uint8_t* report;
  uint16_t counter;
};
}  // namespace

bool BuildKml(const uint8_t* data, size_t size, uint32_t colour, uint32_t first, uint32_t last, std::string* out) {
  GsdIndex index;
  if (!IndexGsd(data, size, &index) || index.records.empty()) return false;
  const KmlRange range = SelectKmlRange(index.records.size(), first, last);
  std::vector<KmlPoint> points;
  points.reserve(range.end - range.begin);
  for (size_t i = range.begin; i < range.end; ++i) {
    // IndexGsd lists no record shorter than 32 bytes, so at least 22 report bytes follow the head
    // and the fixed offsets below stay inside. The points keep pointers into data, which must
    // outlive them.
    const uint8_t* r = data + index.records[i].offset + kGsdRecordHead;
    points.push_back({r, Get16(r + 2)});
  }
  // Stable, so records with equal counters stay in file order and the duplicate check below keeps
  // the earliest usable one.
  std::stable_sort(points.begin(), points.end(),
                   [](const KmlPoint& a, const KmlPoint& b) { return a.counter < b.counter; });

  std::string& k = *out;
  k.clear();
  char buf[512];
  k += "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n<Document>\r\n<Style id=\"icon\">\r\n<IconStyle>\r\n"
       "<scale>0.5</scale>\r\n</IconStyle>\r\n</Style>\r\n\r\n<Style id=\"color\">\r\n<LineStyle>\r\n";
  // Eight hex digits, of which the top two are dropped for a fixed opaque alpha: 0x000000FF prints
  // as 000000ff and becomes FF0000ff, red in KML's alpha-blue-green-red order.
  std::snprintf(buf, sizeof buf, "%08x", unsigned(colour));
  k += "<color>FF";
  k += buf + 2;
  k += "</color>\r\n<colorMode>normal</colorMode>\r\n<width>3</width>\r\n</LineStyle>\r\n</Style>\r\n\r\n"
       "<Folder>\r\n<name> second placemark </name>\r\n";
  std::string line;
  bool any = false;
  uint16_t previous = 0;
  for (const KmlPoint& p : points) {
    const uint32_t status = Get32(p.report + 16);
    // Tested before the counter is remembered, so a skipped record does not hide a later one with
    // the same counter.
    if (!(status & 0x8000)) continue;
    // Counter 0 is valid and equals the initial previous, hence the separate flag.
    if (any && p.counter == previous) continue;
    any = true;
    previous = p.counter;
    const DeviceDateTime t = UnpackDeviceTime(Get32(p.report + 4));
    // Stored as signed millionths: 12500000 gives 12.5. KML wants longitude first, so the two are
    // printed in reverse order.
    const float lat = float(GetI32(p.report + 8) / 1000000.0);
    const float lon = float(GetI32(p.report + 12) / 1000000.0);
    std::snprintf(buf, sizeof buf,
                  "<Placemark>\r\n<name>%04d-%02d-%02d %02d:%02d:%02d </name>\r\n<description>speed: "
                  "%dkm/h</description>\r\n<styleUrl>#icon</styleUrl>\r\n<Point>\r\n<coordinates>%.6f,%.6f</"
                  "coordinates>\r\n</Point>\r\n</Placemark>\r\n",
                  t.year, t.month, t.day, t.hour, t.minute, t.second, p.report[20], double(lon), double(lat));
    k += buf;
    std::snprintf(buf, sizeof buf, "%.6f,%.6f\r\n", double(lon), double(lat));
    line += buf;
  }
  k += "</Folder>\r\n\r\n<Folder>\r\n<name> line segment </name>\r\n<Placemark>\r\n<name> all lines </name>\r\n"
       "<styleUrl>#color</styleUrl>\r\n<LineString>\r\n<coordinates>";
  k += line;
  k += "</coordinates></LineString></Placemark>\r\n</Folder>\r\n\r\n</Document>\r\n</kml>\r\n";
  return true;
}

int ExportKml(const std::u16string& input, const std::u16string& output, uint32_t colour, uint32_t first,
              uint32_t last) {
  std::vector<uint8_t> data;
  std::string kml;
  if (!ReadWholeFile(input, &data) || !BuildKml(data.data(), data.size(), colour, first, last, &kml)) return kKmlFailed;
  return WriteFileAside(output, reinterpret_cast<const uint8_t*>(kml.data()), kml.size()) ? kKmlOk : kKmlFailed;
}

}  // namespace kn
