// The operations' steps on an offline session with a recording protocol plug-in, and the
// value checks of the value dialogs.
#include "console/ops/op_rules.h"

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "console/lang/ids_ops.h"
#include "console/sessions/sessions.h"
#include "ops_fixture.h"
#include "plugins/protocol/commands.h"

using kn::OpMachine;
using kn::OpStep;
using kn_ops_test::Built;
using kn_ops_test::OpsTest;

namespace {

// Lowest byte first whatever the host does: 0x01020304 gives 04 03 02 01.
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Both ends count, so Range(10, 14) asks for five records and gives 0A 00 0E 00.
std::vector<uint8_t> Range(uint16_t first, uint16_t last) {
  return {uint8_t(first), uint8_t(first >> 8), uint8_t(last), uint8_t(last >> 8)};
}

TEST_F(OpsTest, SingleCommandOperations) {
  kn::DeviceSession* s = session.get();
  // The values have differing bytes, so a wrong byte order or a mixed-up field shows in the
  // argument.
  s->odometerValue = 0x01020304;
  s->hourMeterValue = 71582788;
  s->outputNumber = 3;
  s->outputState = 1;
  s->outputRepeat = 9;
  s->outputValueA = 0x1234;
  s->outputValueB = 0x5678;
  // Marks the first and the last of the 1436 bytes, so an image that is cut short or shifted would
  // be noticed.
  s->imageEdit[0] = 0xA5;
  s->imageEdit[1435] = 0x5A;
  s->deviceInfo[261] = 1;  // power-off is refused with the general message
  // Built after the session fields above, because two rows copy imageEdit into their expected
  // argument. A success of 0 means that the operation ends without a message. In op 15 the output
  // number 3 and the repeat 9 are followed by 0x1234 and 0x5678, low byte first.
  struct Case {
    int op;
    int command;
    std::vector<uint8_t> arg;
    uint32_t title, success;
  } cases[] = {
      {0, CmdReadParameters, {}, 112, 0},
      {1, CmdWriteParameters, std::vector<uint8_t>(s->imageEdit, s->imageEdit + 1436), 585, 881},
      {2, CmdRestoreDefaults, {}, 586, 881},
      {3, CmdClearStoredPositions, {}, 675, 881},
      {4, CmdResetUnit, {5}, 680, 881},
      {5, CmdPowerOff, {30}, 681, 881},
      {6, CmdReadStoredPositionRange, {}, 682, 0},
      {8, CmdSetOdometer, U32(0x01020304), 700, 881},
      {9, CmdSetHourMeter, U32(71582788), 686, 881},
      {10, CmdPanicOn, {}, 687, 881},
      {11, CmdPanicOff, {}, 688, 881},
      {12, CmdOutputControl, {0, 1, 3, 0, 0, 0, 0, 0}, 689, 881},
      {13, CmdOutputControl, {1, 0, 0, 0, 0, 0, 0, 0}, 689, 881},
      {14, CmdOutputControl, {2, 0, 0, 0, 0, 0, 0, 0}, 689, 881},
      {15, CmdOutputControl, {3, 0, 3, 9, 0x34, 0x12, 0x78, 0x56}, 689, 881},
      {16, CmdDisarmedMode, {}, 697, 881},
      {17, CmdParkingMode, {1}, 698, 881},
      {18, CmdParkingMode, {0}, 699, 881},
      {21, CmdCalibrateIgnition, {}, 728, 881},
      {25, CmdWriteParameter182, {}, 917, 881},
      {26, CmdWriteParameters, std::vector<uint8_t>(s->imageEdit, s->imageEdit + 1436), 985, 881},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.op));
    ASSERT_NE(kn::FindOpSpec(c.op), nullptr);
    EXPECT_EQ(kn::FindOpSpec(c.op)->title, c.title);
    EXPECT_FALSE(kn::FindOpSpec(c.op)->progress);
    OpMachine m(c.op, s);
    EXPECT_EQ(m.Start().kind, OpStep::Sent);
    std::vector<Built> b = Take();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].command, c.command);
    EXPECT_EQ(b[0].arg, c.arg);
    OpStep end = m.OnAccepted();
    EXPECT_EQ(end.kind, OpStep::Done);
    EXPECT_EQ(end.message, c.success);
    // One acceptance ends these operations; no second command may follow.
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m.OnRefused().message, uint32_t(IDS_REFUSED));
    // A single command is not sent again after a time-out, unlike the chained reads below.
    EXPECT_EQ(m.OnTimedOut().kind, OpStep::Failed);
    EXPECT_EQ(m.OnTimedOut().message, uint32_t(IDS_TIMED_OUT));
  }
  // Numbers outside the table give null, so a caller has to check before using the result.
  EXPECT_EQ(kn::FindOpSpec(27), nullptr);
  EXPECT_EQ(kn::FindOpSpec(-1), nullptr);
}

