// The unit's identity texts (from the unit) and the package's keys (from a file the user
// picks) are outside input: any bytes in the identity block, any numbers and names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "legacy/console/firmware/firmware_rules.h"
#include "legacy/console/unit_state.h"

namespace {

class FuzzPackage : public konsol::FirmwarePackageSource {
 public:
  FuzzPackage(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int32_t ReadInt(const char16_t*) override {
    int32_t v = 0;
    for (int i = 0; i < 4; ++i) v = int32_t(uint32_t(v) << 8 | Next());
    // Mostly small values, so the device table and the list's end are reached.
    return (Next() & 1) ? v : int32_t(v % 40);
  }
  std::u16string ReadText(const char16_t*) override {
    std::u16string s;
    const size_t n = Next() % 300;
    for (size_t i = 0; i < n; ++i) s.push_back(char16_t(Next() | 0x20));
    return s;
  }
  bool CanRead(const std::u16string& path) override { return path.size() % 2 == 0; }

 private:
  uint8_t Next() { return size_ ? data_[at_++ % size_] : 0; }
  const uint8_t* data_;
  size_t size_, at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t info[konsol::kUnitInfoCopySize];
  for (size_t i = 0; i < sizeof info; ++i) info[i] = size ? data[i % size] : 0;
  const konsol::FirmwareUnit unit = konsol::FirmwareUnitOf(info, size ? data[0] : 0);
  FuzzPackage package(data, size);
  const konsol::PackageCheck c =
      konsol::CheckLegacyFirmwarePackage(u"C:\\p\\" + std::u16string(size % 260, u'x') + u"\\f.ini", unit, package);
  for (const std::u16string& p : c.paths)
    if (p.size() > konsol::kFirmwarePathChars) __builtin_trap();
  if (c.ok != (c.pending != 0)) __builtin_trap();
  konsol::FirmwareUpload u;
  if (c.ok) {
    konsol::UploadActions a = u.Start(c, data[0] % 9);
    for (size_t i = 1; i < size && u.running(); ++i) a = u.OnNotify(1127 + data[i] % 30, intptr_t(i), data[0] % 9);
  }
  return 0;
}
