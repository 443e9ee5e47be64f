/*
 * Turns a GPS log, either NMEA text or fixed-size binary records, into an array of GpsFixRecord,
 * and derives outage statistics and a KML document from that array. LoadGpsLog sizes the array
 * from a first count, lets the matching parser fill it and trims what was not filled. In NMEA text
 * a GGA sentence opens a new record, and the GSA, GSV, RMC and VTG sentences after it complete
 * that latest record, so sentence order decides where a value lands. Both parsers leave
 * coordinates with the sign split off into the hemisphere, which the KML builder joins again.
 */
#include "legacy/console/gpslog/gps_log.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/bytes.h"
#include "legacy/qlp_protocol/file_io.h"

namespace konsol {
namespace {

// Fields are read the way the C library reads them, but never by the process's locale.
double Number(const char* s) {
  // Reading stops at the first character that is not part of the number, so an empty field gives 0
  // and an exponent is not read. "-12.5" builds 12, adds 5 * 0.1 and then negates.
  bool negative = false;
  if (*s == '-' || *s == '+') negative = *s++ == '-';
  double v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = v * 10 + (*s - '0');
  if (*s == '.') {
    double scale = 0.1;
    for (++s; *s >= '0' && *s <= '9'; ++s, scale /= 10) v += (*s - '0') * scale;
  }
  return negative ? -v : v;
}

// Out of float range becomes infinity rather than an undefined conversion.
float ToFloat(double v) {
  if (v > 3.4e38) return HUGE_VALF;
  if (v < -3.4e38) return -HUGE_VALF;
  return float(v);
}

// Cuts the fraction, so "45.9" gives 45. A value outside the 32-bit range gives 0, because
// converting it to a 32-bit long would be undefined.
long Whole(const char* s) {
  const double v = Number(s);
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return long(v);
}

// Keeps the low eight bits only: "300" becomes 44.
uint8_t Byte(const char* s) { return uint8_t(Whole(s)); }

// ddmm.mmmm as degrees.
float Degrees(const char* s) {
  // For "4807.038" the floor of 48.07 gives 48 whole degrees, the remaining 7.038 minutes are
  // divided by 60, and the result is about 48.1173.
  const double v = Number(s);
  const double degrees = std::floor(v / 100);
  return ToFloat(degrees + (v - degrees * 100) / 60);
}

// The subtraction is unsigned, so `at` must not exceed the text size. The position just after a
// found "$" meets that even at the end of the text.
bool StartsWith(std::string_view text, size_t at, std::string_view what) {
  return text.size() - at >= what.size() && text.compare(at, what.size(), what) == 0;
}

// Carries the state that has to survive from one sentence to the next while a log is read. The
// record array belongs to the caller.
struct NmeaParser {
  GpsFixRecord* fixes;
  size_t capacity;
  size_t count = 0;
  // Written by Gsa and read by Gsv to set the used flags. Gga does not clear it, so the list
  // stands until the next accepted GSA.
  int usedPrns[12];
  size_t usedCount = 0;

  // Null until the first GGA is accepted, which is how sentences ahead of it come to be dropped.
  GpsFixRecord* Current() { return count ? &fixes[count - 1] : nullptr; }

  void Gga(const NmeaFields& f) {
    if (f.count != 14 || count == capacity) return;
    GpsFixRecord& r = fixes[count++];
    // The time is hhmmss read as one number: 123519 gives 12, then 1235 % 100 = 35, then 19.
    // Fractions of a second are cut by Whole.
    const long t = Whole(f.field[0]);
    r.hour = uint8_t(t / 10000);
    r.minute = uint8_t(t / 100 % 100);
    r.second = uint8_t(t % 100);
    r.latitude = Degrees(f.field[1]);
    // An empty field stores 0 here, its terminator, and not a letter.
    r.latHemisphere = uint8_t(f.field[2][0]);
    r.longitude = Degrees(f.field[3]);
    r.lonHemisphere = uint8_t(f.field[4][0]);
    r.satellitesUsed = Byte(f.field[6]);
    r.hdop = ToFloat(Number(f.field[7]));
    r.seaLevelAltitude = ToFloat(Number(f.field[8]));
    r.ellipsoidAltitude = ToFloat(Number(f.field[10]));
  }

