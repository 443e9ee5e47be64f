/*
 * Turns a stream of NMEA bytes into values at fixed offsets of a caller-owned fix record.
 * ParseIntoRecord picks the parser kept for that record, Feed cuts the stream into sentences, and
 * Sentence checks each one and hands its comma-separated fields to the handler for its type. Two
 * things outlast a call: the unfinished sentence, and the satellite numbers of the latest GSA,
 * which MarkUsed matches against the GSV entries already in the record.
 */
#include "standins/nmea/nmea_parser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <utility>

#include "console/fieldtest/nmea_fix.h"

namespace kn {
namespace {

// Counts the address field too; a 25th field makes Sentence refuse the whole sentence.
constexpr int kMaxFields = 24;

// The record is plain bytes, so values go through memcpy and offsets need no alignment.
void SetI32(uint8_t* fix, size_t at, int32_t v) { std::memcpy(fix + at, &v, 4); }
void SetF64(uint8_t* fix, size_t at, double v) { std::memcpy(fix + at, &v, 8); }
int32_t GetI32(const uint8_t* fix, size_t at) {
  int32_t v;
  std::memcpy(&v, fix + at, 4);
  return v;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A decimal number with an optional sign and fraction, nothing else; false when empty or bad.
bool Number(const std::string& s, double* out) {
  // An empty field is how NMEA leaves a value out, so callers see it as unknown, not zero.
  if (s.empty() || s.size() > 24) return false;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  bool digit = false, dot = false;
  for (size_t k = i; k < s.size(); ++k) {
    if (s[k] >= '0' && s[k] <= '9')
      digit = true;
    else if (s[k] == '.' && !dot)
      dot = true;
    else
      return false;
  }
  // A lone sign or a lone dot passes the loop but is no number.
  if (!digit) return false;
  *out = std::strtod(s.c_str(), nullptr);
  return std::isfinite(*out);
}

// Drops any fraction, so "2.9" gives 2; the range check keeps the cast within int32_t. On failure
// *out keeps its value.
bool Integer(const std::string& s, int32_t* out) {
  double d;
  if (!Number(s, &d) || d < -1e9 || d > 1e9) return false;
  *out = int32_t(d);
  return true;
}

// ddmm.mmmm (or dddmm.mmmm) and a hemisphere letter into signed degrees.
bool Coordinate(const std::string& value, const std::string& side, char negative, char positive, double limit,
                double* out) {
  double v;
  if (!Number(value, &v) || v < 0 || side.size() != 1 || (side[0] != negative && side[0] != positive)) return false;
  // 4807.038 splits into 48 degrees and 7.038 minutes, giving 48 + 7.038 / 60 = 48.1173.
  const double degrees = std::floor(v / 100.0);
  const double minutes = v - degrees * 100.0;
  if (minutes >= 60.0) return false;
  double d = degrees + minutes / 60.0;
  if (d > limit) return false;
  *out = side[0] == negative ? -d : d;
  return true;
}

// hhmmss(.sss)
bool Time(const std::string& s, int32_t* h, int32_t* m, int32_t* sec) {
  if (s.size() < 6) return false;
  for (int i = 0; i < 6; ++i)
    if (s[size_t(i)] < '0' || s[size_t(i)] > '9') return false;
  *h = (s[0] - '0') * 10 + (s[1] - '0');
  *m = (s[2] - '0') * 10 + (s[3] - '0');
  *sec = (s[4] - '0') * 10 + (s[5] - '0');
  // Second 60 passes, as a leap second. The outputs are already written here, so use them only on
  // true.
  return *h < 24 && *m < 60 && *sec < 61;
}

}  // namespace

// Returns how many sentences were taken into fix. A sentence may be split across calls at any
// byte, because carry_ and inSentence_ keep its beginning.
int NmeaParser::Feed(const uint8_t* bytes, size_t n, uint8_t* fix) {
  int taken = 0;
  if (!fix || (!bytes && n)) return 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = char(bytes[i]);
    if (c == '$') {  // a new sentence, whatever came before
      carry_.assign(1, c);
      inSentence_ = true;
      continue;
    }
    if (!inSentence_) continue;
    // Either character ends a sentence; in a CR LF pair the LF then arrives outside one and is
    // skipped.
    if (c == '\r' || c == '\n') {
      if (Sentence(carry_, fix)) ++taken;
      carry_.clear();
      inSentence_ = false;
      continue;
    }
    // An overlong sentence is dropped, and the rest of it is ignored until the next '$'.
    if (carry_.size() >= kMaxSentence) {
      carry_.clear();
      inSentence_ = false;
      continue;
    }
    carry_ += c;
  }
  return taken;
}

// Checks framing, checksum and address before any handler runs, so a damaged sentence leaves the
// record untouched.
bool NmeaParser::Sentence(const std::string& s, uint8_t* fix) {
  // "$" talker(2) type(3) "," ... "*" hh
  const size_t star = s.rfind('*');
  // Exactly two characters must follow the star, and five or more must stand between '$' and it.
  if (star == std::string::npos || star + 3 != s.size() || star < 6) return false;
  const int hi = Hex(s[star + 1]), lo = Hex(s[star + 2]);
  if (hi < 0 || lo < 0) return false;
  uint8_t sum = 0;
  // The checksum is the XOR of the bytes between '$' and '*', both excluded.
  for (size_t i = 1; i < star; ++i) sum ^= uint8_t(s[i]);
  if (sum != uint8_t(hi * 16 + lo)) return false;
  std::string fields[kMaxFields];
  int count = 0;
  size_t start = 1;
  for (size_t i = 1; i <= star; ++i) {
    // The star closes the last field. Empty fields are kept, so the handlers can rely on fixed
    // positions.
    if (i == star || s[i] == ',') {
      if (count == kMaxFields) return false;
      fields[count++] = s.substr(start, i - start);
      start = i + 1;
    }
  }
  if (fields[0].size() != 5) return false;
  // The first two characters, the talker, are ignored: GPGGA and GNGGA are handled alike.
  const std::string type = fields[0].substr(2);
  if (type == "GGA") return Gga(fields, count, fix);
  if (type == "GSA") return Gsa(fields, count, fix);
  if (type == "GSV") return Gsv(fields, count, fix);
  if (type == "RMC") return Rmc(fields, count, fix);
  if (type == "VTG") return Vtg(fields, count, fix);
  return false;
}

// $--GGA,time,lat,N,lon,E,quality,used,hdop,altitude,M,...
bool NmeaParser::Gga(const std::string* f, int n, uint8_t* fix) {
  if (n < 10) return false;
  int32_t h, m, s;
  if (Time(f[1], &h, &m, &s)) {
    SetI32(fix, FixHour, h);
    SetI32(fix, FixMinute, m);
    SetI32(fix, FixSecond, s);
  }
  int32_t quality = 0;
  // A missing or bad quality leaves the 0 set above, which means no fix.
  Integer(f[6], &quality);
  fix[FixFlag] = quality > 0 ? 1 : 0;
  double lat, lon;
  // Both coordinates must be good before either is stored; otherwise the record keeps its earlier
  // position.
  if (quality > 0 && Coordinate(f[2], f[3], 'S', 'N', 90.0, &lat) && Coordinate(f[4], f[5], 'W', 'E', 180.0, &lon)) {
    SetF64(fix, FixLatitude, lat);
    SetF64(fix, FixLongitude, lon);
  }
  int32_t used;
  SetI32(fix, FixInUse, Integer(f[7], &used) && used >= 0 ? used : 0);
  double hdop, alt;
  SetF64(fix, FixHdop, Number(f[8], &hdop) && hdop >= 0 ? hdop : -1.0);
  // Altitude has its own "unknown" value because -1 is a possible height.
  SetF64(fix, FixAltitude, quality > 0 && Number(f[9], &alt) ? alt : kNoAltitude);
  return true;
}

// $--GSA,mode,fix type,12 PRNs,pdop,hdop,vdop
bool NmeaParser::Gsa(const std::string* f, int n, uint8_t* fix) {
  if (n < 18) return false;
  // Each accepted GSA replaces the previous set; empty slots among the 12 are skipped.
  usedCount_ = 0;
  for (int i = 3; i < 15; ++i) {
    int32_t prn;
    if (Integer(f[i], &prn) && prn > 0) used_[usedCount_++] = prn;
  }
  double v;
  SetF64(fix, FixPdop, Number(f[15], &v) && v >= 0 ? v : -1.0);
  SetF64(fix, FixHdop, Number(f[16], &v) && v >= 0 ? v : -1.0);
  SetF64(fix, FixVdop, Number(f[17], &v) && v >= 0 ? v : -1.0);
  MarkUsed(fix);
  return true;
}

// Runs after both GSA and GSV, since either may come first and each changes one side of the match.
void NmeaParser::MarkUsed(uint8_t* fix) const {
  const int32_t inView = GetI32(fix, FixInView);
  // FixInView holds the count as received, which can exceed the entries the record has room for.
  const int entries = inView < 0 ? 0 : (inView > kNmeaSatellites ? kNmeaSatellites : inView);
  for (int k = 0; k < entries; ++k) {
    const size_t at = FixSatellites + size_t(k) * kNmeaSatelliteSize;
    const int32_t prn = GetI32(fix, at + SatPrn);
    bool used = false;
    for (int i = 0; i < usedCount_; ++i) used = used || (prn > 0 && used_[i] == prn);
    fix[at + SatUsed] = used ? 1 : 0;
  }
}

// $--GSV,messages,number,in view,{prn,elevation,azimuth,snr} x up to 4
bool NmeaParser::Gsv(const std::string* f, int n, uint8_t* fix) {
  if (n < 4) return false;
  int32_t number, inView;
  if (!Integer(f[2], &number) || !Integer(f[3], &inView) || number < 1 || inView < 0) return false;
  SetI32(fix, FixInView, inView);
  for (int j = 0; j < 4; ++j) {
    // Each message carries four satellites: message 2 with j = 1 fills entry 5 from the fields
    // starting at 8.
    const int k = (number - 1) * 4 + j;
    if (k >= kNmeaSatellites || k >= inView) break;
    const int base = 4 + 4 * j;
    // The last message may carry fewer than four satellites.
    if (base >= n) break;
    const size_t at = FixSatellites + size_t(k) * kNmeaSatelliteSize;
    const size_t fields[4] = {SatPrn, SatElevation, SatAzimuth, SatSnr};
    for (int q = 0; q < 4; ++q) {
      int32_t v;
      // An empty value, such as the SNR of a satellite not being tracked, is stored as -1.
      const bool known = base + q < n && Integer(f[base + q], &v) && v >= 0;
      SetI32(fix, at + fields[q], known ? v : -1);
    }
  }
  MarkUsed(fix);
  return true;
}

// $--RMC,time,status,lat,N,lon,E,knots,course,ddmmyy,...
bool NmeaParser::Rmc(const std::string* f, int n, uint8_t* fix) {
  if (n < 10) return false;
  int32_t h, m, s;
  const bool time = Time(f[1], &h, &m, &s);
  const std::string& d = f[9];
  bool date = d.size() == 6;
  for (size_t i = 0; date && i < 6; ++i) date = d[i] >= '0' && d[i] <= '9';
  // Date and time are stored together or not at all; a bad one does not stop the status, position
  // and speed below.
  if (time && date) {
    const int32_t day = (d[0] - '0') * 10 + (d[1] - '0'), month = (d[2] - '0') * 10 + (d[3] - '0');
    if (day >= 1 && day <= 31 && month >= 1 && month <= 12) {
      // Two-digit years count from 2000, so "26" gives 2026.
      SetI32(fix, FixYear, 2000 + (d[4] - '0') * 10 + (d[5] - '0'));
      SetI32(fix, FixMonth, month);
      SetI32(fix, FixDay, day);
      SetI32(fix, FixHour, h);
      SetI32(fix, FixMinute, m);
      SetI32(fix, FixSecond, s);
    }
  }
  const bool valid = f[2] == "A";
  fix[FixFlag] = valid ? 1 : 0;
  double lat, lon;
  if (valid && Coordinate(f[3], f[4], 'S', 'N', 90.0, &lat) && Coordinate(f[5], f[6], 'W', 'E', 180.0, &lon)) {
    SetF64(fix, FixLatitude, lat);
    SetF64(fix, FixLongitude, lon);
  }
  double knots, course;
  // Speed is kept in km/h, and a knot is 1.852 km/h: 10 knots give 18.52.
  SetF64(fix, FixSpeed, valid && Number(f[7], &knots) && knots >= 0 ? knots * 1.852 : -1.0);
  SetF64(fix, FixDirection, valid && Number(f[8], &course) && course >= 0 ? course : -1.0);
  return true;
}

// $--VTG,course,T,course,M,knots,N,km/h,K
bool NmeaParser::Vtg(const std::string* f, int n, uint8_t* fix) {
  if (n < 9) return false;
  double course, kmh, knots;
  SetF64(fix, FixDirection, Number(f[1], &course) && course >= 0 ? course : -1.0);
  // The km/h field is preferred; knots are converted only when it is missing or bad.
  if (Number(f[7], &kmh) && kmh >= 0)
    SetF64(fix, FixSpeed, kmh);
  else
    SetF64(fix, FixSpeed, Number(f[5], &knots) && knots >= 0 ? knots * 1.852 : -1.0);
  return true;
}

// Keeps one parser per record address, so streams feeding different records don't mix their
// partial sentences. The lock is held through Feed as well, so calls run one at a time.
int ParseIntoRecord(const uint8_t* bytes, size_t n, uint8_t* fix) {
  static std::mutex mu;
  static std::list<std::pair<const void*, NmeaParser>> parsers;
  std::lock_guard<std::mutex> g(mu);
  auto it = parsers.begin();
  while (it != parsers.end() && it->first != fix) ++it;
  if (it != parsers.end()) {
    // Moves the parser to the front, which keeps the list ordered by latest use.
    parsers.splice(parsers.begin(), parsers, it);
  } else {
    // At eight parsers the least recently used one goes, along with its partial sentence and
    // used-satellite set; its record starts afresh if it returns.
    if (parsers.size() >= 8) parsers.pop_back();
    parsers.emplace_front(fix, NmeaParser());
  }
  return parsers.front().second.Feed(bytes, n, fix);
}

}  // namespace kn
