#include "common/serial_comm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The registry's bytes of a text and its terminator, cut to `units` UTF-16 units.
std::vector<uint8_t> Bytes(const std::u16string& text, size_t units) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < units; ++i) {
    char16_t c = i < text.size() ? text[i] : u'\0';
    out.push_back(uint8_t(c & 0xFF));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

TEST(SerialComm, PortNumbersFromTheDataAsTheRegistryGaveIt) {
  const struct {
    std::u16string data;
    size_t units;  // as the registry reported them
    int want;
  } cases[] = {
      {u"COM7", 5, 7},    // with its terminator
      {u"COM12", 5, 12},  // without one
      {u"COM255", 7, 255},
      {u"COM256", 7, 256},  // USB serial adapters go past 255
      {u"COM4096", 8, 4096},
      {u"COM", 4, 0},    // no number
      {u"COMx3", 6, 0},  // the number must follow the first three characters
      {u"XYZ4", 5, 4},   // what the three characters are does not matter
      {u"COM3", 3, 0},   // data cut before the number
      {u"CO\0"
       u"4",
       4, 0},                        // a terminator inside the first three characters ends the text
      {u"COM4x", 6, 4},              // the number ends at the first non-digit
      {u"COM9999999", 11, 9999999},  // the longest number the data holds
      {u"COM99999999", 12, 0},       // longer than that
      {u"COM4294967303", 14, 0},     // no overflow into a small number
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = Bytes(c.data, c.units);
    EXPECT_EQ(kn::SerialPortNumber(kn::SerialCommText(bytes.data(), bytes.size())), c.want)
        << std::string(c.data.begin(), c.data.end()) << " units " << c.units;
  }
  const uint8_t odd[] = {'C', 0, 'O', 0, 'M', 0, '5', 0, '1'};  // a half unit is dropped
  EXPECT_EQ(kn::SerialCommText(odd, sizeof odd), u"COM5");
  EXPECT_EQ(kn::SerialCommText(nullptr, 8), u"");
}

}  // namespace
