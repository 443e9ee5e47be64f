/*
 * Copies between UTF-16 units and bytes by value, one for one; a surrogate pair is two units and
 * so becomes two '?'.
 */
#include "common/code_page.h"

namespace kn {
namespace {

class Latin1 final : public CodePage {
 public:
  void FromWide(const char16_t* src, size_t n, uint8_t* out) const override {
    for (size_t i = 0; i < n; ++i) out[i] = src[i] <= 0xFF ? uint8_t(src[i]) : uint8_t('?');
  }
  void ToWide(const uint8_t* src, size_t n, char16_t* out) const override {
    for (size_t i = 0; i < n; ++i) out[i] = char16_t(src[i]);
  }
};

}  // namespace

const CodePage& Latin1CodePage() {
  // Built on the first call and shared by all callers; it holds no state.
  static const Latin1 instance;
  return instance;
}

}  // namespace kn
