/*
 * Turns the field test's state, the parser's record and the NMEA log into plain values that a
 * window can draw or a KML writer can take. BuildFieldTestScreen reads the record and returns
 * lists of coloured rectangles and texts, also updating the record and the clock it is given. The
 * log functions work at the current position of the caller's open file, so records come back in
 * the order they were appended. For a track, one parser record is carried through the whole log,
 * and each record that leaves it fixed adds a numbered point.
 */
#include "console/fieldtest/fieldtest_rules.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "console/lang/ids_fieldtest.h"

namespace kn {
namespace {
// Each char becomes one UTF-16 unit, which is right for ASCII only; the callers here pass
// formatted numbers and fixed ASCII text.
std::u16string U16(const char* s) { return std::u16string(s, s + std::strlen(s)); }

std::u16string Format(const char* format, double v) {
  // A parser value can be any double, and a huge one needs over 300 digits with %.6f; snprintf
  // cuts it to 63 characters.
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return U16(buf);
}
std::u16string Int(int32_t v) { return U16(std::to_string(v).c_str()); }
}  // namespace

FieldTestMenu FieldTestMenuStates(int state, bool connected, bool hasLogPath) {
  const bool idle = state == GftIdle;
  // Relies on the enum order: the running states and the paused ones fill 1 to 4 without a gap.
  const bool running = state >= GftLive && state <= GftReplayPaused;
  // Offline there is no live test to pause or stop.
  const bool stoppable = running && (connected || state == GftReplay || state == GftReplayPaused);
  FieldTestMenu m;
  // The order matters: CGpsFieldTest::UpdateMenu takes entry 4 as the Pause command.
  m.commands = {
      {ID_GFT_OPEN, idle},
      {ID_GFT_KML, idle && hasLogPath},
      {ID_GFT_LIVE, connected && idle},
      {ID_GFT_LIVE_ALT, connected && idle},
      {ID_GFT_PAUSE, stoppable},
      {ID_GFT_STOP, stoppable},
      {ID_GFT_REPLAY, idle && hasLogPath},
  };
  // Independent of the connection: a live run paused before the link went still reads "Resume",
  // though the command is disabled.
  m.resume = state == GftLivePaused || state == GftReplayPaused;
  return m;
}

int PauseToggled(int state) {
  switch (state) {
    case GftLive:
      return GftLivePaused;
    case GftLivePaused:
      return GftLive;
    case GftReplay:
      return GftReplayPaused;
    case GftReplayPaused:
      return GftReplay;
    default:
      return state;
  }
}

std::u16string FieldTestTitle(const std::u16string& logPath) {
  return logPath.empty() ? u"GPS Field Test" : u"GPS Field Test - " + logPath;
}

std::u16string LiveLogPath(const std::u16string& folder, int year, int month, int day, int hour, int minute,
                           int second) {
  char name[64];
  // The folder must end in a backslash, as none is added. 5 March 2024, 07:08:09 gives
  // NMEA_20240305_070809.txt.
  std::snprintf(name, sizeof name, "Gft\\NMEA_%04d%02d%02d_%02d%02d%02d.txt", year, month, day, hour, minute, second);
  return folder + U16(name);
}

// The contents of bytes count only after true: a short record leaves the vector resized and partly
// filled, a bad length leaves it as it was. A record of length 0 is valid and gives an empty
// vector.
bool ReadNmeaRecord(std::FILE* file, std::vector<uint8_t>* bytes) {
  uint8_t head[4];
  if (!file || std::fread(head, 1, 4, file) != 4) return false;
  const uint32_t n = Get32(head);
  if (n > kMaxNmeaRecord) return false;
  bytes->resize(n);
  return n == 0 || std::fread(bytes->data(), 1, n, file) == n;
}

// If the write fails half way, a partial record stays at the end of the file, where ReadNmeaRecord
// stops. With n 0, bytes is not touched and may be null.
bool AppendNmeaRecord(std::FILE* file, const uint8_t* bytes, uint32_t n) {
  uint8_t head[4];
  Put32(head, n);
  return std::fwrite(head, 1, 4, file) == 4 && (n == 0 || std::fwrite(bytes, 1, n, file) == n);
}

FieldTestScreen BuildFieldTestScreen(NmeaFix& fix, FixClock& clock, uint32_t now) {
  FieldTestScreen s;
  auto label = [&](ScreenRect r, const char16_t* t) { s.texts.push_back({r, t, kLabelColour, AlignRight}); };
  auto value = [&](ScreenRect r, std::u16string t) { s.texts.push_back({r, std::move(t), kValueColour, AlignLeft}); };
  const char16_t* satLabels[4] = {u"PRN:", u"SNR:", u"Elevation:", u"Azimuth:"};
  for (int i = 0; i < 4; ++i) label({0, 260 + 36 * i, 140, 36}, satLabels[i]);
  const char16_t* leftLabels[4] = {u"Fixed Status:", u"Fixed Time:", u"SV in View:", u"SV in Used:"};
  for (int i = 0; i < 4; ++i) label({20, 454 + 36 * i, 196, 36}, leftLabels[i]);
  const char16_t* midLabels[5] = {u"Latitude:", u"Longitude:", u"Altitude:", u"Speed:", u"Direction:"};
  for (int i = 0; i < 5; ++i) label({426, 454 + 36 * i, 140, 36}, midLabels[i]);
  const char16_t* dopLabels[3] = {u"PDOP:", u"HDOP:", u"VDOP:"};
  for (int i = 0; i < 3; ++i) label({804, 454 + 36 * i, 84, 36}, dopLabels[i]);

  // Date and time.
  if (fix.I32(FixYear) > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", fix.I32(FixYear), fix.I32(FixMonth),
                  fix.I32(FixDay), fix.I32(FixHour), fix.I32(FixMinute), fix.I32(FixSecond));
    value({20, 20, 500, 36}, U16(buf));
  } else {
    value({20, 20, 500, 36}, u"----- -:-:-");
  }
  const bool fixed = fix.bytes[FixFlag] != 0;
  if (fixed) s.fills.push_back({{226, 454, 140, 36}, kFixedColour});

