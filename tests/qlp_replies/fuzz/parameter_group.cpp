// Group replies of any content and length into a readout: every read stays within the
// reply and every text within its field.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "legacy/qlp_protocol/group_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so a read past the reply is caught.
  std::vector<uint8_t> reply(data, data + size);
  auto readout = std::make_unique<qlp::UnitReadout>();
  std::memset(readout.get(), 0, sizeof *readout);
  qlp::GroupParser parser{&kn::Latin1CodePage()};
  parser.Parse(reply.data(), reply.size(), *readout);
  if (readout->simState > 3) __builtin_trap();
  return 0;
}
