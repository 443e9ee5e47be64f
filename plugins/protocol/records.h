#pragma once
// Records the reply and report decoders hand to the console. The console stores and reads
// them by offset (position logs are files of PositionRecords), so every layout is fixed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/waypoint.h"
#include "plugins/protocol/protocol.h"

namespace kn {

// ---- PositionRecord: 6705 bytes, fields at odd offsets, so kept as bytes ----------------
namespace pos {
constexpr size_t Presence = 0;       // u8[32]: bit k = console position field k present
constexpr size_t ReceivedAt = 32;    // i64, seconds since 1970-01-01 UTC
constexpr size_t ContentFlags = 40;  // bit 1 extra data, bit 4 block list
constexpr size_t BlockBByte7 = 41;
constexpr size_t FrameCrc = 42;    // u16, live reports only
constexpr size_t ReportWord = 44;  // u16, the stored-report sequence
constexpr size_t Year = 46;        // u16
constexpr size_t Month = 48;
constexpr size_t Day = 49;
constexpr size_t Hour = 50;
constexpr size_t Minute = 51;
constexpr size_t Second = 52;
constexpr size_t OptionFlags = 53;
constexpr size_t BlockBWord = 54;  // u16, minutes
constexpr size_t Latitude = 56;    // i32 micro-degrees
constexpr size_t Longitude = 60;
constexpr size_t Status = 64;  // u8[27], status word bits
constexpr size_t StatusCount = 27;
constexpr size_t Speed = 91;
constexpr size_t BlockA0 = 92;  // u32
constexpr size_t BlockA4 = 96;  // u16
constexpr size_t BlockA6Bit6 = 98;
constexpr size_t BlockA6Bit7 = 99;
constexpr size_t BlockA6Bit5 = 100;
constexpr size_t BlockA7Low = 101;
constexpr size_t BlockA7High = 102;
constexpr size_t BlockA6Low = 103;  // low nibble times 5
constexpr size_t BlockB0 = 104;     // u8[4]
constexpr size_t Option3 = 108;     // u32 metres
constexpr size_t Option4 = 112;     // u32 minutes
constexpr size_t Option5 = 116;     // u32
constexpr size_t Option6A = 120;    // u16 millivolts (or block B byte 6 times 200)
constexpr size_t Option6B = 122;    // u16 minutes
constexpr size_t DigitA = 124;
constexpr size_t DigitB = 126;
constexpr size_t WordC = 128;
constexpr size_t WordD = 130;
constexpr size_t Option7 = 132;  // u32, also items 0xF5 and 0xF6
constexpr size_t ItemF5Byte = 136;
constexpr size_t ItemF6Byte = 137;
constexpr size_t ExtraLength = 138;  // u16
constexpr size_t ExtraData = 140;    // 4 bytes: address of the extra block (32-bit build)
constexpr size_t CellByte0 = 144;
constexpr size_t CellByte5 = 145;
constexpr size_t CellCount = 146;
constexpr size_t CellWord = 148;  // u32
constexpr size_t Cells = 152;
constexpr size_t CellSize = 12, MaxCells = 46;
constexpr size_t EventPresent = 704;
constexpr size_t EventCount = 706;  // u16
constexpr size_t Events = 708;
constexpr size_t EventSize = 20, MaxEvents = 100;
constexpr size_t SamplePresent = 2708;
constexpr size_t SampleHead0 = 2709;
constexpr size_t SampleHead1 = 2710;
constexpr size_t SampleCount = 2711;
constexpr size_t Samples = 2712;
constexpr size_t SampleSize = 32, MaxSamples = 100;
constexpr size_t Block7Present = 5912;
constexpr size_t Block7Mask = 5916;
constexpr size_t Block7Value1 = 5920;
constexpr size_t Block7Value2 = 5924;
constexpr size_t Block7Fields = 5928;
constexpr size_t Block7Bit30 = 5955;
constexpr size_t Block7Count = 5960;
constexpr size_t Block7Data = 5961;
constexpr size_t Block7DataSize = 40;
constexpr size_t Block8Present = 6001;
constexpr size_t Block8Byte = 6003;
constexpr size_t Block8Count = 6004;
constexpr size_t Block8TimeA = 6005;  // u16 year, u8 month, u8 day, u16 hour, u8 minute, u8 second
constexpr size_t Block8TimeB = 6013;
constexpr size_t Block8Data = 6021;
constexpr size_t Block8DataSize = 64, MaxBlock8Count = 31;
constexpr size_t Block9Present = 6085;
constexpr size_t Block9Count = 6087;
constexpr size_t Block9Byte = 6088;
constexpr size_t Block9Entries = 6089;
constexpr size_t Block9EntrySize = 16, MaxBlock9Entries = 30;
constexpr size_t Block18Present = 6569;
constexpr size_t Block18Byte = 6571;
constexpr size_t Block18Count = 6572;
constexpr size_t Block18Value1 = 6573;
constexpr size_t Block18Value2 = 6577;
constexpr size_t Block18Entries = 6581;
constexpr size_t Block18EntrySize = 4, MaxBlock18Entries = 30;
constexpr size_t ItemF7 = 6701;  // u32
constexpr size_t Size = 6705;

// The areas follow one another without gaps.
static_assert(Cells + MaxCells * CellSize == EventPresent);
static_assert(Events + MaxEvents * EventSize == SamplePresent);
static_assert(Samples + MaxSamples * SampleSize == Block7Present);
static_assert(Block7Data + Block7DataSize == Block8Present);
static_assert(Block8TimeB == Block8TimeA + 8 && Block8Data == Block8TimeB + 8);
static_assert(Block8Data + Block8DataSize == Block9Present && 2 * MaxBlock8Count + 2 == Block8DataSize);
static_assert(Block9Entries + MaxBlock9Entries * Block9EntrySize == Block18Present);
static_assert(Block18Entries + MaxBlock18Entries * Block18EntrySize == ItemF7);
static_assert(ItemF7 + 4 == Size);
static_assert(Status + StatusCount == Speed);
}  // namespace pos

struct PositionRecord {
  uint8_t bytes[pos::Size];
};
static_assert(sizeof(PositionRecord) == 6705);

// The extra block is referenced by its address in the 4 bytes at offset 140, which holds one
// only in the 32-bit build; a 64-bit build leaves them 0 and reaches the block otherwise.
inline const uint8_t* GetExtraData(const PositionRecord& r) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  static_assert(sizeof(void*) == 4);
  return reinterpret_cast<const uint8_t*>(uintptr_t(Get32(r.bytes + pos::ExtraData)));
#else
  (void)r;
  return nullptr;
#endif
}
inline void SetExtraData(PositionRecord& r, const uint8_t* block) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  Put32(r.bytes + pos::ExtraData, uint32_t(reinterpret_cast<uintptr_t>(block)));
#else
  (void)r;
  (void)block;