  void Gsa(const NmeaFields& f) {
    GpsFixRecord* r = Current();
    // The seventeen fields are the selection mode, the fix mode, twelve PRN slots and then PDOP,
    // HDOP and VDOP. HDOP is not taken from here, so the value from the GGA stays.
    if (f.count != 17 || !r) return;
    r->fixMode = Byte(f.field[1]);
    // The PRN fields are 3 to 14, however many satellites the GGA claimed.
    const size_t n = r->satellitesUsed < 12 ? r->satellitesUsed : 12;
    // Each accepted GSA replaces the whole list. Empty slots are skipped, so the list can end up
    // shorter than n.
    usedCount = 0;
    for (size_t i = 0; i < n; ++i)
      if (f.field[2 + i][0]) usedPrns[usedCount++] = int(Whole(f.field[2 + i]));
    r->pdop = ToFloat(Number(f.field[14]));
    r->vdop = ToFloat(Number(f.field[16]));
  }

  void Gsv(const NmeaFields& f) {
    GpsFixRecord* r = Current();
    if (!r || f.count < 3) return;
    const long total = Whole(f.field[0]), message = Whole(f.field[1]), inView = Whole(f.field[2]);
    // Rejects a message number outside its own series before it is used to compute slots, and a
    // count that would not fit the one-byte satellitesInView.
    if (message < 1 || message > total || inView < 0 || inView > 255) return;
    // Every message but the last carries four satellites and the last carries the rest. With 11 in
    // view over 3 messages, the third has 11 - 4 * 2 = 3 satellites and so must have 4 * 3 + 3 =
    // 15 fields.
    const long n = message == total ? inView - 4 * (message - 1) : 4;
    if (n < 0 || n > 4 || f.count != size_t(4 * n + 3)) return;
    r->satellitesInView = uint8_t(inView);
    for (long j = 0; j < n; ++j) {
      const long slot = 4 * (message - 1) + j;
      // Message 2 fills slots 4 to 7, and so on. The record has room for twelve satellites; later
      // ones are dropped although satellitesInView keeps the full number, so readers must cap it.
      if (slot >= 12) break;
      GpsSatellite& s = r->satellites[slot];
      // The full number is kept for the comparison with usedPrns, while the record stores its low
      // byte.
      const int prn = int(Whole(f.field[3 + 4 * j]));
      s.prn = uint8_t(prn);
      s.elevation = Byte(f.field[4 + 4 * j]);
      s.azimuth = uint16_t(Whole(f.field[5 + 4 * j]));
      s.signal = Byte(f.field[6 + 4 * j]);
      s.used = 0;
      for (size_t k = 0; k < usedCount; ++k)
        if (usedPrns[k] == prn) s.used = 1;
    }
  }

  void Rmc(const NmeaFields& f) {
    GpsFixRecord* r = Current();
    if (f.count != 12 || !r) return;
    // Knots to metres per second by way of km/h: 22.4 knots is 41.48 km/h, or 11.52 m/s. RMC and
    // VTG write the same two members, so the later sentence wins.
    r->speed = ToFloat(Number(f.field[6]) * 1.852 / 3.6);
    r->direction = ToFloat(Number(f.field[7]));
  }

  void Vtg(const NmeaFields& f) {
    GpsFixRecord* r = Current();
    if (f.count != 9 || !r) return;
    r->direction = ToFloat(Number(f.field[0]));
    // This field is already in km/h, so 72 becomes 20 m/s.
    r->speed = ToFloat(Number(f.field[6]) / 3.6);
  }
};

}  // namespace

bool SplitNmeaField(std::string_view text, size_t start, NmeaFields* out) {
  out->count = 0;
  size_t len = 0;
  char* slot = out->field[0];
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') return false;
    if (c == '*' || c == ',') {
      // A field is closed by the separator after it, so the one before "*" is counted too and two
      // adjacent commas give an empty string. On a false return the fields hold only a partial
      // split.
      slot[len] = 0;
      ++out->count;
      if (c == '*') return true;
      // Tested after the "*" case, so a sentence with exactly kNmeaMaxFields fields is still
      // accepted and only a further one fails.
      if (out->count == kNmeaMaxFields) return false;
      slot = out->field[out->count];
      len = 0;
      continue;
    }
    // Excess characters are dropped and the scan goes on, which keeps a byte for the terminator
    // and leaves later fields at their right index.
    if (len < kNmeaFieldSize - 1) slot[len++] = c;
  }
  return false;
}

// An upper limit for ParseNmeaLog, which accepts a GGA only behind this same prefix but also
// rejects malformed ones.
size_t CountNmeaRecords(std::string_view text) {
  size_t n = 0;
  for (size_t at = text.find("$GPGGA,"); at != std::string_view::npos; at = text.find("$GPGGA,", at + 1)) ++n;
  return n;
}