TEST_F(OpsTest, PowerOffRefusedByUnitWithoutTheCapability) {
  OpMachine m(kn::OpPowerOff, session.get());
  // Changed after the machine was made: the capability is read when the refusal arrives, not at
  // the start.
  session->deviceInfo[261] = 0;
  EXPECT_EQ(m.OnRefused().message, uint32_t(IDS_POWER_OFF_UNSUPPORTED));
  session->deviceInfo[261] = 1;
  EXPECT_EQ(m.OnRefused().message, uint32_t(IDS_REFUSED));
  // Another byte of the capabilities does not count.
  session->deviceInfo[261] = 0;
  // The byte that counts is 252 + 9 = 261; this one is four further on.
  session->deviceInfo[252 + 13] = 1;
  EXPECT_EQ(m.OnRefused().message, uint32_t(IDS_POWER_OFF_UNSUPPORTED));
  // The special text belongs to power-off alone, as the same unit refusing a reset gets the
  // general one.
  EXPECT_EQ(OpMachine(kn::OpResetUnit, session.get()).OnRefused().message, uint32_t(IDS_REFUSED));
}

TEST_F(OpsTest, CommandThatCannotBeBuiltEndsTheOperation) {
  // Commands listed here are the ones the recording plug-in declines to build.
  refused = {CmdReadStoredPositions};
  kn::DeviceSession* s = session.get();
  OpMachine m(kn::OpReadStoredPositions, s);
  OpStep first = m.Start();
  EXPECT_EQ(first.kind, OpStep::Failed);
  // Without a message the user would see the operation end with no reason.
  EXPECT_NE(first.message, 0u);
  // In the middle of a chain too.
  refused = {CmdWriteAccessoryIds};
  // The clear command is built and sent; the first block of ids, due after its acceptance, is the
  // one that fails.
  s->accessoryCount = 5;
  OpMachine w(kn::OpWriteAccessoryIds, s);
  EXPECT_EQ(w.Start().kind, OpStep::Sent);
  EXPECT_EQ(w.OnAccepted().kind, OpStep::Failed);
}

