// Binary GPS records of any content (NaN, infinities) through the parser, analysis and KML.
#include <cstdint>
#include <vector>

#include "legacy/console/gpslog/gps_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<konsol::GpsFixRecord> fixes(size / konsol::kGpsBinaryRecordSize);
  const size_t n = konsol::ParseBinaryGpsLog(data, size, fixes.data(), fixes.size());
  if (n != fixes.size()) __builtin_trap();
  konsol::GpsStatistics s;
  konsol::ComputeGpsStatistics(fixes.data(), n, &s);
  konsol::BuildGpsKml(fixes.data(), n);
  return 0;
}
