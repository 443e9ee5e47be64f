/*
 * Checks the bytes and the timeout that each protocol command produces. Cases() lists a command
 * id, its parameter bytes and the expected message body; the main test builds each row on a fresh
 * context that has already taken a unit's frame, then compares the result unescaped, by CRC and as
 * a finished frame. The remaining tests cover null parameters, a builder shared by several
 * commands and the id lookup. Small helpers produce parameter records and bodies, and the larger
 * data they point to lives in constants at namespace scope.
 */
#include "plugins/protocol/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plugins/protocol/parameter_image.h"
#include "protocol_fixture.h"
#include "support/hex.h"

using namespace kn_test;

namespace {

// Used twice: UnitContext feeds a frame with this header and device id, and the expected messages
// are built with the same pair, so a match shows that the context took them over.
constexpr uint8_t kHeader = 0xA3;
constexpr uint32_t kDevice = 0x11223344;

// Gives the record's raw object bytes, as a caller would pass them. A pointer member is copied as
// an address, so the data it points to must outlive the returned vector; T must be trivially
// copyable.
template <typename T>
std::vector<uint8_t> Rec(const T& record) {
  std::vector<uint8_t> v(sizeof record);
  std::memcpy(v.data(), &record, sizeof record);
  return v;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Counts up from first and wraps after 0xFF, so a shifted or missing byte shows. Long runs also
// hit the values that need escaping: with first 0x20, element 225 is 0x01.
std::vector<uint8_t> Filled(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
  return v;
}

std::vector<uint8_t> Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// One row of the table. body[0] is the message type and the rest its payload; header, device id
// and CRC are added by the test. The timeout is compared for refused rows as well.
struct Case {
  std::string name;
  int id;
  std::vector<uint8_t> param;  // empty: a null param
  std::vector<uint8_t> body;   // type and payload; empty: refused
  int timeout;
};

// Data that pointer-carrying records point to; they outlive the cases.
const std::vector<uint8_t> kData1011 = Filled(1011, 0x20);
// One id more than the 253 a message can hold, so the refused count of 254 still points at real
// data. The ids differ in their low byte, which makes a wrong order visible.
const std::vector<uint32_t> kIds = [] {
  std::vector<uint32_t> v(254);
  for (size_t i = 0; i < v.size(); ++i) v[i] = 0x01000000u + uint32_t(i);
  return v;
}();
// One byte beyond the longest accepted length of 1013, so the refused row also has a valid source.
const std::vector<uint8_t> kRs232 = Filled(1014, 0x30);

// Fields not passed stay zero. In the data rows value is the offset and value16 the number of
// bytes behind data; in the end rows value16 goes out first, so 0xBEEF appears as ef be.
FirmwareRequest Firmware(int32_t kind, uint32_t value, uint16_t value16, uint8_t flag = 0,
                         const uint8_t* data = nullptr) {
  FirmwareRequest r{};
  r.kind = kind;
  r.value = value;
  r.value16 = value16;
  r.flag = flag;
  r.data = data;
  return r;
}

// Four little-endian words followed by the records; the fourth word is the record count. The same
// bytes serve as the parameter and, after 2f 02, as the expected payload.
std::vector<uint8_t> Waypoints(uint16_t n) {
  std::vector<uint8_t> v = Cat({Le16(1), Le16(2), Le16(3), Le16(n)});
  auto records = Filled(size_t(n) * kn::kWaypointRecordSize, 0x40);
  v.insert(v.end(), records.begin(), records.end());
  return v;
}

// The record holds a pointer into kIds, so n may not exceed its 254 entries.
std::vector<uint8_t> AccessoryIds(uint16_t n) {
  AccessoryIdsRequest r{};
  r.n = n;
  r.ids = kIds.data();
  return Rec(r);
}
// The expected counterpart of AccessoryIds(n): sub-code bytes, the count, then each id low byte
// first, so 0x01000001 becomes 01 00 00 01.
std::vector<uint8_t> AccessoryBody(uint16_t n) {
  std::vector<uint8_t> v = Cat({Hex("27 22 00"), Le16(n)});
  for (uint16_t i = 0; i < n; ++i)
    for (int b = 0; b < 4; ++b) v.push_back(uint8_t(kIds[i] >> (8 * b)));
  return v;
}

// n may be at most 1014, the size of the buffer the record points to.
std::vector<uint8_t> Rs232(uint16_t n) {
  Rs232Request r{};
  r.length = n;
  r.data = kRs232.data();
  return Rec(r);
}

// Unlike the firmware and RS232 requests, the data follows the offset and length inline instead of
// through a pointer. The message carries these bytes unchanged after type 2d, so rows use the
// helper on both sides.
std::vector<uint8_t> CanData(uint16_t n) {
  std::vector<uint8_t> v = Cat({Hex("80 00 00 00"), Le16(n), Filled(n, 0x50)});
  return v;
}

// n characters plus the terminating zero. The message has a one-byte length instead of the zero:
// 255 still fits, while 256 would turn into 0 and must be refused.
std::vector<uint8_t> Password(size_t n) {
  std::vector<uint8_t> v(n, 'p');
  v.push_back(0);
  return v;
}

// The fields have distinct values so that a row shows which of them go out and in what order: kind
// 3 sends 02, then 05 04 and 07 06 as little-endian words, then 03.
OutputRequest Output(uint8_t kind) { return OutputRequest{kind, 0x01, 0x02, 0x03, 0x0405, 0x0607}; }

// The size limits come in pairs around one boundary. A head without type takes 5 bytes and the CRC
// 2, so a body of 1017 bytes makes 1024: firmware data of 1010, for example, is 1 type byte, 4
// offset bytes, 2 length bytes and the data. One byte more is refused, as with 36 waypoints, whose
// body is 2 + 8 + 36 * 28 = 1018.
std::vector<Case> Cases() {
  std::vector<uint8_t> image(kn::kParameterImageSize, 0);
  // Marks parameter 4 as present; its one-byte value sits at offset 475. The write rows therefore
  // expect 33 04 09, with nothing sent for parameters whose presence bit is clear.
  kn::SetPresenceBit(image.data(), 4);
  image[475] = 9;
  // An empty body is the mark of a row whose build must end with length 0.
  const std::vector<uint8_t> refused;
  return {
      {"ack", CmdAck, Le16(0x1234), Hex("02 34 12"), 0},
      {"nak", CmdNak, Rec(NakRequest{0x1234, 'S'}), Hex("03 53 34 12"), 0},
      {"password", CmdVerifyPassword, Password(3), Hex("52 03 70 70 70"), 2000},
      {"password empty", CmdVerifyPassword, Password(0), Hex("52 00"), 2000},
      {"password 255", CmdVerifyPassword, Password(255), Cat({Hex("52 ff"), std::vector<uint8_t>(255, 'p')}), 2000},
      {"password 256: length byte would wrap", CmdVerifyPassword, Password(256), refused, 2000},
      {"read parameters", CmdReadParameters, {}, Hex("29 ff"), 8000},
      {"write parameters", CmdWriteParameters, image, Hex("33 04 09"), 8000},
      {"restore defaults", CmdRestoreDefaults, {}, Hex("33 ff"), 8000},
      {"device info", CmdReadDeviceInfo, {}, Hex("50"), 2000},
      {"device time", CmdSetDeviceTime, Hex("04 03 02 01"), Hex("51 04 03 02 01"), 8000},
      {"power off", CmdPowerOff, Hex("07"), Hex("34 07"), 8000},
      {"reset", CmdResetUnit, Hex("01"), Hex("35 01"), 8000},
      {"request position", CmdRequestPosition, Hex("02"), Hex("31 02"), 0},
      {"clear stored positions", CmdClearStoredPositions, {}, Hex("33 24"), 8000},
      {"odometer", CmdSetOdometer, Hex("d0 c0 b0 a0"), Hex("33 25 d0 c0 b0 a0"), 8000},
      {"hour meter", CmdSetHourMeter, Hex("01 02 03 04"), Hex("33 2f 01 02 03 04"), 8000},
      {"panic on", CmdPanicOn, {}, Hex("33 23 01"), 8000},
      {"panic off", CmdPanicOff, {}, Hex("33 23 00"), 8000},
      {"calibrate ignition", CmdCalibrateIgnition, {}, Hex("33 92"), 8000},
      {"firmware start kind 0", CmdFirmwareStart, Rec(Firmware(0, 0x12345, 0)), Hex("39 45 23 01 00 02"), 90500},
      {"firmware start kind 1", CmdFirmwareStart, Rec(Firmware(1, 0x12345, 0)), Hex("39 45 23 01 00 04"), 90500},
      {"firmware start kind 2", CmdFirmwareStart, Rec(Firmware(2, 0x12345, 0)), Hex("39 45 23 01 00"), 90500},
      {"firmware data kind 0", CmdFirmwareData, Rec(Firmware(0, 0x200, 3, 0, kData1011.data())),
       Hex("3a 00 02 00 00 03 00 20 21 22"), 8000},
      {"firmware data kind 1 adds the modem base", CmdFirmwareData, Rec(Firmware(1, 0x200, 1, 0, kData1011.data())),
       Hex("3a 00 02 00 01 01 00 20"), 8000},
      {"firmware data other kind sends offset 0", CmdFirmwareData, Rec(Firmware(3, 0x200, 1, 0, kData1011.data())),
       Hex("3a 00 00 00 00 01 00 20"), 8000},
      {"firmware data 1010", CmdFirmwareData, Rec(Firmware(0, 0, 1010, 0, kData1011.data())),
       Cat({Hex("3a 00 00 00 00 f2 03"), {kData1011.begin(), kData1011.begin() + 1010}}), 8000},
      {"firmware data 1011", CmdFirmwareData, Rec(Firmware(0, 0, 1011, 0, kData1011.data())), refused, 8000},
      {"firmware data without bytes", CmdFirmwareData, Rec(Firmware(0, 0, 4, 0, nullptr)), refused, 8000},
      {"firmware end kind 0", CmdFirmwareEnd, Rec(Firmware(0, 0x1000, 0xBEEF, 1)), Hex("3b ef be 02 01 00 10 00 00"),
       8000},
      {"firmware end kind 1 flag 2", CmdFirmwareEnd, Rec(Firmware(1, 0x1000, 0xBEEF, 2)),
       Hex("3b ef be 04 00 00 10 00 00"), 8000},
      {"firmware end kind 5", CmdFirmwareEnd, Rec(Firmware(5, 0x1000, 0xBEEF, 1)), Hex("3b ef be 01 00 10 00 00"),
       8000},
      {"stored position range", CmdReadStoredPositionRange, {}, Hex("3c 05"), 8000},
      {"stored positions", CmdReadStoredPositions, Rec(PositionRangeRequest{1, 0x0203}), Hex("3c 06 01 00 03 02"),
       8000},
      {"read waypoints", CmdReadWaypoints, Le16(0x0102), Hex("2f 00 02 01"), 8000},
      {"write waypoints", CmdWriteWaypoints, Waypoints(1),
       Cat({Hex("2f 02 01 00 02 00 03 00 01 00"), Filled(28, 0x40)}), 8000},
      {"write waypoints 35", CmdWriteWaypoints, Waypoints(35), Cat({Hex("2f 02"), Waypoints(35)}), 8000},
      {"write waypoints 36: no room for the CRC", CmdWriteWaypoints, Waypoints(36), refused, 8000},
      {"write waypoints 37", CmdWriteWaypoints, Waypoints(37), refused, 8000},
      {"read accessory ids", CmdReadAccessoryIds, Le16(5), Hex("27 20 00 05 00 64 00"), 8000},
      {"clear accessory ids", CmdClearAccessoryIds, {}, Hex("27 25 00"), 8000},
      {"write accessory ids", CmdWriteAccessoryIds, AccessoryIds(2), Hex("27 22 00 02 00 00 00 00 01 01 00 00 01"),
       8000},
      {"write accessory ids 0", CmdWriteAccessoryIds, AccessoryIds(0), Hex("27 22 00 00 00"), 8000},
      {"write accessory ids 253", CmdWriteAccessoryIds, AccessoryIds(253), AccessoryBody(253), 8000},
      {"write accessory ids 254", CmdWriteAccessoryIds, AccessoryIds(254), refused, 8000},
      {"output kind 0", CmdOutputControl, Rec(Output(0)), Hex("33 20 02 01"), 8000},
      {"output kind 1", CmdOutputControl, Rec(Output(1)), Hex("33 32"), 8000},
      {"output kind 2", CmdOutputControl, Rec(Output(2)), Hex("33 33"), 8000},
      {"output kind 3", CmdOutputControl, Rec(Output(3)), Hex("33 57 02 05 04 07 06 03"), 8000},
      {"output kind 4", CmdOutputControl, Rec(Output(4)), refused, 8000},
      {"disarmed", CmdDisarmedMode, {}, Hex("33 37"), 8000},
      {"parking on", CmdParkingMode, Hex("01"), Hex("33 38 01"), 8000},
      {"parking other byte", CmdParkingMode, Hex("02"), Hex("33 38 00"), 8000},
      {"rs232", CmdSendRs232Data, Rs232(3), Hex("3f 24 03 00 30 31 32"), 8000},
      {"rs232 1013", CmdSendRs232Data, Rs232(1013), Cat({Hex("3f 24 f5 03"), {kRs232.begin(), kRs232.begin() + 1013}}),
       8000},
      {"rs232 1014", CmdSendRs232Data, Rs232(1014), refused, 8000},
      {"gps field test", CmdGpsFieldTest, Hex("03"), Hex("54 03"), 0},
      {"test identify", CmdTestIdentify, {}, Hex("55 20"), 7500},
      {"bench write parameters", CmdBenchWriteParameters, image, Hex("33 04 09"), 7500},
      {"test gsr", CmdTestGsr, {}, Hex("55 21"), 7500},
      {"test io", CmdTestIo, {}, Hex("55 22"), 7500},
      {"test rs232", CmdTestRs232, {}, Hex("55 23"), 7500},
      {"test gps", CmdTestGps, Rec(TestGpsRequest{2, 0x0A0B0C0D}), Hex("55 24 02 0d 0c 0b 0a"), 90500},
      {"test led on", CmdTestLed, Hex("01"), Hex("55 25 03"), 2500},
      {"test led other byte", CmdTestLed, Hex("05"), Hex("55 25 00"), 2500},
      {"test 433", CmdTest433, {}, Hex("55 26"), 20500},
      {"test gprs", CmdTestGprs, {}, Hex("55 27"), 7500},
      {"test temperature", CmdTestTemperature, {}, Hex("55 28"), 7500},
      {"test voltage", CmdTestVoltage, {}, Hex("55 29"), 7500},
      {"test finish", CmdTestFinish, Hex("01 09"), Hex("55 80 01 09"), 4500},
      {"parameter 182", CmdWriteParameter182, {}, Hex("33 b6"), 8000},
      {"can file start", CmdCanFileStart, Rec(CanFileStartRequest{0x1234, 1}), Hex("2c 34 12 00 00 01"), 8000},
      {"can file data", CmdCanFileData, CanData(2), Hex("2d 80 00 00 00 02 00 50 51"), 8000},
      {"can file data 1010", CmdCanFileData, CanData(1010), Cat({Hex("2d"), CanData(1010)}), 8000},
      {"can file data 1011", CmdCanFileData, CanData(1011), refused, 8000},
      {"can file end", CmdCanFileEnd, Le16(0xCDEF), Hex("2e ef cd"), 8000},
      {"poll reply 2a", CmdPollReply2A, {}, Hex("2a"), 0},
      {"poll reply 53", CmdPollReply53, {}, Hex("53"), 0},
  };
}

// A context that has taken a unit's frame, so messages carry its header and device id.
struct UnitContext : ContextPtr {
  UnitContext() {
    // The frame itself may be recorded as an event, so the list is cleared afterwards and a test
    // starts with none.
    Feed(p, UnitFrame(Message(kHeader, 0x2A, kDevice, {})));
    Events().clear();
  }
};

}  // namespace

TEST(CommandTable, EveryCommandBuildsItsMessageAndTimeout) {
  std::set<int> covered;
  for (const Case& k : Cases()) {
    SCOPED_TRACE(k.name);
    covered.insert(k.id);
    // A fresh context for each row keeps a result from depending on the command built before it.
    UnitContext c;
    FrameDescriptor* d = ProtocolBuildCommand(c, k.id, k.param.empty() ? nullptr : k.param.data());
    EXPECT_EQ(d->command, k.id);
    EXPECT_EQ(d->timeout, k.timeout);
    // A refusal still returns a descriptor with command and timeout filled in; length 0 is what
    // tells the caller that there is nothing to send.
    if (k.body.empty()) {
      EXPECT_EQ(d->length, 0);
      continue;
    }
    ASSERT_GT(d->length, 0);
    auto expected = Message(kHeader, k.body[0], kDevice, {k.body.begin() + 1, k.body.end()});
    auto raw = Unescape(d->bytes, d->length);
    // The CRC covers the unescaped message from the header to the last payload byte and is
    // appended low byte first.
    const uint16_t crc = kn::Crc16Xmodem(expected.data(), expected.size());
    EXPECT_EQ(d->crc, crc);
    expected.push_back(uint8_t(crc));
    expected.push_back(uint8_t(crc >> 8));
    EXPECT_EQ(ToHex(raw), ToHex(expected));
    // UnitFrame adds its own CRC, so the two bytes appended above are left out again. This
    // comparison covers the start and end bytes and the escaping, which the unescaped one cannot
    // see.
    EXPECT_EQ(std::vector<uint8_t>(d->bytes, d->bytes + d->length), UnitFrame({expected.begin(), expected.end() - 2}));
  }
  // Ids run from 0 to 50 with a gap at 48. Comparing whole sets catches a command without a row as
  // well as a row with an id outside the table.
  std::set<int> all;
  for (int id = 0; id <= 50; ++id)
    if (id != 48) all.insert(id);
  EXPECT_EQ(covered, all) << "every command of the table has a case";
}

TEST(CommandTable, BuildersThatReadAParamRefuseANullOne) {
  // Commands that Cases() builds successfully from an empty param must stay out of this list. A
  // new builder that reads its param belongs in it, since it has to check for null before the
  // first access.
  for (int id :
       {0, 1, 2, 4, 7, 8, 9, 10, 12, 13, 17, 18, 19, 21, 22, 23, 24, 26, 27, 29, 30, 31, 33, 37, 38, 43, 45, 46, 47}) {
    SCOPED_TRACE(id);
    UnitContext c;
    EXPECT_EQ(ProtocolBuildCommand(c, id, nullptr)->length, 0);
  }
}

TEST(CommandTable, SharedTestBuilderFollowsTheCommandBeingBuilt) {
  // The same builder serves eleven commands; each build must take its own sub-code, also
  // right after another command of the set was built on the same context.
  UnitContext c;
  const uint8_t led = 1;
  ASSERT_GT(ProtocolBuildCommand(c, CmdTestLed, &led)->length, 0);
  FrameDescriptor* d = ProtocolBuildCommand(c, CmdTestVoltage, nullptr);
  auto raw = Unescape(d->bytes, d->length);
  // 1 header, 1 type, 4 device id, 1 sub-code and 2 CRC bytes make 9, which puts the sub-code at
  // index 6.
  ASSERT_EQ(raw.size(), 9u);  // head, sub-code, CRC
  EXPECT_EQ(raw[1], 0x55);
  EXPECT_EQ(raw[6], 0x29);
  EXPECT_EQ(d->timeout, 7500);
}

TEST(CommandTable, FindCommandWalksToTheEndRow) {
  EXPECT_NE(kn::FindCommand(0), nullptr);
  EXPECT_NE(kn::FindCommand(50), nullptr);
  // 48 is the gap inside the id range; the others lie outside it. A search for them has to stop at
  // the end row and give null.
  for (int id : {48, 51, 52, -1}) EXPECT_EQ(kn::FindCommand(id), nullptr) << id;
}