TEST_F(OpsTest, DownloadInOneFrameAndResumedAfterTimeOut) {
  kn::DeviceSession* s = session.get();
  s->downloadFirst = 10;
  s->downloadLast = 14;
  // Records 10 to 14 are five, which is also the upper end of the progress range.
  s->downloadTarget = 5;
  OpMachine m(kn::OpReadStoredPositions, s);
  OpStep st = m.Start();
  EXPECT_EQ(st.kind, OpStep::Sent);
  EXPECT_TRUE(st.progressChanged);
  EXPECT_EQ(st.rangeHigh, 5);
  EXPECT_EQ(st.position, 0);
  EXPECT_TRUE(kn::FindOpSpec(7)->progress);
  EXPECT_EQ(Take()[0].arg, Range(10, 14));
  // The routing stored all five records of the frame.
  s->downloadFirst = 15;
  // The machine does not count records itself. It reads downloadFirst and downloadCount, which the
  // test moves on here as the routing of an answer would.
  s->downloadCount = 5;
  OpStep end = m.OnAccepted();
  EXPECT_EQ(end.kind, OpStep::Done);
  EXPECT_EQ(end.message, uint32_t(IDS_DONE));

  // Two records, then a time-out: asked again from where it stopped.
  s->downloadFirst = 10;
  s->downloadCount = 0;
  OpMachine r(kn::OpReadStoredPositions, s);
  r.Start();
  Take();
  s->downloadFirst = 12;
  s->downloadCount = 2;
  OpStep next = r.OnAccepted();
  EXPECT_EQ(next.kind, OpStep::Sent);
  EXPECT_EQ(next.position, 2);
  // The next request starts at the new downloadFirst and keeps the old end.
  EXPECT_EQ(Take()[0].arg, Range(12, 14));
  // A time-out repeats the same range, so records already stored are not asked for again.
  OpStep again = r.OnTimedOut();
  EXPECT_EQ(again.kind, OpStep::Sent);
  std::vector<Built> b = Take();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].command, CmdReadStoredPositions);
  EXPECT_EQ(b[0].arg, Range(12, 14));
  // Reaching downloadTarget ends the chain; downloadFirst, still at 12, does not matter for that.
  s->downloadCount = 5;
  EXPECT_EQ(r.OnAccepted().kind, OpStep::Done);
}

// Answers that bring nothing (records not at downloadFirst, foreign waypoint blocks, a full
// accessory list) or time-outs in a row end the chain instead of asking forever.
TEST_F(OpsTest, ChainsThatBringNothingStall) {
  kn::DeviceSession* s = session.get();
  struct Case {
    int op;
    bool byTimeOut;
  } cases[] = {{kn::OpReadStoredPositions, false},
               {kn::OpReadStoredPositions, true},
               {kn::OpReadWaypoints, false},
               {kn::OpReadAccessoryIds, false},
               {kn::OpWriteWaypoints, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.op) + (c.byTimeOut ? " time-outs" : " answers"));
    // The session is shared by the cases, so the counts are set anew for each one.
    s->downloadTarget = 100;
    s->downloadCount = 3;
    s->waypointTotal = 50;
    s->waypointCount = 0;
    if (c.op == kn::OpWriteWaypoints) {  // more than the list holds: the chunks run empty
      s->waypointTotal = 2100;
      s->waypointSent = 2000;
    }
    OpMachine m(c.op, s);
    ASSERT_EQ(m.Start().kind, OpStep::Sent);
    int rounds = 0;
    OpStep st;
    // The bound of 20 turns a chain that never ends into a failed check instead of a hanging test.
    do {
      st = c.byTimeOut ? m.OnTimedOut() : m.OnAccepted();
      ++rounds;
    } while (st.kind == OpStep::Sent && rounds < 20);
    EXPECT_EQ(st.kind, OpStep::Failed);
    // The time-out text is used even when answers did come but brought nothing.
    EXPECT_EQ(st.message, uint32_t(IDS_TIMED_OUT));
    EXPECT_EQ(rounds, kn::kOpStallRounds);
    Take();
  }
  // Progress between rounds keeps it going.
  s->downloadCount = 0;
  s->downloadTarget = 10;
  OpMachine m(kn::OpReadStoredPositions, s);
  m.Start();
  // Nine time-outs in total, but a record arrives after each, so the rounds without progress never
  // add up. The count stays below the target of 10, hence Sent throughout.
  for (int i = 1; i < 10; ++i) {
    EXPECT_EQ(m.OnTimedOut().kind, OpStep::Sent);
    s->downloadCount = i;
    EXPECT_EQ(m.OnAccepted().kind, OpStep::Sent) << i;
  }
}