size_t ParseNmeaLog(std::string_view text, GpsFixRecord* fixes, size_t capacity) {
  NmeaParser p{fixes, capacity, 0, {}, 0};
  NmeaFields f;
  // The search resumes one character after the last "$" and not at the end of its sentence, so a
  // truncated sentence cannot hide the one that follows it.
  for (size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
    // The name is the five characters before the first comma.
    if (!StartsWith(text, at + 1, "GP") || text.size() - at < 7 || text[at + 6] != ',') continue;
    const std::string_view name = text.substr(at + 1, 5);
    void (NmeaParser::*handler)(const NmeaFields&) = nullptr;
    if (name == "GPGGA")
      handler = &NmeaParser::Gga;
    else if (name == "GPGSA")
      handler = &NmeaParser::Gsa;
    else if (name == "GPGSV")
      handler = &NmeaParser::Gsv;
    else if (name == "GPRMC")
      handler = &NmeaParser::Rmc;
    else if (name == "GPVTG")
      handler = &NmeaParser::Vtg;
    // The fields begin seven characters on, after "$", the five-letter name and the comma.
    if (!handler || !SplitNmeaField(text, at + 7, &f)) continue;
    (p.*handler)(f);
  }
  return p.count;
}

size_t ParseBinaryGpsLog(const uint8_t* data, size_t size, GpsFixRecord* fixes, size_t capacity) {
  size_t n = size / kGpsBinaryRecordSize;
  if (n > capacity) n = capacity;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = data + i * kGpsBinaryRecordSize;
    GpsFixRecord& r = fixes[i];
    // Clears what the binary form does not carry, such as the satellite table, PDOP, VDOP and the
    // ellipsoid altitude.
    r = GpsFixRecord{};
    // Seconds take the low six bits, minutes the next six and hours the five above. 12:35:19 is 12
    // * 4096 + 35 * 64 + 19 = 51411.
    const uint32_t t = kn::Get32(p);
    r.hour = uint8_t((t >> 12) & 0x1F);
    r.minute = uint8_t((t >> 6) & 0x3F);
    r.second = uint8_t(t & 0x3F);
    const float lat = kn::Load<float>(p, 4), lon = kn::Load<float>(p, 8);
    // The record keeps magnitudes, so -12.5 is stored as 12.5 with 'S'. Zero counts as north and
    // east.
    r.latitude = std::fabs(lat);
    r.latHemisphere = lat < 0 ? 'S' : 'N';
    r.longitude = std::fabs(lon);
    r.lonHemisphere = lon < 0 ? 'W' : 'E';
    r.seaLevelAltitude = kn::Load<float>(p, 12);
    r.direction = kn::Load<float>(p, 16);
    r.speed = kn::Load<float>(p, 20);
    r.hdop = kn::Load<float>(p, 24);
    r.satellitesUsed = p[28];
    // Mapped onto the NMEA fix modes so that one test, fixMode == 3, serves both kinds of log.
    r.fixMode = p[29] == 1 ? 3 : 1;
    r.distance = kn::Load<float>(p, 32);
  }
  return n;
}

bool ComputeGpsStatistics(const GpsFixRecord* fixes, size_t count, GpsStatistics* out) {
  *out = GpsStatistics{};
  // The result has been zeroed by now, so a caller that gets false still has defined values.
  if (!count) return false;
  out->total = int32_t(count);
  bool seenGood = false;
  int32_t sinceGood = 0;
  for (size_t i = 0; i < count; ++i) {
    // Four satellites are required on top of the 3D mode.
    const bool good = fixes[i].fixMode == 3 && fixes[i].satellitesUsed > 3;
    if (!good) {
      if (seenGood) ++sinceGood;
      continue;
    }
    ++out->fixed;
    // An outage is recorded only when a good fix ends it. Bad fixes before the first good one or
    // after the last are not outages: good, bad, bad, good, bad gives total 5, fixed 2 and one
    // outage of length 2. Lengths count fixes, and outages beyond the table are not recorded.
    if (seenGood && sinceGood > 0 && out->outages < kMaxGpsOutages) out->outageLength[out->outages++] = sinceGood;
    seenGood = true;
    sinceGood = 0;
  }
  return true;
}

size_t LoadGpsLog(const std::u16string& path, bool binary, GpsLogState* state) {
  state->Reset();
  std::vector<uint8_t> data;
  if (!kn::ReadWholeFile(path, &data) || data.empty()) return 0;
  // The view points into `data`, which must therefore stay unchanged until parsing is over.
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const size_t count = binary ? data.size() / kGpsBinaryRecordSize : CountNmeaRecords(text);
  if (!count) return 0;
  try {
    // The count grows with the file, so running out of memory is handled as a log that holds
    // nothing.
    state->fixes.assign(count, GpsFixRecord{});
  } catch (const std::bad_alloc&) {
    state->fixes.clear();
    return 0;
  }
  const size_t parsed = binary ? ParseBinaryGpsLog(data.data(), data.size(), state->fixes.data(), count)
                               : ParseNmeaLog(text, state->fixes.data(), count);
  // Rejected GGA sentences leave zeroed records at the end, and these are cut off here.
  state->fixes.resize(parsed);
  return parsed;
}