#endif
}

// ---- DeviceInfo: 276 bytes, event 6 -------------------------------------------------------
struct DeviceInfo {
  uint32_t family;  // 1 for header byte 0xAC, 2 for 0xAD, else 0
  uint32_t deviceId;
  char text0[32];
  char text1[32];
  char text2[20];
  char text3[32];
  char text8[20];
  char text13[20];
  char text14[20];
  uint8_t zero184[4];
  uint8_t blAddress[6];
  uint8_t zero194[2];
  char blAddressText[18];
  uint8_t zero214[2];
  uint8_t value5;
  uint8_t deviceType;
  uint8_t value4;
  uint8_t flag7;
  uint8_t key[16];
  uint32_t value12;
  uint32_t value11;
  uint8_t zero244[4];
  uint32_t capability0;
  uint8_t capability[13];  // capabilities 1-13
  uint8_t hasField15;
  uint8_t bytes15[8];
  uint8_t zero274[2];
};
static_assert(sizeof(DeviceInfo) == 276);
static_assert(offsetof(DeviceInfo, deviceId) == 4);
static_assert(offsetof(DeviceInfo, text0) == 8);
static_assert(offsetof(DeviceInfo, text1) == 40);
static_assert(offsetof(DeviceInfo, text2) == 72);
static_assert(offsetof(DeviceInfo, text3) == 92);
static_assert(offsetof(DeviceInfo, text8) == 124);
static_assert(offsetof(DeviceInfo, text13) == 144);
static_assert(offsetof(DeviceInfo, text14) == 164);
static_assert(offsetof(DeviceInfo, blAddress) == 188);
static_assert(offsetof(DeviceInfo, blAddressText) == 196);
static_assert(offsetof(DeviceInfo, value5) == 216);
static_assert(offsetof(DeviceInfo, deviceType) == 217);
static_assert(offsetof(DeviceInfo, value4) == 218);
static_assert(offsetof(DeviceInfo, flag7) == 219);
static_assert(offsetof(DeviceInfo, key) == 220);
static_assert(offsetof(DeviceInfo, value12) == 236);
static_assert(offsetof(DeviceInfo, value11) == 240);
static_assert(offsetof(DeviceInfo, capability0) == 248);
static_assert(offsetof(DeviceInfo, capability) == 252);
static_assert(offsetof(DeviceInfo, hasField15) == 265);
static_assert(offsetof(DeviceInfo, bytes15) == 266);

