/*
 * Turns a console command id and its argument record into one encoded message for the unit.
 * FindCommand yields a row holding the reply time-out and a builder; the builder checks its param,
 * feeds a MessageWriter in wire order and returns what Finish gives, or 0 to refuse. Simple
 * commands are instances of three templates whose constants sit in the table, while the rest have
 * functions of their own. The bench tests share one builder, which reads the command from the
 * context, so the descriptor must be set before it runs.
 */
#include "plugins/protocol/command_table.h"

#include <cstring>

#include "common/bytes.h"
#include "plugins/protocol/commands.h"
#include "plugins/protocol/message_writer.h"
#include "plugins/protocol/parameter_image.h"

namespace kn {
namespace {

// Message types the console sends.
enum : uint8_t {
  MsgReadParameters = 0x29,
  MsgPoll2A = 0x2A,
  MsgCanFileStart = 0x2C,
  MsgCanFileData = 0x2D,
  MsgCanFileEnd = 0x2E,
  // The first payload byte picks the action: 0 reads, 2 writes.
  MsgWaypoints = 0x2F,
  // The first payload byte picks the action: 0x20 reads, 0x22 writes, 0x25 clears.
  MsgAccessoryIds = 0x27,
  MsgRequestPosition = 0x31,
  // Shared by many commands: restore defaults, odometer, panic, outputs and others go out under
  // this type, told apart by the item byte that leads the payload.
  MsgWriteParameters = 0x33,
  MsgPowerOff = 0x34,
  MsgResetUnit = 0x35,
  MsgFirmwareStart = 0x39,
  MsgFirmwareData = 0x3A,
  MsgFirmwareEnd = 0x3B,
  // The first payload byte is 5 for the stored range and 6 for the positions themselves.
  MsgStoredPositions = 0x3C,
  MsgRs232 = 0x3F,
  MsgDeviceInfo = 0x50,
  MsgDeviceTime = 0x51,
  MsgPassword = 0x52,
  MsgPoll53 = 0x53,
  MsgFieldTest = 0x54,
  MsgBenchTest = 0x55,
};

// Items of the 0x33 message whose ids the parameter image does not carry.
enum : uint8_t {
  ItemOutput = 0x20,
  ItemPanic = 0x23,
  ItemClearStoredPositions = 0x24,
  ItemOdometer = 0x25,
  ItemHourMeter = 0x2F,
  ItemOutputKind1 = 0x32,
  ItemOutputKind2 = 0x33,
  ItemDisarmed = 0x37,
  ItemParking = 0x38,
  ItemOutputKind3 = 0x57,
  ItemCalibrateIgnition = 0x92,
  ItemParameter182 = 0xB6,
  ItemDefaults = 0xFF,
};

// Fields are reached by byte offset, not through a cast to the record type, because callers need
// not align their records.
const uint8_t* At(const void* param, size_t offset) { return static_cast<const uint8_t*>(param) + offset; }

// A message whose payload never changes.
template <uint8_t Type, uint8_t... Payload>
int BuildFixed(ProtocolContext* c, const void*) {
  // The comma fold writes the bytes left to right: panic on becomes type 0x33 with payload 0x23,
  // 1. An empty pack, as for CmdReadDeviceInfo, sends the type with no payload.
  MessageWriter w(c, Type);
  (w.U8(Payload), ...);
  return w.Finish();
}

// Fixed leading bytes, then the one value the param points to.
template <typename T, uint8_t Type, uint8_t... Prefix>
int BuildValue(ProtocolContext* c, const void* param) {
  // The width of T fixes how many bytes are read from the param, so it must match what the caller
  // passes. CmdSetOdometer reads four bytes and sends them after 0x25.
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
  if (!param) return 0;
  MessageWriter w(c, Type);
  (w.U8(Prefix), ...);
  if constexpr (sizeof(T) == 1)
    w.U8(*At(param, 0));
  else if constexpr (sizeof(T) == 2)
    w.U16(Get16(At(param, 0)));
  else
    w.U32(Get32(At(param, 0)));
  return w.Finish();
}

// Fixed leading bytes, then `on` when the param byte is 1, else 0.
template <uint8_t Type, uint8_t Item, uint8_t On>
int BuildSwitch(ProtocolContext* c, const void* param) {
  // Refused before a writer exists; the caller sees length 0.
  if (!param) return 0;
  MessageWriter w(c, Type);
  w.U8(Item);
  w.U8(*At(param, 0) == 1 ? On : 0);
  return w.Finish();
}

int BuildNak(ProtocolContext* c, const void* param) {
  if (!param) return 0;
  MessageWriter w(c, MsgNak);
  // The wire order is the reverse of the record: the reason at byte 2 goes first, then the CRC
  // from byte 0.
  w.U8(*At(param, offsetof(NakRequest, reason)));
  w.U16(Get16(At(param, offsetof(NakRequest, crc))));
  return w.Finish();
}

constexpr int kMaxPasswordLength = 255;  // what its length byte can carry

int BuildVerifyPassword(ProtocolContext* c, const void* param) {
  if (!param) return 0;
  const char* text = static_cast<const char*>(param);
  // The scan reads at most 256 bytes. A 255-character text stops at its terminator with n = 255
  // and is sent; with no terminator in those bytes n reaches 256 and the text is refused.
  int n = 0;
  while (n <= kMaxPasswordLength && text[n] != 0) ++n;
  // A longer text would go out with a wrapped length byte and the unit would read it wrongly.
  if (n > kMaxPasswordLength) return 0;
  MessageWriter w(c, MsgPassword);
  w.U8(uint8_t(n));
  w.Bytes(text, n);
  return w.Finish();
}

int BuildWriteParameters(ProtocolContext* c, const void* param) {
  // Serves both CmdWriteParameters and CmdBenchWriteParameters, whose rows differ only in
  // time-out.
  return WriteParameterSet(static_cast<const uint8_t*>(param), c);
}

// Firmware images of kind 0 and 1 name themselves by one byte; others carry none.
void PutFirmwareKind(MessageWriter& w, int32_t kind) {
  if (kind == 0) w.U8(2);
  if (kind == 1) w.U8(4);
}

// Copies the whole record, so the param must span all of FirmwareRequest even for commands that
// use few of its fields. The copy also makes member access valid for an unaligned param.
bool LoadFirmwareRequest(const void* param, FirmwareRequest* r) {
  if (!param) return false;
  std::memcpy(r, param, sizeof *r);
  return true;
}

int BuildFirmwareStart(ProtocolContext* c, const void* param) {
  FirmwareRequest r;
  if (!LoadFirmwareRequest(param, &r)) return 0;
  MessageWriter w(c, MsgFirmwareStart);
  // The size comes first, so the optional kind byte ends the message: five payload bytes for kinds
  // 0 and 1, four for others.
  w.U32(r.value);
  PutFirmwareKind(w, r.kind);
  return w.Finish();
}

// Added to modem offsets so that both images share one address field: offset 0x400 goes out as
// 0x400 for kind 0 and 0x1000400 for kind 1.
constexpr uint32_t kModemImageBase = 0x1000000;

int BuildFirmwareData(ProtocolContext* c, const void* param) {
  FirmwareRequest r;
  if (!LoadFirmwareRequest(param, &r)) return 0;
  // Null data is accepted only with length 0. At the limit the payload is 4 + 2 + 1010 = 1016
  // bytes, the same ceiling the accessory, RS232 and CAN limits lead to.
  if (r.value16 > kMaxFirmwareDataPerSend || (r.value16 > 0 && !r.data)) return 0;
  const uint32_t address = r.kind == 0 ? r.value : r.kind == 1 ? r.value + kModemImageBase : 0;
  MessageWriter w(c, MsgFirmwareData);
  w.U32(address);
  w.U16(r.value16);
  w.Bytes(r.data, r.value16);
  return w.Finish();
}

int BuildFirmwareEnd(ProtocolContext* c, const void* param) {
  FirmwareRequest r;
  if (!LoadFirmwareRequest(param, &r)) return 0;
  MessageWriter w(c, MsgFirmwareEnd);
  w.U16(r.value16);
  // For kinds other than 0 and 1 no byte is written here, so the flag and size move up by one and
  // the payload is seven bytes instead of eight.
  PutFirmwareKind(w, r.kind);
  // Any flag value other than 1 is sent as 0.
  w.U8(r.flag == 1 ? 1 : 0);
  w.U32(r.value);
  return w.Finish();
}

int BuildReadStoredPositions(ProtocolContext* c, const void* param) {
  if (!param) return 0;
  MessageWriter w(c, MsgStoredPositions);
  // Sub-code 6 asks for the positions from first to last; CmdReadStoredPositionRange uses 5 under
  // the same type.
  w.U8(6);
  w.U16(Get16(At(param, offsetof(PositionRangeRequest, first))));
  w.U16(Get16(At(param, offsetof(PositionRangeRequest, last))));
  return w.Finish();
}

int BuildWriteWaypoints(ProtocolContext* c, const void* param) {
  if (!param) return 0;
  // The count is checked before any record is copied, since it also sets how many bytes are read
  // from the param.
  const int n = Get16(At(param, offsetof(WaypointWriteRequest, n)));
  if (n > kMaxWaypointsPerWrite) return 0;  // more would not fit in one frame with its CRC
  MessageWriter w(c, MsgWaypoints);
  w.U8(2);
  // These eight bytes are copied as they lie in memory, so the order of the four words in
  // WaypointWriteRequest is also the wire order.
  w.Bytes(param, int(offsetof(WaypointWriteRequest, records)));  // a, b, c, n
  w.Bytes(At(param, offsetof(WaypointWriteRequest, records)), n * int(kWaypointRecordSize));
  return w.Finish();
}

int BuildReadAccessoryIds(ProtocolContext* c, const void* param) {
  if (!param) return 0;
  MessageWriter w(c, MsgAccessoryIds);
  w.U8(0x20);
  w.U8(0);
  w.U16(Get16(At(param, 0)));
  // The caller chooses only the word before this one; the 100 is the same in every request.
  w.U16(100);
  return w.Finish();
}

int BuildWriteAccessoryIds(ProtocolContext* c, const void* param) {
  if (!param) return 0;
  AccessoryIdsRequest r;
  std::memcpy(&r, param, sizeof r);
  // A count of 0 may come with null ids and sends just the header. The limit gives 4 + 253 * 4 =
  // 1016 payload bytes.
  if (r.n > kMaxAccessoryIdsPerWrite || (r.n > 0 && !r.ids)) return 0;
  MessageWriter w(c, MsgAccessoryIds);
  w.U8(0x22);
  w.U8(0);
  w.U16(r.n);
  // Ids are loaded by byte offset, the third from byte 8, so the array is not indexed as uint32_t.
  for (int i = 0; i < r.n; ++i) w.U32(Load<uint32_t>(r.ids, size_t(i) * 4));
  return w.Finish();
}

int BuildOutputControl(ProtocolContext* c, const void* param) {
  if (!param) return 0;
  OutputRequest r;
  std::memcpy(&r, param, sizeof r);
  MessageWriter w(c, MsgWriteParameters);
  // The kind decides both the item byte and which fields follow. Kinds 1 and 2 send the item
  // alone, kind 0 puts b2 ahead of b1, and kind 3 sends seven bytes with b3 last.
  switch (r.kind) {
    case 0:
      w.U8(ItemOutput);
      w.U8(r.b2);
      w.U8(r.b1);
      break;
    case 1:
      w.U8(ItemOutputKind1);
      break;
    case 2:
      w.U8(ItemOutputKind2);
      break;
    case 3:
      w.U8(ItemOutputKind3);
      w.U8(r.b2);
      w.U16(r.w4);
      w.U16(r.w6);
      w.U8(r.b3);
      break;
    default:
      // An unknown kind leaves without Finish, so no message is completed.
      return 0;
  }
  return w.Finish();
}

int BuildSendRs232Data(ProtocolContext* c, const void* param) {
  if (!param) return 0;
  Rs232Request r;
  std::memcpy(&r, param, sizeof r);
  // The limit keeps the payload at 1 + 2 + 1013 = 1016 bytes; null data is accepted only with
  // length 0.
  if (r.length > kMaxRs232PerSend || (r.length > 0 && !r.data)) return 0;
  MessageWriter w(c, MsgRs232);
  w.U8(0x24);
  w.U16(r.length);
  w.Bytes(r.data, r.length);
  return w.Finish();
}

// Commands 32 and 34-43 share one builder; the sub-code follows the command being built.
int BuildBenchTest(ProtocolContext* c, const void* param) {
  struct SubCode {
    int command;
    uint8_t code;
  };
  static constexpr SubCode kSubCodes[] = {
      {CmdTestIdentify, 0x20},    {CmdTestGsr, 0x21},     {CmdTestIo, 0x22},     {CmdTestRs232, 0x23},
      {CmdTestGps, 0x24},         {CmdTestLed, 0x25},     {CmdTest433, 0x26},    {CmdTestGprs, 0x27},
      {CmdTestTemperature, 0x28}, {CmdTestVoltage, 0x29}, {CmdTestFinish, 0x80},
  };
  // The table points eleven rows at this one function, so the context is the only place that tells
  // them apart. A stale descriptor would build a different test.
  const int command = c->descriptor.command;
  MessageWriter w(c, MsgBenchTest);
  const SubCode* sub = nullptr;
  for (const SubCode& s : kSubCodes)
    if (s.command == command) sub = &s;
  // Reached only when the descriptor names a command missing from kSubCodes; the message then has
  // no payload.
  if (!sub) return w.Finish();
  // Only these three read the param, so the other tests accept null.
  const bool needsParam = command == CmdTestGps || command == CmdTestLed || command == CmdTestFinish;
  if (needsParam && !param) return 0;
  w.U8(sub->code);
  if (command == CmdTestGps) {
    w.U8(*At(param, offsetof(TestGpsRequest, option)));
    // The seconds lie at byte 4 of the record; the padding after the option is not sent, so on the
    // wire they follow it directly.
    w.U32(Get32(At(param, offsetof(TestGpsRequest, seconds))));
  } else if (command == CmdTestLed) {
    // A param byte of 1 becomes 3, anything else 0.
    w.U8(*At(param, 0) == 1 ? 3 : 0);
  } else if (command == CmdTestFinish) {
    // Exactly two bytes are taken from the param as they are.
    w.Bytes(param, 2);
  }
  return w.Finish();
}

int BuildCanFileStart(ProtocolContext* c, const void* param) {
  if (!param) return 0;
  MessageWriter w(c, MsgCanFileStart);
  // Size and kind are read separately, so the padding that ends the record is never touched.
  w.U32(Get32(At(param, offsetof(CanFileStartRequest, size))));
  w.U8(*At(param, offsetof(CanFileStartRequest, kind)));
  return w.Finish();
}

int BuildCanFileData(ProtocolContext* c, const void* param) {
  if (!param) return 0;
  // The data lie inside the record from byte 6, so only 6 + length bytes of the param are read and
  // a caller's buffer may be shorter than the full struct. The length must be checked before that
  // copy.
  const int length = Get16(At(param, offsetof(CanFileDataRequest, length)));
  if (length > kMaxCanDataPerSend) return 0;
  MessageWriter w(c, MsgCanFileData);
  w.U32(Get32(At(param, offsetof(CanFileDataRequest, offset))));
  w.U16(uint16_t(length));
  w.Bytes(At(param, offsetof(CanFileDataRequest, data)), length);
  return w.Finish();
}

// Marks the end row, one above the highest command id. A new command 51 would need this moved up,
// or FindCommand would stop at its row.
constexpr int kEndId = 51;

// One row per command: id, reply time-out in ms, builder. Rows must stay in ascending id order
// with the end row last; gaps such as 48 are allowed.
constexpr CommandRow kCommandTable[] = {
    {CmdAck, 0, BuildValue<uint16_t, MsgAck>},
    {CmdNak, 0, BuildNak},
    {CmdVerifyPassword, 2000, BuildVerifyPassword},
    {CmdReadParameters, 8000, BuildFixed<MsgReadParameters, kAllParameters>},
    {CmdWriteParameters, 8000, BuildWriteParameters},
    {CmdRestoreDefaults, 8000, BuildFixed<MsgWriteParameters, ItemDefaults>},
    {CmdReadDeviceInfo, 2000, BuildFixed<MsgDeviceInfo>},
    {CmdSetDeviceTime, 8000, BuildValue<uint32_t, MsgDeviceTime>},
    {CmdPowerOff, 8000, BuildValue<uint8_t, MsgPowerOff>},
    {CmdResetUnit, 8000, BuildValue<uint8_t, MsgResetUnit>},
    {CmdRequestPosition, 0, BuildValue<uint8_t, MsgRequestPosition>},
    {CmdClearStoredPositions, 8000, BuildFixed<MsgWriteParameters, ItemClearStoredPositions>},
    {CmdSetOdometer, 8000, BuildValue<uint32_t, MsgWriteParameters, ItemOdometer>},
    {CmdSetHourMeter, 8000, BuildValue<uint32_t, MsgWriteParameters, ItemHourMeter>},
    {CmdPanicOn, 8000, BuildFixed<MsgWriteParameters, ItemPanic, 1>},
    {CmdPanicOff, 8000, BuildFixed<MsgWriteParameters, ItemPanic, 0>},
    {CmdCalibrateIgnition, 8000, BuildFixed<MsgWriteParameters, ItemCalibrateIgnition>},
    {CmdFirmwareStart, 90500, BuildFirmwareStart},
    {CmdFirmwareData, 8000, BuildFirmwareData},
    {CmdFirmwareEnd, 8000, BuildFirmwareEnd},
    {CmdReadStoredPositionRange, 8000, BuildFixed<MsgStoredPositions, 5>},
    {CmdReadStoredPositions, 8000, BuildReadStoredPositions},
    {CmdReadWaypoints, 8000, BuildValue<uint16_t, MsgWaypoints, 0>},
    {CmdWriteWaypoints, 8000, BuildWriteWaypoints},
    {CmdReadAccessoryIds, 8000, BuildReadAccessoryIds},
    {CmdClearAccessoryIds, 8000, BuildFixed<MsgAccessoryIds, 0x25, 0>},
    {CmdWriteAccessoryIds, 8000, BuildWriteAccessoryIds},
    {CmdOutputControl, 8000, BuildOutputControl},
    {CmdDisarmedMode, 8000, BuildFixed<MsgWriteParameters, ItemDisarmed>},
    {CmdParkingMode, 8000, BuildSwitch<MsgWriteParameters, ItemParking, 1>},
    {CmdSendRs232Data, 8000, BuildSendRs232Data},
    {CmdGpsFieldTest, 0, BuildValue<uint8_t, MsgFieldTest>},
    {CmdTestIdentify, 7500, BuildBenchTest},
    {CmdBenchWriteParameters, 7500, BuildWriteParameters},
    {CmdTestGsr, 7500, BuildBenchTest},
    {CmdTestIo, 7500, BuildBenchTest},
    {CmdTestRs232, 7500, BuildBenchTest},
    {CmdTestGps, 90500, BuildBenchTest},
    {CmdTestLed, 2500, BuildBenchTest},
    {CmdTest433, 20500, BuildBenchTest},
    {CmdTestGprs, 7500, BuildBenchTest},
    {CmdTestTemperature, 7500, BuildBenchTest},
    {CmdTestVoltage, 7500, BuildBenchTest},
    {CmdTestFinish, 4500, BuildBenchTest},
    {CmdWriteParameter182, 8000, BuildFixed<MsgWriteParameters, ItemParameter182>},
    {CmdCanFileStart, 8000, BuildCanFileStart},
    {CmdCanFileData, 8000, BuildCanFileData},
    {CmdCanFileEnd, 8000, BuildValue<uint16_t, MsgCanFileEnd>},
    {CmdPollReply2A, 0, BuildFixed<MsgPoll2A>},
    {CmdPollReply53, 0, BuildFixed<MsgPoll53>},
    {kEndId, 0, nullptr},
};

// Checks the table at compile time. A repeated id fails because it is not above the last one, a
// row without a builder fails unless it is the end row, and the final id must be kEndId, which
// guarantees that the loop in FindCommand terminates.
constexpr bool TableInIdOrder() {
  int last = -1;
  for (const CommandRow& row : kCommandTable) {
    if (row.id <= last || (row.id != kEndId && !row.build)) return false;
    last = row.id;
  }
  return last == kEndId;
}
static_assert(TableInIdOrder());

}  // namespace

const CommandRow* FindCommand(int id) {
  // Stops before comparing the end row, so asking for 51 gives null, as do 48 and negative ids,
  // and its null builder is never handed out.
  for (const CommandRow* row = kCommandTable; row->id != kEndId; ++row)
    if (row->id == id) return row;
  return nullptr;
}

}  // namespace kn
