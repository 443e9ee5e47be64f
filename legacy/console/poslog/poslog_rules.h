#pragma once
// The position log download and viewer: the log file name, the download's counting, the
// viewer's index and paging over the decoded rows, the field lists of a row, the KML range
// and the accessory details of a record. Plain rules; the dialogs in win/ map them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "legacy/console/unit_state.h"
#include "legacy/qlp_protocol/pos_file.h"

namespace konsol {

// A wide text of a row or entry field, read up to its terminator and never past its width.
std::u16string FieldText(const uint8_t* base, size_t offset, size_t widthBytes);

// The chosen log path with ".log" appended unless it already ends so (letter case counts);
// none when the result would not fit a path.
std::optional<std::u16string> LogFilePath(const std::u16string& chosen);

// ---- Log download

// The range edits and the range itself only from this model on.
constexpr uint8_t kFirstRangeModel = 4;

struct LogRequestRecord {
  uint16_t total;
  uint16_t start;
  uint8_t flag;
  bool operator==(const LogRequestRecord&) const = default;
};
// The record that starts a download: the typed range (low 16 bits of each) when the model
// takes one and the total is not zero, else the whole log.
LogRequestRecord LogStartRequest(uint8_t model, const std::u16string& totalText, const std::u16string& startText);
inline constexpr LogRequestRecord kLogStopRequest{0, 0, 0};

struct LogDownload {
  bool loading = false;
  uint32_t total = 0;
  uint32_t received = 0;
};
enum class LogStep { Progress, NoLog, Finished };
// The unit's part count (low 16 bits of the notification's value).
LogStep OnLogTotal(LogDownload& d, uintptr_t value);
LogStep OnLogPart(LogDownload& d);

// ---- Viewer

// Owned by the viewer but living for the whole process.
struct PositionProcessState {
  uint8_t serverBusy = 0;
  uint32_t clearedRows = 0;
};
PositionProcessState& PositionProcess();

enum class SourceMode : uint32_t { Nothing = 0, Live = 1, Opened = 2 };

struct PositionView {
  uint32_t shown = 0;  // rows offered: index 1..shown
  uint32_t index = 0;  // 1-based, 0 when none
  SourceMode source = SourceMode::Nothing;
};

enum class ViewTitle { Received, NoFile, Path };

// A load of count rows (count 0: no set). index ends in 1..shown, 0 when nothing is shown;
// cleared rows that the set no longer holds, and an index the kept record cannot keep
// (another file was in view), start the view afresh at the newest record.
ViewTitle ApplyLoad(PositionView& v, uint32_t& clearedRows, uint32_t count, bool pathGiven, bool followNewest);
// Paging and the list's selection; false when nothing changed.
bool PagePrevious(PositionView& v);
bool PageNext(PositionView& v);
bool SelectRow(PositionView& v, int selected);
void ClearView(PositionView& v, uint32_t& clearedRows);
// The row index shown, or none.
inline std::optional<uint32_t> ShownRow(const PositionView& v) {
  if (v.index == 0 || v.index > v.shown) return std::nullopt;
  return v.index - 1;
}

// The 18 label texts handed to the decoder, by slot.
inline constexpr uint16_t kPositionLabelIds[kn::kLabelCount] = {780, 779, 781, 583, 782, 783, 784, 785, 786,
                                                                787, 788, 789, 790, 791, 792, 793, 794, 795};

// The nine field lists: control, title, and their rows for a model.
constexpr size_t kFieldListCount = 9;
struct FieldListInfo {
  uint16_t control;
  uint16_t title;
};
extern const FieldListInfo kFieldLists[kFieldListCount];
struct FieldRow {
  uint16_t label;
  uint16_t offset;  // kNoField: always empty
  uint16_t width;
};
constexpr uint16_t kNoField = 0xFFFF;
std::vector<FieldRow> FieldListRows(size_t list, uint8_t model);
std::vector<std::u16string> FieldListValues(size_t list, uint8_t model, const kn::PositionRow& row);

// Record bytes the viewer reads besides its lists.
inline bool HasAccessories(const kn::PositionRow& row) { return row.bytes[792] != 0; }
uint16_t FreeTextBytes(const kn::PositionRow& row);
std::u16string FreeText(const kn::PositionRow& row);

// ---- KML range

struct KmlRange {
  int32_t first;
  int32_t last;
};
// The typed range, or none when first is 0, last is below first or above highest.
std::optional<KmlRange> CheckKmlRange(const std::u16string& firstText, const std::u16string& lastText, int32_t highest);
// The viewer's range (1 = newest) in the file's order (0 = oldest) of a set of count rows.
KmlRange KmlFileRange(uint32_t count, const KmlRange& shown);

// ---- Accessories of a record

struct AccessoryCopy {
  uint32_t count = 0;  // entries held, at most 15
  uint8_t entries[kn::kAccessoryEntryCount][kn::kAccessoryEntrySize] = {};
  uint8_t tagMask[6] = {};
};
AccessoryCopy CopyAccessories(const kn::PositionRow& row);

// List item of an entry: a string id by its type, else its id text.
struct AccessoryName {
  uint16_t stringId;  // 0: use text
  std::u16string text;
};
AccessoryName AccessoryListName(const uint8_t* entry);
inline uint8_t AccessoryType(const uint8_t* entry) { return entry[24]; }

struct DetailColumn {
  uint16_t title;  // 0: empty heading
  int width;
};
std::vector<DetailColumn> AccessoryColumns(uint8_t type);

// A row of the details: its cells, each a string id or a text.
struct DetailCell {
  uint16_t stringId = 0;
  std::u16string text;
  bool operator==(const DetailCell&) const = default;
};
using DetailRow = std::vector<DetailCell>;
// The id lists as they stand: read state and what they hold, bounded by their room.
struct AccessoryIdView {
  bool firstThreeRead = false;
  bool allRead = false;
  std::vector<uint32_t> type2Ids;
  std::vector<uint32_t> tagIds;
};
AccessoryIdView ViewAccessoryIds(const AccessoryIdLists& lists);
std::vector<DetailRow> AccessoryDetails(const uint8_t* entry, const uint8_t tagMask[6], const AccessoryIdView& ids);

}  // namespace konsol