  // Time to fix.
  uint32_t shown = clock.timeToFix;
  // Zero means not settled yet, so the time counts up with each redraw until one finds the fix
  // flag set and stores it. The unsigned difference stays right when the tick count wraps: from
  // 0xFFFFFF00 to 0x100 is 512 ms.
  if (shown == 0) {
    shown = now - clock.startTick;
    if (fixed) clock.timeToFix = shown;
  }
  {
    char buf[48];
    // Tenths are cut, not rounded: 12380 ms shows as "12.3 sec".
    std::snprintf(buf, sizeof buf, "%u.%01u sec", shown / 1000, (shown % 1000) / 100);
    value({226, 490, 140, 36}, U16(buf));
  }
  const int32_t inView = fix.I32(FixInView);
  value({226, 526, 140, 36}, Int(inView));

  // The count comes from the parser, so it is clamped before it indexes the satellite entries; 16
  // columns stay within the record's 32.
  const int columns = std::clamp<int32_t>(inView, 0, kScreenColumns);
  for (int k = 0; k < columns; ++k) {
    int32_t snr = fix.I32(NmeaFix::Sat(k, SatSnr));
    // The cap is written back because the text rows below read the SNR from the record again; bar
    // and number then agree.
    if (snr > 50) {
      snr = 50;
      fix.SetI32(NmeaFix::Sat(k, SatSnr), snr);
    }
    const bool used = fix.bytes[NmeaFix::Sat(k, SatUsed)] != 0;
    // One SNR unit is 4 pixels and every bar stands on y = 256. SNR 30 gives top 136 and height
    // 120; SNR 50 gives top 56 and height 200, the tallest.
    if (snr > 0)
      s.fills.push_back({{150 + 60 * k, 4 * (64 - snr), 40, 4 * snr}, used ? kUsedBarColour : kUnusedBarColour});
    const size_t fields[4] = {SatPrn, SatSnr, SatElevation, SatAzimuth};
    for (int row = 0; row < 4; ++row) {
      const int32_t v = fix.I32(NmeaFix::Sat(k, fields[row]));
      s.texts.push_back({{140 + 60 * k, 260 + 36 * row, 60, 36}, v < 0 ? u"---" : Int(v), kValueColour, AlignCentre});
    }
  }

