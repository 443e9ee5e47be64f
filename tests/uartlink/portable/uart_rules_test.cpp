#include "plugins/uartlink/uart_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kn::uart;

TEST(UartRules, PortNumberFromSerialMapData) {
  struct Case {
    std::u16string data;
    size_t count;  // UTF-16 units as the registry reported them
    int want;
  };
  const Case cases[] = {
      {u"COM7", 5, 7},    // with its terminator
      {u"COM12", 5, 12},  // without one
      {u"COM255", 7, 255},
      {u"COM256", 7, 256},  // USB serial adapters go past 255
      {u"COM4096", 8, 4096},
      {u"COM99999999", 12, 0},  // longer than a map value holds
      {u"COM", 4, 0},           // no number
      {u"COMx3", 6, 0},         // the number must follow the first three characters
      {u"XYZ4", 5, 4},          // what the three characters are does not matter
      {u"COM3", 3, 0},          // data cut before the number
      {u"CO", 3, 0},            // a terminator inside the first three characters
      {u"COM4x", 6, 4},         // the number ends at the first non-digit

      {u"COM9999999", 11, 9999999},  // the longest number a map value holds
      {u"COM4294967303", 14, 0},     // no overflow into a small number
  };
  for (const auto& c : cases) EXPECT_EQ(PortNumberFromData(c.data.c_str(), c.count), c.want) << "count " << c.count;
  EXPECT_EQ(PortNumberFromData(nullptr, 5), 0);
}

TEST(UartRules, ProbeReplyNeedsOkAnywhere) {
  auto ok = [](const std::string& s) { return ReplyHasOk(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  EXPECT_TRUE(ok("\r\nOK\r\n"));
  EXPECT_TRUE(ok(std::string("\0\xff junk OK", 10)));
  EXPECT_TRUE(ok("OK"));
  EXPECT_FALSE(ok("O"));
  EXPECT_FALSE(ok("\r\nERROR\r\n"));
  EXPECT_FALSE(ok("ok"));
  EXPECT_FALSE(ok("O K"));
  EXPECT_FALSE(ReplyHasOk(reinterpret_cast<const uint8_t*>("OK"), 1)) << "bounded by the bytes read";
  EXPECT_FALSE(ReplyHasOk(nullptr, 10));
}

TEST(UartRules, KeepAliveOnlyWhenMoreThanTwoSecondsIdle) {
  EXPECT_FALSE(KeepAliveDue(1002, 1000));
  EXPECT_TRUE(KeepAliveDue(1003, 1000));
  EXPECT_FALSE(KeepAliveDue(999, 1000));  // the clock went back
  EXPECT_EQ(RequiredSubType(1), kSubTypeRs232);
  for (int mode : {0, 2, -1}) EXPECT_EQ(RequiredSubType(NormalisedMode(mode)), kSubTypeModem) << mode;
}

}  // namespace
