/*
 * Implements the test code page in both directions and the made-up string texts, and hands them
 * out as one set of services.
 */
#include "config_fixture.h"

namespace kn_test {

namespace {
std::string ToAnsi(const char16_t* text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (text[i] == 0x4E00) {
      out += "\x88\x80";
    } else {
      out.push_back(text[i] < 256 ? char(text[i]) : '?');
    }
  }
  return out;
}
std::u16string ToWide(const char* bytes, int n) {
  std::u16string out;
  for (int i = 0; i < n; ++i) {
    // A lead byte at the very end has no partner and becomes U+0088.
    if (uint8_t(bytes[i]) == 0x88 && i + 1 < n) {
      out.push_back(0x4E00);
      ++i;
    } else {
      out.push_back(char16_t(uint8_t(bytes[i])));
    }
  }
  return out;
}
std::u16string Load(uint32_t id) { return U("S" + std::to_string(id)); }
}  // namespace

// Built on the first call and kept, so the pointer in each view stays valid.
const kn::ConfigTextServices& TestTextServices() {
  static const kn::ConfigTextServices s = [] {
    kn::ConfigTextServices t;
    t.toAnsi = ToAnsi;
    t.toWide = ToWide;
    t.loadString = Load;
    return t;
  }();
  return s;
}

}  // namespace kn_test