TEST_F(OpsTest, AccessoryIdsReadInBlocksUntilAnEmptyOne) {
  kn::DeviceSession* s = session.get();
  s->accessoryCount = 77;
  // Start has to clear this as well as the count, or the leftover would end the new read after its
  // first answer.
  s->accessoryDone = 1;  // left by an earlier read
  OpMachine m(kn::OpReadAccessoryIds, s);
  EXPECT_EQ(m.Start().kind, OpStep::Sent);
  EXPECT_EQ(s->accessoryCount, 0);
  std::vector<uint16_t> starts;
  for (const Built& b : Take()) starts.push_back(kn::Get16(b.arg.data()));
  // The short block of 50 does not end the read, just the empty one does. The requests therefore
  // start at 0, 100, 200 and 250.
  for (int got : {100, 100, 50, 0}) {
    if (got == 0)
      s->accessoryDone = 1;
    else
      s->accessoryCount += got;
    OpStep st = m.OnAccepted();
    if (got == 0) {
      EXPECT_EQ(st.kind, OpStep::Done);
      EXPECT_EQ(st.message, 0u);
    }
    for (const Built& b : Take()) starts.push_back(kn::Get16(b.arg.data()));
  }
  EXPECT_EQ(starts, (std::vector<uint16_t>{0, 100, 200, 250}));
}

TEST_F(OpsTest, AccessoryIdsWrittenAsClearThenHundreds) {
  kn::DeviceSession* s = session.get();
  s->accessoryCount = 250;
  // Consecutive ids, so an id skipped or sent twice at a block border breaks the sequence checked
  // below.
  for (int i = 0; i < 250; ++i) s->accessoryIds[i] = 1000u + uint32_t(i);
  OpMachine m(kn::OpWriteAccessoryIds, s);
  EXPECT_EQ(m.Start().kind, OpStep::Sent);
  OpStep st;
  while ((st = m.OnAccepted()).kind == OpStep::Sent) {
  }
  EXPECT_EQ(st.kind, OpStep::Done);
  EXPECT_EQ(st.message, uint32_t(IDS_DONE));
  std::vector<Built> b = Take();
  // One clear, then blocks of 100, 100 and 50.
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].command, CmdClearAccessoryIds);
  uint32_t next = 1000;
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(b[i].command, CmdWriteAccessoryIds);
    const uint16_t n = kn::Get16(b[i].arg.data());
    EXPECT_EQ(n, i < 3 ? 100 : 50);
    // The ids follow the two-byte count, so id k lies at offset 2 + 4 * k.
    for (uint16_t k = 0; k < n; ++k) EXPECT_EQ(kn::Get32(b[i].arg.data() + 2 + 4 * k), next++);
  }
}

TEST_F(OpsTest, WaypointsWrittenInChunksAndRead) {
  kn::DeviceSession* s = session.get();
  // Two full chunks of 35.
  s->waypointTotal = 70;
  s->waypointSent = 0;
  OpMachine m(kn::OpWriteWaypoints, s);
  OpStep st = m.Start();
  EXPECT_EQ(st.rangeHigh, 70);
  EXPECT_EQ(st.position, 0);
  st = m.OnAccepted();
  EXPECT_EQ(st.kind, OpStep::Sent);
  // The position moves when a chunk is accepted, not when it is sent.
  EXPECT_EQ(st.position, 35);
  EXPECT_EQ(m.OnAccepted().kind, OpStep::Done);
  std::vector<Built> b = Take();
  ASSERT_EQ(b.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(b[i].command, CmdWriteWaypoints);
    // The first index is at offset 4 and the number of waypoints at 6, so the second chunk starts
    // at 35.
    EXPECT_EQ(kn::Get16(b[i].arg.data() + 4), 35 * i);
    EXPECT_EQ(kn::Get16(b[i].arg.data() + 6), 35);
  }

  s->waypointCount = 0;
  s->waypointTotal = 0;
  OpMachine r(kn::OpReadWaypoints, s);
  // The total is still 0 at this point, so Start has to send without knowing how much there is to
  // read.
  r.Start();
  s->waypointTotal = 60;  // the first block tells the total
  s->waypointCount = 35;
  st = r.OnAccepted();
  EXPECT_EQ(st.kind, OpStep::Sent);
  EXPECT_EQ(st.rangeHigh, 60);
  EXPECT_EQ(st.position, 35);
  s->waypointCount = 60;
  st = r.OnAccepted();
  EXPECT_EQ(st.kind, OpStep::Done);
  EXPECT_EQ(st.message, 0u);
  b = Take();
  ASSERT_EQ(b.size(), 2u);
  // The second request starts after the 35 waypoints already held.
  EXPECT_EQ(kn::Get16(b[1].arg.data()), 35);
}

