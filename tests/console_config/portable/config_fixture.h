#pragma once
// Images and text services for the configuration rules: a code page in which U+4E00 takes two
// bytes and every other character below 256 one, and string texts "S<id>".
#include <cstdint>
#include <string>
#include <vector>

#include "console/config/config_rules.h"

namespace kn_test {

const kn::ConfigTextServices& TestTextServices();

struct TestImages {
  std::vector<uint8_t> edit = std::vector<uint8_t>(kn::kConfigImageSize, 0);
  std::vector<uint8_t> read = std::vector<uint8_t>(kn::kConfigImageSize, 0);
  uint32_t family = 0;
  kn::ConfigImages View() {
    kn::ConfigImages v;
    v.edit = edit.data();
    v.read = read.data();
    v.family = family;
    v.text = &TestTextServices();
    return v;
  }
};

inline std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace kn_test
