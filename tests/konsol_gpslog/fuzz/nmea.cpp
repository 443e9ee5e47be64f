// NMEA text from a file: no read past the text, no write past the fixes counted.
#include <cstdint>
#include <string_view>
#include <vector>

#include "legacy/console/gpslog/gps_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<konsol::GpsFixRecord> fixes(konsol::CountNmeaRecords(text));
  const size_t n = konsol::ParseNmeaLog(text, fixes.data(), fixes.size());
  if (n > fixes.size()) __builtin_trap();
  konsol::GpsStatistics s;
  konsol::ComputeGpsStatistics(fixes.data(), n, &s);
  konsol::BuildGpsKml(fixes.data(), n);
  return 0;
}
