/*
 * Converts between UTF-16 and the system's ANSI code page at exactly one byte per character, so
 * lengths stay equal both ways. Bytes are looked up in a table built once, on first use;
 * characters are converted one at a time. Whatever has no single-byte form becomes '?'.
 */
#include "legacy/qlp_protocol/win/system_code_page.h"

#include <windows.h>

namespace qlp {
namespace {

class SystemPage final : public kn::CodePage {
 public:
  SystemPage() {
    // A byte that starts a double-byte character has no character of its own here.
    for (int b = 0; b < 256; ++b) {
      char in = char(b);
      wchar_t out = L'?';
      if (b == 0) {
        out = 0;
      } else if (IsDBCSLeadByte(BYTE(b)) || MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1) {
        out = L'?';
      }
      toWide_[b] = char16_t(out);
    }
  }
  void FromWide(const char16_t* src, size_t n, uint8_t* out) const override {
    for (size_t i = 0; i < n; ++i) out[i] = SystemAnsiByte(src[i]);
  }
  void ToWide(const uint8_t* src, size_t n, char16_t* out) const override {
    for (size_t i = 0; i < n; ++i) out[i] = toWide_[src[i]];
  }

 private:
  char16_t toWide_[256];
};

}  // namespace

uint8_t SystemAnsiByte(char16_t c) {
  // ASCII passes through without a system call.
  if (c < 0x80) return uint8_t(c);
  wchar_t w = wchar_t(c);
  char out[4];
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(CP_ACP, 0, &w, 1, out, sizeof out, nullptr, &usedDefault);
  // Two-byte results and the system's default character both become '?'. With flags 0 the system
  // may still substitute a similar character without reporting it.
  return n == 1 && !usedDefault ? uint8_t(out[0]) : uint8_t('?');
}

const kn::CodePage& SystemCodePage() {
  static const SystemPage page;
  return page;
}

}  // namespace qlp