TEST_F(OpsTest, AccessoryPortDataSent) {
  kn::DeviceSession* s = session.get();
  s->rs232SendLength = 3;
  s->rs232SendData[0] = 0x41;
  s->rs232SendData[1] = 0xE9;
  // A zero byte is data like the others: the length decides how much goes out, and it leads the
  // argument as two bytes.
  s->rs232SendData[2] = 0x00;
  OpMachine m(kn::OpSendRs232, s);
  EXPECT_EQ(m.Start().kind, OpStep::Sent);
  EXPECT_EQ(Take()[0].arg, (std::vector<uint8_t>{3, 0, 0x41, 0xE9, 0x00}));
}

TEST(ValueChecks, Numbers) {
  // Eleven digits are refused even when the value would fit, as 00000000001 shows. 4294967356 is
  // 4294967296 + 60, so 32-bit arithmetic that wraps would let it through as 60.
  struct Case {
    std::u16string text;
    uint32_t hour, odo;  // message, 0 accepted
  } cases[] = {
      {u"0", 0, 0},
      {u"71582788", 0, 0},
      {u"71582789", IDS_HOURMETER_RANGE, 0},
      {u"4294967295", IDS_HOURMETER_RANGE, 0},
      {u"4294967296", IDS_HOURMETER_RANGE, IDS_ODOMETER_RANGE},
      {u"4294967356", IDS_HOURMETER_RANGE, IDS_ODOMETER_RANGE},  // never wrapped to 60
      {u"9999999999", IDS_HOURMETER_RANGE, IDS_ODOMETER_RANGE},
      {u"-1", IDS_HOURMETER_RANGE, IDS_ODOMETER_RANGE},
      {u"12a", IDS_HOURMETER_RANGE, IDS_ODOMETER_RANGE},
      {u" 12", IDS_HOURMETER_RANGE, IDS_ODOMETER_RANGE},
      {u"", IDS_HOURMETER_RANGE, IDS_ODOMETER_RANGE},
      {u"00000000001", IDS_HOURMETER_RANGE, IDS_ODOMETER_RANGE},
  };
  for (const Case& c : cases) {
    uint32_t v = 7;
    EXPECT_EQ(kn::CheckHourMeter(c.text, &v), c.hour) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(kn::CheckOdometer(c.text, &v), c.odo) << std::string(c.text.begin(), c.text.end());
  }
  uint32_t v = 0;
  ASSERT_EQ(kn::CheckOdometer(u"4294967295", &v), 0u);
  EXPECT_EQ(v, 4294967295u);
}