bool GpsKmlPath(const std::u16string& chosen, std::u16string* out) {
  // Exactly four characters are replaced, whatever they are: "track.gsd" becomes "track.kml". On
  // failure *out keeps its old value.
  if (chosen.size() < 4) return false;
  std::u16string path = chosen.substr(0, chosen.size() - 4) + u".kml";
  if (path.size() >= kn::kHostPathMax) return false;
  *out = std::move(path);
  return true;
}

namespace {

// printf's fixed notation with a "." whatever the locale ("%f" never groups digits).
void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n <= 0) return;
  // vsnprintf returns the length the full text needs, which can exceed the buffer, so it is held
  // to what was written.
  const size_t len = size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1;
  // This changes every comma, including one in the format itself. A comma meant to stay must be
  // added to the string directly.
  for (size_t i = 0; i < len; ++i)
    if (buf[i] == ',') buf[i] = '.';
  out->append(buf, len);
}

// Accepts any 3D fix with a usable position, without the satellite count that ComputeGpsStatistics
// also asks for.
bool Mappable(const GpsFixRecord& r) {
  return r.fixMode == 3 && std::isfinite(r.latitude) && std::isfinite(r.longitude) && std::fabs(r.latitude) <= 90 &&
         std::fabs(r.longitude) <= 180;
}

double Signed(float magnitude, uint16_t hemisphere, char negative) {
  // Anything but the given letter, a missing hemisphere included, leaves the value positive.
  return hemisphere == uint16_t(negative) ? -double(magnitude) : double(magnitude);
}

}  // namespace

std::string BuildGpsKml(const GpsFixRecord* fixes, size_t count) {
  std::string out =
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n<Document>\r\n<Style id=\"icon\">\r\n<IconStyle>\r\n"
      "<scale>0.5</scale>\r\n</IconStyle>\r\n</Style>\r\n\r\n<Style id=\"color\">\r\n<LineStyle>\r\n"
      "<color>ffff0088</color>\r\n<colorMode>normal</colorMode>\r\n<width>3</width>\r\n</LineStyle>\r\n"
      "</Style>\r\n\r\n<Folder>\r\n";
  // Collects the track while the loop writes the placemarks, because the track belongs in a second
  // folder after all of them.
  std::string line;
  for (size_t i = 0; i < count; ++i) {
    const GpsFixRecord& r = fixes[i];
    if (!Mappable(r)) continue;
    const double lat = Signed(r.latitude, r.latHemisphere, 'S'), lon = Signed(r.longitude, r.lonHemisphere, 'W');
    // Coordinates are written on their own: "%f" of a comma-decimal locale must not split them.
    Append(&out, "<Placemark>\r\n<name> %02d:%02d:%02d </name>\r\n", r.hour, r.minute, r.second);
    Append(&out, "<description>svnInUsed: %d\r\n", r.satellitesUsed);
    Append(&out, "altitude: %.3f\r\n", double(r.seaLevelAltitude));
    Append(&out, "speed: %.3fm/s\r\n", double(r.speed));
    Append(&out, "hdop: %.2f\r\n", double(r.hdop));
    Append(&out, "angle: %.1f</description>\r\n<styleUrl>#icon</styleUrl>\r\n<Point>\r\n", double(r.direction));
    out += "<coordinates>";
    // KML puts longitude before latitude.
    Append(&out, "%.6f", lon);
    out += ',';
    Append(&out, "%.6f", lat);
    out += "</coordinates>\r\n</Point>\r\n</Placemark>\r\n";
    Append(&line, "%.6f", lon);
    line += ',';
    Append(&line, "%.6f", lat);
    line += "\r\n";
  }
  out += "</Folder>\r\n\r\n<Folder>\r\n<Placemark>\r\n<styleUrl>#color</styleUrl>\r\n<LineString>\r\n<coordinates>";
  out += line;
  out += "</coordinates></LineString></Placemark>\r\n</Folder>\r\n\r\n</Document>\r\n</kml>\r\n";
  return out;
}

bool WriteGpsKml(const std::u16string& path, const GpsFixRecord* fixes, size_t count) {
  const std::string kml = BuildGpsKml(fixes, count);
  return kn::WriteFileAside(path, reinterpret_cast<const uint8_t*>(kml.data()), kml.size());
}

}  // namespace konsol
