/*
 * Builds the whole KML document in memory and hands it to ExportFile in one write. Pass selects
 * the points of one sequence range, and AppendPlacemark adds each of them to two texts at once,
 * the placemark to doc and the coordinates to line. The collected line goes into the final
 * LineString, so it visits the points in the order of their placemarks.
 */
#include "console/positions/kml_writer.h"

#include <cstdio>

#include "console/positions/export_file.h"

namespace kn {
namespace {

// "%.6f" of micro-degrees, exactly and whatever the locale.
void AppendDegrees(std::string* out, int32_t micro) {
  // Widened because the negated lowest int32_t does not fit in 32 bits. The sign is written
  // separately so that it survives a zero whole part: -5 gives "-0.000005".
  int64_t m = micro;
  if (m < 0) {
    out->push_back('-');
    m = -m;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(m / 1000000),
                static_cast<long long>(m % 1000000));
  out->append(buf);
}

void AppendPlacemark(std::string* doc, std::string* line, const KmlPoint& p, int style) {
  char buf[96];
  doc->append("<Placemark>\r\n");
  switch (style) {
    case KmlNameDateTime:
      std::snprintf(buf, sizeof buf, "<name>%04d-%02d-%02d %02d:%02d:%02d</name>\r\n", p.year, p.month, p.day, p.hour,
                    p.minute, p.second);
      doc->append(buf);
      break;
    case KmlNameTime:
      std::snprintf(buf, sizeof buf, "<name>%02d:%02d:%02d</name>\r\n", p.hour, p.minute, p.second);
      doc->append(buf);
      break;
    case KmlNameDistance:
      std::snprintf(buf, sizeof buf, "<name>%lum</name>\r\n", static_cast<unsigned long>(p.distance));
      doc->append(buf);
      break;
    default:  // no name, but still a whole placemark
      break;
  }
  std::string xy;
  // KML coordinates put the longitude first.
  AppendDegrees(&xy, p.longitude);
  xy.push_back(',');
  AppendDegrees(&xy, p.latitude);
  doc->append("<description>None</description>\r\n<styleUrl>#icon</styleUrl>\r\n<Point>\r\n<coordinates>");
  doc->append(xy);
  doc->append("</coordinates>\r\n</Point>\r\n</Placemark>\r\n");
  line->append(xy);
  line->append("\r\n");
}

void Pass(std::string* doc, std::string* line, const KmlPoint* points, int count, unsigned lo, unsigned hi, int style) {
  for (int i = 0; i < count; ++i) {
    const unsigned s = points[i].sequence;
    if (s < lo || s > hi) continue;
    // Compares neighbours in the array, not the points already written: 5, 5, 6, 5 gives 5, 6, 5.
    if (i > 0 && points[i - 1].sequence == points[i].sequence) continue;
    AppendPlacemark(doc, line, points[i], style);
  }
}

}  // namespace

std::string KmlDocument(const KmlPoint* points, int count, uint16_t first, uint16_t last, uint32_t colour, int style) {
  std::string doc;
  std::string line;
  // Without points the result is still a complete document, with an empty line.
  if (!points || count < 0) count = 0;
  doc.reserve(size_t(count) * 200 + 1024);
  line.reserve(size_t(count) * 24);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(colour));
  doc.append("<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n");
  doc.append(
      "<Document>\r\n<Style id=\"icon\">\r\n<IconStyle>\r\n<scale>0.5</scale>\r\n"
      "</IconStyle>\r\n</Style>\r\n\r\n<Style id=\"color\">\r\n<LineStyle>\r\n<color>FF");
  // Skips the top two of the eight hex digits, as the alpha is already fixed at FF: 0x00123456
  // gives FF123456.
  doc.append(hex + 2);
  doc.append(
      "</color>\r\n<colorMode>normal</colorMode>\r\n<width>3</width>\r\n</LineStyle>\r\n</Style>\r\n\r\n"
      "<Folder>\r\n<name> second placemark </name>\r\n");
  if (first < last) {
    Pass(&doc, &line, points, count, first, last, style);
  } else {
    // The range wraps past 65535, and the upper part goes first to keep the line in sequence:
    // 65000 to 100 takes 65000 to 65535, then 0 to 100.
    Pass(&doc, &line, points, count, first, 65535, style);
    Pass(&doc, &line, points, count, 0, last, style);
  }
  doc.append(
      "</Folder>\r\n\r\n<Folder>\r\n<name> line segment </name>\r\n<Placemark>\r\n<name> all lines </name>\r\n"
      "<styleUrl>#color</styleUrl>\r\n<LineString>\r\n<coordinates>");
  doc.append(line);
  doc.append("</coordinates></LineString></Placemark>\r\n</Folder>\r\n\r\n</Document>\r\n</kml>\r\n");
  return doc;
}

bool WriteKml(const KmlPoint* points, int count, uint16_t first, uint16_t last, const char16_t* path, uint32_t colour,
              int style) {
  if (!path) return false;
  ExportFile out{std::u16string(path)};
  if (!out.ok()) return false;
  out.Write(KmlDocument(points, count, first, last, colour, style));
  return out.Commit();
}

}  // namespace kn
