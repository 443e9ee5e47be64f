// The unit's settings data, any length word against the bytes kept.
#include <cstdint>

#include "legacy/console/dvr/dvr_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  konsol::DvrSettings s = {};
  konsol::ParseDvrSettings(data, size, kn::Latin1CodePage(), &s);
  return 0;
}
