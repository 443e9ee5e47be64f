// A server reply of any content, in pieces whose sizes the first byte picks; a stored body
// must pass the UBX check, which the patch and a second check then see too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "legacy/qlp_protocol/agps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 64;
  std::vector<uint8_t> in(data + 1, data + size);
  kn::AidingReply reply;
  reply.Reset();
  for (size_t i = 0; i < in.size(); i += piece) {
    std::vector<uint8_t> p(in.begin() + i, in.begin() + i + (in.size() - i < piece ? in.size() - i : piece));
    if (reply.Add(p.data(), p.size()) == kn::AidingReply::kComplete) {
      std::vector<uint8_t> body = reply.body();
      if (!kn::CheckAidingFile(body.data(), body.size()) || !kn::PatchAidingTime(&body, 1767225600) ||
          !kn::CheckAidingFile(body.data(), body.size()))
        __builtin_trap();
      break;
    }
  }
  std::vector<uint8_t> raw(in);
  kn::CheckAidingFile(raw.data(), raw.size());
  return 0;
}