TEST(ValueChecks, TimedOutput) {
  // The expected result is the index of the first bad field, a, b, then r, or -1 when the three
  // are good; x, y, z gives 0. The ranges differ: a runs from 1 to 65535, b from 0 to 65534 and
  // the repeat from 1 to 255. 4294967297 would wrap to 1.
  struct Case {
    std::u16string a, b, r;
    int failing;
  } cases[] = {
      {u"1", u"0", u"1", -1},  {u"65535", u"65534", u"255", -1}, {u"0", u"0", u"1", 0}, {u"65536", u"0", u"1", 0},
      {u"-1", u"0", u"1", 0},  {u"1", u"65535", u"1", 1},        {u"1", u"", u"1", 1},  {u"1", u"0", u"0", 2},
      {u"1", u"0", u"256", 2}, {u"4294967297", u"0", u"1", 0},   {u"x", u"y", u"z", 0},
  };
  for (const Case& c : cases) {
    kn::TimedOutputValues out;
    EXPECT_EQ(kn::CheckTimedOutput(c.a, c.b, c.r, &out), c.failing) << std::string(c.a.begin(), c.a.end());
  }
  kn::TimedOutputValues out;
  ASSERT_EQ(kn::CheckTimedOutput(u"65535", u"65534", u"255", &out), -1);
  EXPECT_EQ(out.a, 65535);
  EXPECT_EQ(out.b, 65534);
  EXPECT_EQ(out.repeat, 255);
}

TEST(ValueChecks, PasswordInput) {
  // Mode 3 refuses five characters, while mode 0 takes up to eight or an empty password. Letters
  // outside ASCII and spaces are refused even when both entries agree.
  struct Case {
    int mode;
    std::u16string p, r;
    uint32_t message;
  } cases[] = {
      {0, u"", u"", 0},
      {0, u"abcd", u"abcd", 0},
      {0, u"Ab3456Z8", u"Ab3456Z8", 0},
      {0, u"abc", u"abc", IDS_PASSWORD_LENGTH},
      {0, u"abcdefghi", u"abcdefghi", IDS_PASSWORD_LENGTH},
      {3, u"12345", u"12345", IDS_PASSWORD_LENGTH},
      {3, u"1234", u"1234", 0},
      {0, u"abcd", u"abc", IDS_PASSWORD_DIFFERS},
      {0, u"abcd", u"abce", IDS_PASSWORD_DIFFERS},
      {0, u"ab d", u"ab d", IDS_PASSWORD_CHARS},
      {0, u"ab\u00e9d", u"ab\u00e9d", IDS_PASSWORD_CHARS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kn::CheckPasswordInput(c.mode, c.p, c.r), c.message) << std::string(c.p.begin(), c.p.end());
  uint8_t out[16];
  // Filled with a pattern first, so the comparison also proves that the unused tail is set to
  // zero.
  std::memset(out, 0xEE, sizeof out);
  kn::StorePasswordInput(u"ab12", out);
  // Two bytes per character, low byte first; the bytes not listed are zero.
  const uint8_t want[16] = {'a', 0, 'b', 0, '1', 0, '2', 0};
  EXPECT_EQ(std::memcmp(out, want, 16), 0);
}

TEST(ValueChecks, AccessoryPortHex) {
  EXPECT_EQ(kn::ParseRs232Hex(u"41 42 43"), (std::vector<uint8_t>{0x41, 0x42, 0x43}));
  // Other separators than a space work too, and a lone digit makes a byte of its own.
  EXPECT_EQ(kn::ParseRs232Hex(u"ff-0a,7"), (std::vector<uint8_t>{0xFF, 0x0A, 0x07}));
  // Empty text is a valid, empty list and not a refusal.
  EXPECT_EQ(kn::ParseRs232Hex(u""), std::vector<uint8_t>{});
  EXPECT_FALSE(kn::ParseRs232Hex(u"4g 42"));
  EXPECT_FALSE(kn::ParseRs232Hex(u"41 zz"));
  const uint8_t data[4] = {0x00, 0x0F, 0xA0, 0xFF};
  // Three characters per byte, with the space after the last one kept.
  EXPECT_EQ(kn::Rs232HexView(data, 4), u"00 0f a0 ff ");
  // 1024 bytes would need 3072 characters, so the view is cut at its limit.
  std::vector<uint8_t> big(1024, 0xAB);
  EXPECT_EQ(kn::Rs232HexView(big.data(), 1024).size(), size_t(kn::kMaxRs232View));
}

}  // namespace
