#pragma once
// Position log files: a 1180-byte "VEKP" header, then records of {i32 length, record bytes,
// extra block}. Paths are ANSI (the Windows build passes them to the C run time as they are).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/file_replace.h"
#include "console/sessions/position_fields.h"

namespace kn {

constexpr int kPositionLogHeaderSize = 1180;
constexpr int kLegacyRecordSize = 144;  // header size field 0
constexpr int kDeviceInfoSize = int(sizeof(DeviceInfo));
// The shortest record that still holds its sequence number.
constexpr int kMinRecordSize = int(kRecSequence + 2);

// Header offsets.
constexpr size_t kHdrMagic = 0, kHdrFamily = 4, kHdrDeviceType = 8, kHdrDeviceId = 12, kHdrColumnCount = 16,
                 kHdrFilterCount = 20, kHdrValue5 = 24, kHdrText0 = 28, kHdrText1 = 92, kHdrRecordSize = 156,
                 kHdrColumnIds = 412, kHdrFilters = 668;
static_assert(kHdrFilters + kMaxPositionFilters * sizeof(PositionFilter) == kPositionLogHeaderSize);
static_assert(kHdrColumnIds + 256 == kHdrFilters);

// DeviceInfo offsets the log header carries.
constexpr size_t kDiFamily = offsetof(DeviceInfo, family), kDiDeviceId = offsetof(DeviceInfo, deviceId),
                 kDiText0 = offsetof(DeviceInfo, text0), kDiText1 = offsetof(DeviceInfo, text1),
                 kDiValue5 = offsetof(DeviceInfo, value5), kDiDeviceType = offsetof(DeviceInfo, deviceType);
constexpr size_t kDiTextWidth = sizeof(DeviceInfo::text0);
static_assert(sizeof(DeviceInfo::text1) == kDiTextWidth);

// What a header holds.
struct PositionLogMeta {
  int32_t family = 0;
  int32_t deviceType = 0;
  uint32_t deviceId = 0;
  int32_t value5 = 0;
  char text0[64] = {};  // always terminated
  char text1[64] = {};
  int32_t columnCount = 0;
  uint8_t columnIds[256] = {};
  PositionFilterSet filters;
  int32_t recordSize = kPositionRecordSize;
};

// Identity fields of a 276-byte DeviceInfo; columns and filters stay as they are.
void TakeIdentity(const uint8_t* deviceInfo, PositionLogMeta* meta);

void BuildPositionLogHeader(const PositionLogMeta& meta, uint8_t* out /*1180*/);
// False unless the magic is "VEKP", the model code 0..2, the filter count 0..32, the column
// count 0..255 and the record size 0 (read as 144) or at least 46.
bool ParsePositionLogHeader(const uint8_t* in /*1180*/, PositionLogMeta* meta);

// Which parts of an existing header a rewrite replaces.
enum class HeaderPart { Filters, Columns, Identity };

// One record with its extra block, as read from a file.
struct LoadedPosition {
  std::vector<uint8_t> record;  // 6705 bytes; the extra reference bytes are zero
  std::vector<uint8_t> extra;   // the record's extra length (bytes the file lacked are zero), or empty
};

// Appends one record to a log: opens it at its end, or creates it with the header of
// `meta`. False when the file can be neither opened nor created, or a write fails (the file
// is then cut back to its length before the append).
bool AppendPositionRecordFile(const std::string& path, const PositionLogMeta& meta, const uint8_t* record,
                              const uint8_t* extra);

// Yields the next record to save (false at the end).
using PositionSource = std::function<bool(const uint8_t** record, const uint8_t** extra)>;

// Writes a whole log to a temporary file beside `path` and replaces `path` only when every
// write succeeded, so a failed save leaves the old file as it was.
bool SavePositionLogFile(const std::string& path, const PositionLogMeta& meta, const PositionSource& next);

// Reads a whole log. False (and nothing in the outputs) when the file cannot be opened or its
// header is refused. Records: a length field read whole starts a record; a length below the
// current size lowers it for the rest of the file; a length below 46 ends the reading; a record
// cut short keeps what was read; a record repeating the sequence number of the last one taken
// is dropped.
bool ReadPositionLogFile(const std::string& path, PositionLogMeta* meta, std::vector<LoadedPosition>* records);
// The same from an open file, read from its current position.
bool ReadPositionLog(std::FILE* file, PositionLogMeta* meta, std::vector<LoadedPosition>* records);

// Replaces one part of the header of an existing log (or, with create, of a new log written
// with the whole header of `meta`). False when nothing was rewritten.
bool RewritePositionLogHeader(const std::string& path, bool create, const PositionLogMeta& meta, HeaderPart part);

// "<folder>Position<sep><signed device id>_<stamp>.log"; folder ends with a separator.
std::string LiveLogPath(const std::string& programFolder, uint32_t deviceId, const std::string& stamp);

// Platform pieces (file_ops_*.cpp).
bool TruncateFile(std::FILE* file, long length);

}  // namespace kn
