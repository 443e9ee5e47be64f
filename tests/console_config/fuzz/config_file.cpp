// Configuration file reader over arbitrary bytes: bounded by what was given, the password
// fields never taken, the result one of the three.
#include "console/config/config_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(kn::kConfigFileImageSize, 0x5A);
  for (bool check : {false, true}) {
    int32_t model = 0, variant = 0;
    int r = kn::ParseConfigFile(data, size, image.data(), check, 1, 2, &model, &variant);
    if (r != 0 && r != kn::kConfigFileNotConfig && r != kn::kConfigFileOtherModel) std::abort();
    for (int i : {160, 167, 184, 191})
      if (image[size_t(i)] != 0x5A) std::abort();
  }
  return 0;
}
