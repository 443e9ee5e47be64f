/*
 * Builds the texts shown by the GPS log dialogs and interprets what the user supplies, with no
 * window code of its own. A fix becomes either a row of cells or a tree of nodes, and the
 * statistics become a second tree; the dialogs only copy these into their controls. Numbers go
 * through one printf-style helper, so their form is decided here. The input side turns typed text
 * into a sending interval and a file path into the choice of log format.
 */
#include "legacy/console/gpslog/gps_texts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/decimal_text.h"

namespace konsol {
namespace {

std::u16string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Each byte is widened to one UTF-16 unit, which is right for ASCII only. Output is cut to 127
// characters, far more than a float with six decimals needs, and a formatting error gives an empty
// string.
std::u16string Format(const char* format, ...) {
  char buf[128];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n < 0) return {};
  const size_t len = std::min(size_t(n), sizeof buf - 1);
  return std::u16string(buf, buf + len);
}

// "%c %.6f": a hemisphere that is not a character is left out rather than cutting the text.
std::u16string Hemisphere(uint16_t hemisphere, float value) {
  // Without a hemisphere the text begins with the space that would have followed the letter.
  std::u16string out;
  if (hemisphere) out += char16_t(hemisphere);
  return out + Format(" %.6f", double(value));
}

GpsTreeNode Leaf(std::u16string text) { return {std::move(text), false, {}}; }
// The value is joined after formatting, so the buffer limit in Format applies to the label alone.
// Labels bring their own padding to line the values up, so their trailing spaces matter.
GpsTreeNode Labelled(const char* label, std::u16string value) { return Leaf(Format("%s    ", label) + value); }

}  // namespace

GpsRowTexts GpsFixRow(const GpsFixRecord& f, size_t index) {
  // The cells must stay in the order of kGpsListColumnTable, since the list matches them to
  // columns by position. The index counts from 0 and is shown from 1.
  return {Format("%u", unsigned(index + 1)),
          f.fixMode == 3 ? u"TRUE" : u"FALSE",
          Hemisphere(f.latHemisphere, f.latitude),
          Hemisphere(f.lonHemisphere, f.longitude),
          Format("%.3f", double(f.seaLevelAltitude)),
          Format("%.3f", double(f.speed)),
          Format("%.1f", double(f.direction)),
          Format("%d", f.satellitesUsed),
          Format("%.2f", double(f.hdop)),
          Format("%.2f", double(f.distance))};
}

GpsTreeNode GpsFixTree(const GpsFixRecord& f, size_t index) {
  // Nodes marked expanded are opened when the tree is put into the control; leaves stay closed.
  GpsTreeNode root{Format("GPS ITEM:    %u", unsigned(index + 1)), true, {}};
  auto& c = root.children;
  c.push_back(Labelled("FIX STATUS:    ", Format("%d", f.fixMode)));
  c.push_back(Labelled("LATIDUTE:       ", Hemisphere(f.latHemisphere, f.latitude)));
  c.push_back(Labelled("LONGTIDUTE:  ", Hemisphere(f.lonHemisphere, f.longitude)));
  c.push_back(Labelled("ALTITUDE ELL:", Format("%.3f", double(f.ellipsoidAltitude))));
  c.push_back(Labelled("ALTITUDE MSL:", Format("%.3f", double(f.seaLevelAltitude))));
  c.push_back(Labelled("SPEED:             ", Format("%.3f", double(f.speed))));
  c.push_back(Labelled("ANGLE:             ", Format("%.1f", double(f.direction))));
  c.push_back(Labelled("DISTANCE:          ", Format("%.2f", double(f.distance))));
  GpsTreeNode dop{u"DOP", true, {}};
  dop.children.push_back(Labelled("PDOP:", Format("%.2f", double(f.pdop))));
  dop.children.push_back(Labelled("HDOP:", Format("%.2f", double(f.hdop))));
  dop.children.push_back(Labelled("VDOP:", Format("%.2f", double(f.vdop))));
  c.push_back(std::move(dop));
  GpsTreeNode view{u"SV VIEW", true, {}};
  view.children.push_back(Labelled("SVN VIEW:", Format("%d", f.satellitesInView)));
  view.children.push_back(Labelled("SVN USED:", Format("%d", f.satellitesUsed)));
  // satellitesInView can go up to 255 while the record holds twelve satellites. With 14 in view
  // the number shown is 14, but 12 nodes follow.
  const size_t shown = std::min<size_t>(f.satellitesInView, 12);
  for (size_t i = 0; i < shown; ++i) {
    const GpsSatellite& s = f.satellites[i];
    GpsTreeNode sv{Format("%s %02u", "SV", unsigned(i + 1)), true, {}};
    sv.children.push_back(Labelled("SV PRN:      ", Format("%d", s.prn)));
    sv.children.push_back(Labelled("IN USED:    ", s.used ? u"TRUE" : u"FALSE"));
    sv.children.push_back(Labelled("SIGNAL:      ", Format("%d", s.signal)));
    sv.children.push_back(Labelled("ELEVATION:", Format("%d", s.elevation)));
    sv.children.push_back(Labelled("AZIMUTH:    ", Format("%d", s.azimuth)));
    view.children.push_back(std::move(sv));
  }
  c.push_back(std::move(view));
  return root;
}

GpsTreeNode GpsAnalysisTree(const GpsStatistics& st) {
  GpsTreeNode root{u"GPS ANALYZE RESULT", true, {}};
  root.children.push_back(Labelled("TOTAL:", Format("%d", st.total)));
  root.children.push_back(Labelled("FIXED:", Format("%d", st.fixed)));
  // Labelled gives a closed node, so the list of outages below it starts folded, unlike the root.
  GpsTreeNode fail = Labelled("UNFIX FAIL:", Format("%d", st.outages));
  // Keeps the loop inside outageLength whatever count the statistics carry. A count of zero leaves
  // the node without children.
  const int n = std::min(st.outages, kMaxGpsOutages);
  for (int i = 0; i < n; ++i) fail.children.push_back(Leaf(Format("FAIL[%02d] DURATION: %d s", i, st.outageLength[i])));
  root.children.push_back(std::move(fail));
  return root;
}

std::optional<int32_t> ParseGpsInterval(std::u16string_view text) {
  // The sign is reported apart from the magnitude, so it needs its own test: otherwise "-5" would
  // pass as 5.
  const kn::DecimalNumber n = kn::ParseDecimalSaturating(text);
  if (n.negative || n.magnitude < 1 || n.magnitude > 10) return std::nullopt;
  return int32_t(n.magnitude);
}

bool IsBinaryGpsLog(std::u16string_view path) {
  const size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string_view::npos) return false;
  // A dot inside a folder name is not an extension.
  const size_t slash = path.find_last_of(u"\\/");
  if (slash != std::u16string_view::npos && slash > dot) return false;
  // The comparison is case-sensitive, so "track.GSD" is treated as NMEA text. A name ending in a
  // dot has an empty extension and is text as well.
  return path.substr(dot + 1) == u"gsd";
}

}  // namespace konsol
