#pragma once
// The 64 displayable fields of a position record: column table, display text and value,
// and the colour rules (filters) that compare those values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/protocol/records.h"

namespace kn {

constexpr int kPositionRecordSize = int(sizeof(PositionRecord));
constexpr int kPositionFieldCount = 64;
constexpr int kFieldTextMax = 100;  // characters with the terminator

// Record offsets the console itself relies on.
constexpr size_t kRecReceivedAt = pos::ReceivedAt;    // i64 seconds since 1970 UTC
constexpr size_t kRecFrameCrc = pos::FrameCrc;        // u16 CRC of a live report's frame
constexpr size_t kRecSequence = pos::ReportWord;      // u16 report word, used as sequence number
constexpr size_t kRecExtraLength = pos::ExtraLength;  // u16
constexpr size_t kRecExtraData = pos::ExtraData;      // 4 bytes: reference to the extra block

enum PositionFieldFormat : uint8_t {
  FmtDeviceId,    // the current session's device id, not read from the record
  FmtRecvDate,    // i64, local date
  FmtRecvTime,    // i64, local time
  FmtHexU8Upper,  // "%02X"
  FmtHexU8Lower,  // "%02x"
  FmtDecU8,
  FmtDecU16,
  FmtDecI32,
  FmtHexU16,     // "%x"
  FmtNamesU8,    // text of a value-name string id
  FmtUnitDate,   // u16 year, u8 month, u8 day
  FmtUnitTime,   // u8 hour, minute, second
  FmtMicroDeg,   // i32 micro-degrees
  FmtKmh,        // u8 "%dkm/h"
  FmtMinU16,     // "%dmin"
  FmtSignedU8,   // sign-extended byte
  FmtMetresU32,  // "%lum"
  FmtMinU32,     // "%lumin"
  FmtByte674,    // 3: string 674, else "%d"
  FmtMillivolt,  // "%d.%03dv"
  FmtTenthG,     // "%d.%dG"
  FmtDecU32,     // "%lu"
  FmtBytesU16,   // "%d bytes"
  FmtNone,
};

struct PositionColumn {
  uint32_t fieldId;
  uint32_t headerStringId;
  uint32_t reserved;  // never read
  uint8_t filterable;
  const uint32_t* names;  // 0-terminated list of value-name string ids, or null
  PositionFieldFormat format;
  uint16_t offset;  // record offset of the value
};

// Rows in presentation order.
extern const PositionColumn PositionColumnTable[kPositionFieldCount];
// The row of a field id, or null for an id outside 0..63.
const PositionColumn* FindPositionColumn(int fieldId);

// What formatting needs from outside the record.
struct FieldTextSource {
  uint32_t currentDeviceId = 0;  // field 0
  // Text of a language-library string id; empty when unknown.
  std::u16string (*loadString)(uint32_t id) = nullptr;
};

// Writes the field's text (at most 99 characters and a terminator) and returns its value.
// An id outside 0..62 writes nothing and returns 0. The presence bitmap is not consulted.
int32_t FormatPositionField(char16_t* out, int fieldId, const uint8_t* record, const FieldTextSource& source);

// Colour rule of the position viewers; same 16-byte layout in a log header and a session.
struct PositionFilter {
  int32_t fieldId;
  int32_t op;  // 1 "<", 2 "<=", 3 "=", 4 ">", 5 ">=", 6 "<>"
  int32_t value;
  uint32_t colour;  // 0x00BBGGRR
};
static_assert(sizeof(PositionFilter) == 16);
constexpr int kMaxPositionFilters = 32;

// value op filter.value in signed 32-bit arithmetic; unknown operators never hold.
bool FilterHolds(const PositionFilter& filter, int32_t value);

// The filter list of a session, bounded to 32 entries with at most one per field id.
struct PositionFilterSet {
  int32_t count = 0;
  PositionFilter entries[kMaxPositionFilters] = {};

  // Replaces the entry of the field id or appends one; -1 when 32 are in use already.
  int Set(int32_t fieldId, int32_t op, int32_t value, uint32_t colour);
  // -1 removes all; otherwise the field's entry, later ones moving up. True when
  // something changed (or everything was cleared).
  bool Remove(int32_t fieldId);
  // The entry for a field id, or null.
  const PositionFilter* Find(int32_t fieldId) const;
};

}  // namespace kn
