#pragma once
// GPS data logs (NMEA text or 36-byte binary records): parsing into fixes, the outage
// analysis and the KML export.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace konsol {

#pragma pack(push, 1)
struct GpsSatellite {
  uint8_t prn, used, signal, elevation;
  uint16_t azimuth;
};
struct GpsFixRecord {
  uint8_t hour, minute, second;
  float latitude, longitude;  // not negative; the hemispheres give the sign
  uint16_t latHemisphere, lonHemisphere;
  float ellipsoidAltitude, seaLevelAltitude;
  uint8_t fixMode;  // 1 none, 2 2D, 3 3D
  uint8_t satellitesUsed, satellitesInView;
  float direction, speed, distance, pdop, vdop, hdop;
  GpsSatellite satellites[12];
};
#pragma pack(pop)
static_assert(sizeof(GpsSatellite) == 6);
static_assert(sizeof(GpsFixRecord) == 122);
static_assert(offsetof(GpsFixRecord, latHemisphere) == 11);
static_assert(offsetof(GpsFixRecord, fixMode) == 23);
static_assert(offsetof(GpsFixRecord, direction) == 26);
static_assert(offsetof(GpsFixRecord, hdop) == 46);
static_assert(offsetof(GpsFixRecord, satellites) == 50);

constexpr size_t kGpsBinaryRecordSize = 36;
constexpr size_t kNmeaFieldSize = 50;
constexpr size_t kNmeaMaxFields = 20;  // more than any sentence read here has
constexpr int kMaxGpsOutages = 100;

struct NmeaFields {
  char field[kNmeaMaxFields][kNmeaFieldSize];
  size_t count;
};

// Splits the fields from `start` at "," up to the "*", each cut to 49 bytes. False when a
// CR, an LF or the end of the text comes before the "*", or the fields outrun the slots.
bool SplitNmeaField(std::string_view text, size_t start, NmeaFields* out);

// Occurrences of "$GPGGA,".
size_t CountNmeaRecords(std::string_view text);

// Fills at most `capacity` fixes, one per accepted GGA; returns how many were filled.
size_t ParseNmeaLog(std::string_view text, GpsFixRecord* fixes, size_t capacity);
// Record i of the binary log fills fix i; a remainder under 36 bytes is ignored.
size_t ParseBinaryGpsLog(const uint8_t* data, size_t size, GpsFixRecord* fixes, size_t capacity);

struct GpsStatistics {
  int32_t total, fixed, outages;
  int32_t outageLength[kMaxGpsOutages];
};
// False when there are no fixes.
bool ComputeGpsStatistics(const GpsFixRecord* fixes, size_t count, GpsStatistics* out);

struct GpsLogState {
  std::vector<GpsFixRecord> fixes;
  int32_t interval = 0;
  uint8_t sending = 0;
  GpsStatistics stats = {};
  std::u16string kmlPath;
  void Reset() { *this = GpsLogState(); }
};

// Zeroes the state, then loads the file; a missing or empty file, or one that cannot be held
// in memory, loads nothing. Returns the number of fixes loaded.
size_t LoadGpsLog(const std::u16string& path, bool binary, GpsLogState* state);

// The KML path beside the chosen log: its last four characters replaced by ".kml". False when
// the result would not fit in 260 characters (it is never cut).
bool GpsKmlPath(const std::u16string& chosen, std::u16string* out);

// The KML 2.2 document of the 3D fixes whose position is finite and within range.
std::string BuildGpsKml(const GpsFixRecord* fixes, size_t count);
// Writes it beside `path` and moves it over; false (and `path` untouched) on any failure.
bool WriteGpsKml(const std::u16string& path, const GpsFixRecord* fixes, size_t count);

}  // namespace konsol
