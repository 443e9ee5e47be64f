// Any file, fed in two pieces, as an id import: bounded, and the same ids as in one piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/accessories/accessory_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kn::AccessoryImport whole, cut;
  whole.Feed(data, size);
  const size_t at = size / 2;
  cut.Feed(data, at);
  cut.Feed(data + at, size - at);
  if (whole.Ids() != cut.Ids() || whole.Ids().size() > size_t(kn::kMaxAccessoryRows)) std::abort();
  return 0;
}