// ---- TestIdentityRecord: 76 bytes, event 32 with status 0 ---------------------------------
struct TestIdentityRecord {
  char text[64];
  uint32_t valueA;
  uint32_t valueB;
  uint32_t deviceId;
};
static_assert(sizeof(TestIdentityRecord) == 76);
static_assert(offsetof(TestIdentityRecord, valueA) == 64);
static_assert(offsetof(TestIdentityRecord, valueB) == 68);
static_assert(offsetof(TestIdentityRecord, deviceId) == 72);

// ---- WaypointBlock: 988 bytes, event 22 ---------------------------------------------------
constexpr size_t kWaypointsPerBlock = 35;
struct WaypointBlock {
  uint16_t total;
  uint16_t group;
  uint16_t start;
  uint16_t count;  // records that follow, never more than the block holds
  WaypointRecord records[kWaypointsPerBlock];
};
static_assert(sizeof(WaypointBlock) == 988);
static_assert(offsetof(WaypointBlock, start) == 4);
static_assert(offsetof(WaypointBlock, count) == 6);
static_assert(offsetof(WaypointBlock, records) == 8);

// AccessoryIdBlock (event 24) is 8 + 4n bytes: u32 n, u32 payload byte 1, n u32 ids.
constexpr size_t kAccessoryIdsOffset = 8;

// ---- decoders (payload is the message after its head; nothing past length is read) ------
// Fills record (zeroed first) from one report; the extra block, if any, is copied into extra
// and referenced from the record.
void DecodePositionReport(const ProtocolContext* context, const uint8_t* report, int length, int64_t receivedAt,
                          PositionRecord* record, std::vector<uint8_t>* extra);
void DeliverPositionReport(ProtocolContext* context, const uint8_t* payload, int length);  // 0x31
void DecodeStoredPositions(ProtocolContext* context, const uint8_t* payload, int length);  // 0x3C / 6

// Fills info (zeroed first); a device type field also sets the context's capability bytes.
void DecodeDeviceInfo(ProtocolContext* context, const uint8_t* payload, int length, DeviceInfo* info);
void DeliverDeviceInfo(ProtocolContext* context, const uint8_t* payload, int length);  // 0x50
// Sets the record's capabilities 0-13 and the context's bytes 1-6 by info->family and the type.
void SetCapabilityFlags(ProtocolContext* context, DeviceInfo* info, uint8_t deviceType);
// "AA:BB:..": the six bytes from last to first; out holds 18 chars with the terminating 0.
void BlAddressToText(const uint8_t address[6], char out[18]);

void DecodeStoredPositionRange(ProtocolContext* context, const uint8_t* payload, int length);  // 0x3C / 5
void DecodeWaypointBlock(ProtocolContext* context, const uint8_t* payload, int length);        // 0x2F
void DecodeAccessoryIds(ProtocolContext* context, const uint8_t* payload, int length);         // 0x27
void DecodeTestReply(ProtocolContext* context, const uint8_t* payload, int length);            // 0x55

}  // namespace kn
