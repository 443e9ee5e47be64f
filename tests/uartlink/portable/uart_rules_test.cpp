/*
 * Checks the pure decision rules of the UART plug-in on plain values, with no port or thread.
 */
#include "plugins/uartlink/uart_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kn::uart;

// The explicit length 10 keeps the OK that follows the leading NUL; a C-string constructor would
// stop at zero bytes.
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

// Idle time is now minus last: 2 is not yet due, 3 is, and -1 must not count as long idle.
TEST(UartRules, KeepAliveOnlyWhenMoreThanTwoSecondsIdle) {
  EXPECT_FALSE(KeepAliveDue(1002, 1000));
  EXPECT_TRUE(KeepAliveDue(1003, 1000));
  EXPECT_FALSE(KeepAliveDue(999, 1000));  // the clock went back
  EXPECT_EQ(RequiredSubType(1), kSubTypeRs232);
  for (int mode : {0, 2, -1}) EXPECT_EQ(RequiredSubType(NormalisedMode(mode)), kSubTypeModem) << mode;
}

}  // namespace
