// Key text typed by the user, parsed into 16 bytes: never read past the text.
#include <cstdint>
#include <cstring>
#include <memory>

#include "console/core/text_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t n = size / 2;
  auto text = std::make_unique<char16_t[]>(n + 1);
  std::memcpy(text.get(), data, n * 2);
  text[n] = 0;
  uint8_t key[16] = {};
  kn::ParseHexBytes16(text.get(), key);
  return 0;
}
