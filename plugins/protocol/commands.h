#pragma once
// ProtocolCommand ids and the argument records their builders read.
#include <cstddef>
#include <cstdint>

#include "common/waypoint.h"

enum ProtocolCommand : int {
  CmdAck = 0,
  CmdNak = 1,
  CmdVerifyPassword = 2,
  CmdReadParameters = 3,
  CmdWriteParameters = 4,
  CmdRestoreDefaults = 5,
  CmdReadDeviceInfo = 6,
  CmdSetDeviceTime = 7,
  CmdPowerOff = 8,
  CmdResetUnit = 9,
  CmdRequestPosition = 10,
  CmdClearStoredPositions = 11,
  CmdSetOdometer = 12,
  CmdSetHourMeter = 13,
  CmdPanicOn = 14,
  CmdPanicOff = 15,
  CmdCalibrateIgnition = 16,
  CmdFirmwareStart = 17,
  CmdFirmwareData = 18,
  CmdFirmwareEnd = 19,
  CmdReadStoredPositionRange = 20,
  CmdReadStoredPositions = 21,
  CmdReadWaypoints = 22,
  CmdWriteWaypoints = 23,
  CmdReadAccessoryIds = 24,
  CmdClearAccessoryIds = 25,
  CmdWriteAccessoryIds = 26,
  CmdOutputControl = 27,
  CmdDisarmedMode = 28,
  CmdParkingMode = 29,
  CmdSendRs232Data = 30,
  CmdGpsFieldTest = 31,
  CmdTestIdentify = 32,
  CmdBenchWriteParameters = 33,
  CmdTestGsr = 34,
  CmdTestIo = 35,
  CmdTestRs232 = 36,
  CmdTestGps = 37,
  CmdTestLed = 38,
  CmdTest433 = 39,
  CmdTestGprs = 40,
  CmdTestTemperature = 41,
  CmdTestVoltage = 42,
  CmdTestFinish = 43,
  CmdWriteParameter182 = 44,
  CmdCanFileStart = 45,
  CmdCanFileData = 46,
  CmdCanFileEnd = 47,
  // there is no command 48
  CmdPollReply2A = 49,
  CmdPollReply53 = 50,
};

// Argument records. Builders read them field by field, so callers need not align them.

struct NakRequest {  // CmdNak
  uint16_t crc;
  uint8_t reason;
};
static_assert(offsetof(NakRequest, reason) == 2);

struct FirmwareRequest {  // CmdFirmwareStart, CmdFirmwareData, CmdFirmwareEnd
  int32_t kind;           // 0 application, 1 modem; other kinds carry no kind byte
  uint32_t value;         // image size (17, 19) or offset (18)
  uint16_t value16;       // data length (18) or checksum (19)
  uint8_t flag;           // 19: 1 when both parts are done
  const uint8_t* data;    // 18
};
static_assert(offsetof(FirmwareRequest, value16) == 8);
static_assert(offsetof(FirmwareRequest, flag) == 10);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(FirmwareRequest, data) == 12);
static_assert(sizeof(FirmwareRequest) == 16);
#endif

struct PositionRangeRequest {  // CmdReadStoredPositions
  uint16_t first;
  uint16_t last;
};

constexpr int kMaxWaypointsPerWrite = 35;  // 36 would not leave room for the CRC

struct WaypointWriteRequest {  // CmdWriteWaypoints: the records follow the four words
  uint16_t a;
  uint16_t b;
  uint16_t c;
  uint16_t n;
  uint8_t records[kMaxWaypointsPerWrite * kn::kWaypointRecordSize];
};
static_assert(offsetof(WaypointWriteRequest, records) == 8);

constexpr int kMaxAccessoryIdsPerWrite = 253;

struct AccessoryIdsRequest {  // CmdWriteAccessoryIds
  uint16_t n;
  const uint32_t* ids;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(AccessoryIdsRequest, ids) == 4);
#endif

struct OutputRequest {  // CmdOutputControl
  uint8_t kind;         // 0-3
  uint8_t b1;
  uint8_t b2;
  uint8_t b3;
  uint16_t w4;
  uint16_t w6;
};
static_assert(offsetof(OutputRequest, w4) == 4 && offsetof(OutputRequest, w6) == 6);
static_assert(sizeof(OutputRequest) == 8);

constexpr int kMaxRs232PerSend = 1013;

struct Rs232Request {  // CmdSendRs232Data
  uint16_t length;
  const uint8_t* data;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(Rs232Request, data) == 4);
#endif

struct TestGpsRequest {  // CmdTestGps
  uint8_t option;
  uint32_t seconds;  // since 2000-01-01 00:00 local time
};
static_assert(offsetof(TestGpsRequest, seconds) == 4);

struct CanFileStartRequest {  // CmdCanFileStart
  uint32_t size;
  uint8_t kind;
};
static_assert(offsetof(CanFileStartRequest, kind) == 4);

constexpr int kMaxCanDataPerSend = 1010;
constexpr int kMaxFirmwareDataPerSend = 1010;

struct CanFileDataRequest {  // CmdCanFileData: the data follow the length
  uint32_t offset;
  uint16_t length;
  uint8_t data[kMaxCanDataPerSend];
};
static_assert(offsetof(CanFileDataRequest, length) == 4 && offsetof(CanFileDataRequest, data) == 6);
