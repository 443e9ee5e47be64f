// KML from a .gsd image of any content; the first 8 bytes choose the range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "legacy/qlp_protocol/pos_kml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint32_t first = kn::Get32(data), last = kn::Get32(data + 4);
  std::vector<uint8_t> image(data + 8, data + size);
  std::string kml;
  kn::BuildKml(image.data(), image.size(), 0x123456, first % 64, last % 64, &kml);
  return 0;
}
