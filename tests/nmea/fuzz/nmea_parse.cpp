// Any bytes, cut anywhere, into a record: nothing is read or written outside it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/fieldtest/nmea_fix.h"
#include "standins/nmea/nmea_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kn::NmeaParser parser;
  // One byte picks the cut; the rest is the stream.
  const size_t cut = size > 1 ? data[0] % size : 0;
  auto* fix = new uint8_t[kn::kNmeaFixSize]();
  parser.Feed(data + 1, cut > 0 ? cut - 1 : 0, fix);
  parser.Feed(data + (cut > 0 ? cut : 1), size - (cut > 0 ? cut : 1), fix);
  delete[] fix;
  return 0;
}
