#pragma once
// The 641-byte record the NMEA parser plug-in fills and the field test shows. Its layout is
// the interface with the plug-in: packed, doubles at odd offsets, so every field is copied
// byte-wise.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kn {

constexpr size_t kNmeaFixSize = 641;
constexpr int kNmeaSatellites = 32;
constexpr size_t kNmeaSatelliteSize = 17;

enum NmeaFixOffset : size_t {
  FixYear = 0,
  FixMonth = 4,
  FixDay = 8,
  FixHour = 12,
  FixMinute = 16,
  FixSecond = 20,
  FixInView = 24,
  FixInUse = 28,
  FixFlag = 32,
  FixLatitude = 33,
  FixLongitude = 41,
  FixAltitude = 49,
  FixSpeed = 57,
  FixDirection = 65,
  FixPdop = 73,
  FixVdop = 81,
  FixHdop = 89,
  FixSatellites = 97,
};
// Within one satellite entry.
enum NmeaSatOffset : size_t { SatPrn = 0, SatSnr = 4, SatElevation = 8, SatAzimuth = 12, SatUsed = 16 };
static_assert(FixSatellites + kNmeaSatellites * kNmeaSatelliteSize == kNmeaFixSize);
static_assert(FixHdop + 8 == FixSatellites && FixLatitude == FixFlag + 1);
static_assert(SatUsed + 1 == kNmeaSatelliteSize);

constexpr double kNoAltitude = -1000000.0;

struct NmeaFix {
  uint8_t bytes[kNmeaFixSize];

  int32_t I32(size_t at) const {
    int32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  }
  void SetI32(size_t at, int32_t v) { std::memcpy(bytes + at, &v, 4); }
  double F64(size_t at) const {
    double v;
    std::memcpy(&v, bytes + at, 8);
    return v;
  }
  void SetF64(size_t at, double v) { std::memcpy(bytes + at, &v, 8); }
  static size_t Sat(int k, size_t field) { return FixSatellites + size_t(k) * kNmeaSatelliteSize + field; }
};
static_assert(sizeof(NmeaFix) == kNmeaFixSize);

}  // namespace kn
