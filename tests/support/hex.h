#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kn_test {
// "01 a0 ff" -> bytes; spaces ignored.
std::vector<uint8_t> Hex(const std::string& text);
std::string ToHex(const uint8_t* data, size_t n);
inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }
}  // namespace kn_test
