#pragma once
// Position-record files (.gsd): a 32-byte header {u32 format 3, u32 record count, u32 device
// id, 20 zero bytes}, then records {u16 length L = report length + 10, i64 PC time (seconds
// since 1970 UTC), report bytes}. The library appends live reports and log parts to them and
// decodes them into fixed rows of wide texts for the host.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/code_page.h"

namespace kn {

constexpr uint32_t kGsdFormat = 3;
constexpr size_t kGsdHeaderSize = 32;
constexpr size_t kGsdRecordHead = 10;    // u16 length, i64 PC time
constexpr size_t kReportFixedSize = 22;  // kind, flags, counter, time, position, status, speed, inputs
constexpr size_t kGsdMinRecord = kGsdRecordHead + kReportFixedSize;
constexpr size_t kGsdMaxReport = 0xFFFF - kGsdRecordHead;

constexpr size_t kPositionRowSize = 8135;
constexpr size_t kAccessoryEntrySize = 386;
constexpr size_t kAccessoryEntryCount = 15;
constexpr size_t kRowAccessoryEntries = 793;
constexpr size_t kRowFreeText = 6919, kRowFreeTextChars = 604, kRowTextCount = 8127, kRowTagMask = 8129;
static_assert(kRowAccessoryEntries + kAccessoryEntryCount * kAccessoryEntrySize == 6583);
static_assert(kRowFreeText + 2 * kRowFreeTextChars == kRowTextCount);
static_assert(kRowTagMask + 6 == kPositionRowSize);

struct PositionRow {
  uint8_t bytes[kPositionRowSize];
};
static_assert(sizeof(PositionRow) == kPositionRowSize);

// What operation 0 hands out: rows[0] is the last record of the file.
struct PositionRowSet {
  uint32_t count;
  PositionRow* rows;
};

// Label slots of the decoder's texts and their room in characters (terminator included).
enum LabelSlot {
  kLabelNo = 0,
  kLabelYes = 1,
  kLabelMasked = 2,
  kLabelNone = 3,
  kLabelStopped = 4,
  kLabelMoving = 5,
  kLabelAlarmMode = 6,  // 6..9
  kLabelHeading = 10,   // 10..17: north, north-east, ... north-west
  kLabelCount = 18,
};
constexpr size_t kLabelRoom[kLabelCount] = {4, 4, 12, 8, 8, 8, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12};

// Argument of operation 6: the host's 18 texts.
struct PositionLabelSet {
  const char16_t* texts[kLabelCount];
};

struct PositionLabels {
  std::u16string text[kLabelCount];  // each cut to its room less the terminator
  void Set(const PositionLabelSet& set);
};

// Records of a file image: where each one starts, in file order. At most the header's count,
// never past the data; a length below 32 or a record running past the end ends the list.
struct GsdRecordRef {
  size_t offset;  // of the length field
  size_t length;  // L
};
struct GsdIndex {
  uint32_t deviceId = 0;
  uint32_t headerCount = 0;
  std::vector<GsdRecordRef> records;
};
// False when the image is not longer than its header.
bool IndexGsd(const uint8_t* data, size_t size, GsdIndex* index);

// The 32-byte header.
void BuildGsdHeader(uint32_t deviceId, uint32_t count, uint8_t* out);

// Fills one row from one record (the row must be zeroed). The free text of a text report is
// read in `textPage` (null: byte b is character b).
void DecodePositionRecord(const uint8_t* record, size_t length, uint32_t deviceId, const PositionLabels& labels,
                          PositionRow* row, const kn::CodePage* textPage = nullptr);

// Creates or truncates a file and writes an empty header.
bool CreatePositionFile(const std::u16string& path, uint32_t deviceId);
// Appends one record {L, pcTime, report} and then raises the header's count; a failure at any
// step cuts the file back, so the file is as before. createWith: the device id a missing
// file is created with; null leaves a missing file missing.
bool AppendGsdRecord(const std::u16string& path, const uint8_t* report, size_t length, int64_t pcTime,
                     const uint32_t* createWith);

// The library's process-wide position files: the record and log file names, the labels and
// the decoded rows. Appends run on the receive thread, the operations on the host's thread.
class PositionFiles {
 public:
  static PositionFiles& Instance();

  void SetRecordFile(const std::u16string& path);  // deletes the file
  void SetLogFile(const std::u16string& path);
  void SetLabels(const PositionLabelSet& set);
  // The code page of the reports' free texts (the Windows shell gives the system's).
  void SetTextCodePage(const kn::CodePage* page) { textPage_ = page; }

  // Every live position report; shorter than 22 bytes: not stored.
  bool AppendPositionRecord(const uint8_t* report, size_t length, uint32_t learnedDeviceId);
  // Every log data part; dropped when no log file exists.
  bool AppendLogRecord(const uint8_t* data, size_t length);
  // A log header with a non-zero count: the log file starts anew.
  bool RestartLogFile(uint32_t learnedDeviceId);

  // Operation 0: decodes a file; null when it is missing, holds no record or memory is short.
  PositionRowSet* Decode(const std::u16string& path);
  void FreeRows();

  // Tests: the clock appends stamp records with.
  void SetClockForTest(int64_t (*now)()) { now_ = now; }

 private:
  PositionFiles() = default;
  int64_t Now() const;
  void FreeRowsLocked();

  std::mutex mutex_;  // paths and labels
  std::u16string recordPath_, logPath_;
  PositionLabels labels_;
  std::mutex rowsMutex_;
  PositionRowSet set_{0, nullptr};
  int64_t (*now_)() = nullptr;
  std::atomic<const kn::CodePage*> textPage_{nullptr};
};

}  // namespace kn