  const std::u16string none = u"---";
  // With satellites in view the values show even without a fix, and each has its own mark for "no
  // value": 0.0 for latitude and longitude, kNoAltitude for altitude, a negative number for the
  // others.
  if (inView > 0) {
    value({226, 454, 140, 36}, fixed ? u"Fixed" : u"Not Fixed");
    value({226, 562, 140, 36}, Int(fix.I32(FixInUse)));
    const double lat = fix.F64(FixLatitude), lon = fix.F64(FixLongitude), alt = fix.F64(FixAltitude);
    value({576, 454, 168, 36}, lat != 0.0 ? Format("%.6f", lat) : none);
    value({576, 490, 168, 36}, lon != 0.0 ? Format("%.6f", lon) : none);
    value({576, 526, 168, 36}, alt != kNoAltitude ? Format("%.1fm", alt) : none);
    const double speed = fix.F64(FixSpeed), dir = fix.F64(FixDirection);
    value({576, 562, 168, 36}, speed >= 0 ? Format("%.1fkm/h", speed) : none);
    value({576, 598, 168, 36}, dir >= 0 ? Format("%.1f", dir) : none);
    // The record stores VDOP before HDOP, while the screen lists HDOP first.
    const double pdop = fix.F64(FixPdop), hdop = fix.F64(FixHdop), vdop = fix.F64(FixVdop);
    value({898, 454, 112, 36}, pdop >= 0 ? Format("%.1f", pdop) : none);
    value({898, 490, 112, 36}, hdop >= 0 ? Format("%.1f", hdop) : none);
    value({898, 526, 112, 36}, vdop >= 0 ? Format("%.1f", vdop) : none);
  } else {
    value({226, 454, 140, 36}, u"Not Fixed");
    value({226, 562, 140, 36}, none);
    for (int i = 0; i < 5; ++i) value({576, 454 + 36 * i, 168, 36}, none);
    for (int i = 0; i < 3; ++i) value({898, 454 + 36 * i, 112, 36}, none);
  }
  return s;
}

KmlPoint KmlPointOfFix(const NmeaFix& fix, uint16_t sequence) {
  KmlPoint p{};
  p.sequence = sequence;
  // Without the clamp a negative year would wrap in the cast, -1 becoming 65535.
  p.year = uint16_t(std::clamp<int32_t>(fix.I32(FixYear), 0, 65535));
  p.month = uint8_t(fix.I32(FixMonth));
  p.day = uint8_t(fix.I32(FixDay));
  p.hour = uint8_t(fix.I32(FixHour));
  p.minute = uint8_t(fix.I32(FixMinute));
  p.second = uint8_t(fix.I32(FixSecond));
  // Degrees to micro-degrees, truncated; the clamp keeps a wild value defined.
  auto micro = [](double d) { return int32_t(std::clamp(d * 1000000.0, -2147483648.0, 2147483647.0)); };
  // 12.3456789 degrees becomes 12345678, and the negative value -12345678, as the cast cuts toward
  // zero.
  p.latitude = micro(fix.F64(FixLatitude));
  p.longitude = micro(fix.F64(FixLongitude));
  p.distance = 0;
  return p;
}

// The parser sees the same record each time, so fields it leaves alone keep their values from
// earlier records. parse must not be empty, since calling an empty std::function throws; the file
// stays open for the caller to close.
std::vector<KmlPoint> KmlPointsOfLog(std::FILE* file, const NmeaParseFn& parse) {
  std::vector<KmlPoint> points;
  NmeaFix fix;
  std::memset(&fix, 0, sizeof fix);
  std::vector<uint8_t> record;
  while (ReadNmeaRecord(file, &record)) {
    parse(record.data(), int(record.size()), &fix);
    // The number is the point's index cut to 16 bits, so point 65536 is numbered 0 again.
    if (fix.bytes[FixFlag]) points.push_back(KmlPointOfFix(fix, uint16_t(points.size())));
  }
  return points;
}

void KmlRangeOf(const std::vector<KmlPoint>& points, uint16_t* first, uint16_t* last) {
  *first = points.empty() ? 0 : points.front().sequence;
  *last = points.empty() ? 0 : points.back().sequence;
  // At exactly 65536 points the last number is 65535 and nothing has wrapped. One more and the
  // last number is 0, which would give the range 0 to 0.
  if (points.size() > 65536) {
    *first = 0;
    *last = 65535;
  }
}

std::u16string KmlPathOfLog(const std::u16string& logPath) {
  // The dot is kept and a three-letter extension assumed: "a.txt" keeps "a." and becomes "a.kml".
  // A path of three characters or fewer becomes just "kml".
  const size_t keep = logPath.size() > 3 ? logPath.size() - 3 : 0;
  return logPath.substr(0, keep) + u"kml";
}

std::u16string WithKmlExtension(const std::u16string& path) {
  // "TRACK.KML" does not match and becomes "TRACK.KML.kml".
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, u".kml") == 0) return path;
  return path + u".kml";
}

}  // namespace kn
