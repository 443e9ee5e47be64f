/*
 * Holds the rules behind the position log views, free of any window code: log download progress,
 * which record is shown, and how a stored row turns into labelled text. ApplyLoad, the paging
 * functions and ClearView work on one PositionView, whose index counts from 1 and is 0 when
 * nothing is shown; the caller keeps clearedRows beside it and passes it in. Row texts are read
 * through FieldText from fixed byte offsets. Accessory details are made in steps, from
 * CopyAccessories and ViewAccessoryIds to AccessoryDetails. Labels are numeric string ids, and an
 * id of 0 means that the literal text beside it is used.
 */
#include "legacy/console/poslog/poslog_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "legacy/console/binding.h"
#include "legacy/console/prompts/prompt_rules.h"

namespace konsol {
namespace {

std::u16string Number(const char* format, unsigned long value) {
  char text[24];
  std::snprintf(text, sizeof text, format, value);
  return std::u16string(text, text + std::strlen(text));
}

// Widths of the accessory entry's text fields, by offset.
struct EntryField {
  uint16_t offset;
  uint16_t width;
};
constexpr EntryField kEntryFields[] = {
    {0, 24},   {25, 8},   {33, 8},   {41, 8},   {49, 8},   {57, 8},   {65, 8},   {73, 8},
    {81, 16},  {97, 8},   {105, 8},  {113, 16}, {129, 8},  {137, 8},  {145, 8},  {153, 8},
    {161, 8},  {169, 8},  {177, 8},  {185, 16}, {201, 8},  {209, 8},  {217, 8},  {225, 24},
    {249, 24}, {273, 24}, {297, 24}, {321, 16}, {337, 16}, {353, 16}, {369, 16},
};
// The last text field ends at 369 + 16 = 385, which leaves exactly one byte in the entry, the one
// kEntryIndexByte reads.
static_assert(369 + 16 == kn::kAccessoryEntrySize - 1);

// Only the exact start of a listed field is accepted; another offset gives an empty string. A new
// offset in DetailSpecs therefore needs its width in kEntryFields.
std::u16string EntryText(const uint8_t* entry, uint16_t offset) {
  for (const EntryField& f : kEntryFields)
    if (f.offset == offset) return FieldText(entry, offset, f.width);
  return {};
}

// Detail rows of a type: label and entry offset; the model row's value is a string id.
struct DetailSpec {
  uint8_t type;
  uint16_t modelString;  // 0: no model row
  std::vector<std::pair<uint16_t, uint16_t>> rows;
};
// Built once, on the first call. The pairs are in display order, and a type without an entry here
// gets no detail rows.
const std::vector<DetailSpec>& DetailSpecs() {
  static const std::vector<DetailSpec> specs = {
      {32, 576, {{736, 33}, {832, 25}, {737, 41}, {738, 49}, {739, 57}, {740, 65}, {741, 73}, {742, 81}}},
      {33, 577, {{736, 33}, {832, 25}, {737, 41}, {738, 49}, {742, 81}}},
      {34, 578, {{736, 33}, {832, 25}, {737, 41}, {738, 49}, {743, 97}, {744, 105}, {742, 81}}},
      {35, 579, {{736, 33}, {832, 25}, {737, 41}, {738, 49}, {740, 65}, {741, 73}, {742, 81}}},
      {36,
       580,
       {{736, 33},
        {832, 25},
        {745, 113},
        {746, 49},
        {747, 129},
        {748, 137},
        {749, 145},
        {750, 153},
        {751, 161},
        {743, 97},
        {744, 105}}},
      {37, 581, {{736, 33}, {832, 25}, {738, 49}, {743, 97}, {744, 105}, {752, 169}, {753, 185}, {708, 177}}},
      {38, 582, {{736, 33}, {832, 25}, {742, 81}, {737, 41}, {694, 209}, {747, 129}, {738, 49}, {679, 217}}},
      {41, 853, {{736, 33}, {832, 25}, {737, 41}, {746, 49}, {742, 81}}},
      {161, 854, {{736, 33}, {832, 25}, {746, 49}, {737, 41}, {667, 201}, {742, 81}}},
      {169, 1136, {{736, 33}, {832, 25}, {746, 49}, {737, 41}, {667, 201}, {742, 81}}},
      {163,
       834,
       {{736, 33},
        {832, 25},
        {745, 113},
        {746, 49},
        {747, 129},
        {748, 137},
        {749, 145},
        {750, 153},
        {751, 161},
        {743, 97},
        {744, 105},
        {667, 201}}},
      {167,
       1137,
       {{736, 33},
        {832, 25},
        {745, 113},
        {696, 225},
        {697, 249},
        {698, 273},
        {750, 153},
        {751, 161},
        {743, 97},
        {744, 105},
        {748, 137},
        {667, 201}}},
      {244,
       0,
       {{696, 225},
        {697, 249},
        {698, 273},
        {699, 297},
        {700, 321},
        {701, 337},
        {702, 353},
        {694, 209},
        {742, 81},
        {983, 369}}},
  };
  return specs;
}

constexpr uint8_t kTagType = 242, kBatteryType = 243, kExpanderType = 244;
// One row for each bit of the six-byte tag mask.
constexpr size_t kTagRows = 48;
constexpr size_t kEntryIndexByte = 385;

}  // namespace

// Reads 16-bit characters up to a zero or the field's end. The last character slot is never read,
// so a width of 8 bytes yields at most 3 characters and a field without a terminator cannot run
// into the next one.
std::u16string FieldText(const uint8_t* base, size_t offset, size_t widthBytes) {
  std::u16string text;
  for (size_t i = 0; i + 2 < widthBytes; i += 2) {  // room for the terminator
    const char16_t c = kn::Load<char16_t>(base, offset + i);
    if (!c) break;
    text.push_back(c);
  }
  return text;
}

std::optional<std::u16string> LogFilePath(const std::u16string& chosen) {
  static const std::u16string kExt = u".log";
  std::u16string path = chosen;
  if (path.size() < kExt.size() || path.compare(path.size() - kExt.size(), kExt.size(), kExt) != 0) path += kExt;
  // The length is checked after the extension is added: a name of kPathChars - 3 characters
  // without ".log" grows by 4 and is refused.
  if (path.empty() || path.size() > kPathChars) return std::nullopt;
  return path;
}

// Models below kFirstRangeModel get the fixed request {0, 0, 1} whatever the texts say. A total of
// 0 gives the same request, and the start is then ignored.
LogRequestRecord LogStartRequest(uint8_t model, const std::u16string& totalText, const std::u16string& startText) {
  if (model < kFirstRangeModel) return {0, 0, 1};
  const uint16_t total = uint16_t(ReadDecimalSaturating(totalText));
  const uint16_t start = uint16_t(ReadDecimalSaturating(startText));
  if (total == 0) return {0, 0, 1};
  return {total, start, 1};
}

// Must run before the parts are counted, since it sets the total that OnLogPart compares with and
// restarts the count. Only the low 16 bits of the value are used, and a zero there ends the
// download.
LogStep OnLogTotal(LogDownload& d, uintptr_t value) {
  const uint32_t count = uint32_t(value & 0xFFFF);
  if (count == 0) {
    d.loading = false;
    return LogStep::NoLog;
  }
  d.total = count;
  d.received = 0;
  return LogStep::Progress;
}

LogStep OnLogPart(LogDownload& d) {
  ++d.received;
  // With a total of 3, the first two parts report Progress and the third reports Finished and
  // clears loading.
  if (d.received == d.total) {
    d.loading = false;
    return LogStep::Finished;
  }
  return LogStep::Progress;
}

// Every call returns the same object, so a change made through one reference is seen by all
// callers.
PositionProcessState& PositionProcess() {
  static PositionProcessState state;
  return state;
}

// Fits the view to a set of count records while trying to stay on the record being looked at.
// Index 1 is the newest, so new arrivals push older records to higher indexes. An empty set resets
// the view and the cleared count but leaves the source mode as it is.
ViewTitle ApplyLoad(PositionView& v, uint32_t& clearedRows, uint32_t count, bool pathGiven, bool followNewest) {
  if (count == 0) {
    v.shown = 0;
    v.index = 0;
    clearedRows = 0;
    return pathGiven ? ViewTitle::NoFile : ViewTitle::Received;
  }
  const uint32_t old = v.shown;
  // A set smaller than the number of cleared rows cannot be the one that was cleared; without this
  // reset the subtraction below would wrap around.
  if (clearedRows > count) clearedRows = 0;
  v.shown = count - clearedRows;
  if (followNewest || v.index == 0 || v.index > v.shown) {
    v.index = 1;
  } else {
    // Keeps the distance from the oldest record: at index 3 of 10, two new records make 12 shown
    // and the index becomes 3 - 10 + 12 = 5. The 64-bit signed type lets the result go below 1
    // when the set has shrunk.
    const int64_t kept = int64_t(v.index) - int64_t(old) + int64_t(v.shown);
    if (kept < 1 || kept > int64_t(v.shown)) {
      // The kept record is not in this set: begin again with all of it.
      clearedRows = 0;
      v.shown = count;
      v.index = 1;
    } else {
      v.index = uint32_t(kept);
    }
  }
  ViewTitle title = ViewTitle::Received;
  // A set loaded from a path overrides the choices above: all of it is shown from the first
  // record, and earlier clearing no longer counts.
  if (pathGiven) {
    v.index = 1;
    v.shown = count;
    clearedRows = 0;
    v.source = SourceMode::Opened;
    title = ViewTitle::Path;
  } else {
    v.source = SourceMode::Live;
  }
  // When every record has been cleared, the index of 1 set above would point at nothing.
  if (v.shown == 0) v.index = 0;
  return title;
}

// An index of 0 or 1 has no previous record. A false result leaves the view untouched, here as in
// PageNext and SelectRow.
bool PagePrevious(PositionView& v) {
  if (v.index < 2 || v.index > v.shown) return false;
  --v.index;
  return true;
}

bool PageNext(PositionView& v) {
  if (v.index >= v.shown) return false;
  ++v.index;
  return true;
}

// The list counts rows from 0 and the view from 1, so row 0 becomes index 1. The negative test
// must come before the cast, which would turn -1 into a huge number.
bool SelectRow(PositionView& v, int selected) {
  if (selected < 0 || uint32_t(selected) >= v.shown) return false;
  v.index = uint32_t(selected) + 1;
  return true;
}

// Adds to the rows hidden earlier instead of replacing them. After clearing 10 shown records, a
// later live load of 12 shows 2.
void ClearView(PositionView& v, uint32_t& clearedRows) {
  clearedRows += v.shown;
  v.shown = 0;
  v.index = 0;
}

const FieldListInfo kFieldLists[kFieldListCount] = {{1034, 640}, {1096, 641}, {1103, 642}, {1100, 643}, {1101, 644},
                                                    {1097, 645}, {1098, 646}, {1099, 647}, {1102, 648}};

// Gives label id, byte offset and width in bytes for each row of a list. A row the model does not
// have keeps its place with kNoField, so the labels do not shift between models. An unknown list
// number gives no rows.
std::vector<FieldRow> FieldListRows(size_t list, uint8_t model) {
  // For model 12 the field at offset 512 leaves row 682 of list 5 and appears as row 1237 of list
  // 6 instead.
  const bool seal = model == 12;
  switch (list) {
    case 0:
      return {{650, 48, 24}, {651, 72, 8}, {652, 96, 16}, {653, 80, 8}, {654, 88, 8}};
    case 1:
      return {{655, 488, 8},  {656, 496, 8},  {657, 112, 32}, {658, 144, 32}, {659, 176, 32},
              {660, 208, 32}, {661, 240, 16}, {951, 256, 16}, {662, 448, 24}, {663, 6583, 8},
              {664, 6591, 8}, {665, 6599, 8}, {666, 520, 8}};
    case 2:
      return {{667, 472, 8}, {668, 600, 8}, {669, 6607, 8}, {670, 480, 8}};
    case 3:
      return {{671, 656, 8}, {672, 6807, 16}, {673, 6759, 16}, {674, 6775, 16}, {675, 6791, 16}};
    case 4:
      return {{676, 6639, 16}, {677, 528, 8}, {678, 536, 8}, {679, 544, 8}, {680, 552, 24}};
    case 5: {
      std::vector<FieldRow> rows = {{681, 6615, 24},  {682, uint16_t(seal ? kNoField : 512), 8},
                                    {683, 6671, 16},  {684, 6687, 32},
                                    {685, 6719, 40},  {686, 6823, 24},
                                    {1188, 6847, 24}, {1189, 6871, 24},
                                    {1190, 6895, 24}, {687, 704, 8},
                                    {688, 712, 8},    {689, 720, 8},
                                    {690, 728, 16},   {691, 744, 16},
                                    {692, 760, 16},   {908, 776, 16}};
      // Models 9 and 14 both read offset 6655, but model 14 shows it under label 1063; other
      // models show label 950 with no value.
      const bool voltage = model == 9 || model == 14;
      rows.push_back({uint16_t(model == 14 ? 1063 : 950), uint16_t(voltage ? 6655 : kNoField), 16});
      return rows;
    }
    case 6:
      return {{693, 296, 8},
              {694, 640, 16},
              {695, 288, 8},
              {696, 304, 24},
              {697, 328, 24},
              {698, 352, 24},
              {699, 376, 24},
              {700, 400, 16},
              {701, 416, 16},
              {702, 432, 16},
              {703, 504, 8},
              {704, 608, 24},
              {1237, uint16_t(seal ? 512 : kNoField), 8}};
    case 7:
      return {{705, 272, 16}, {706, 632, 8}};
    case 8:
      return {{707, 664, 24}, {708, 688, 16}, {709, 576, 8}, {710, 584, 8}, {711, 592, 8}};
    default:
      return {};
  }
}

// Returns one text per row in the order of FieldListRows, with an empty one for kNoField, so both
// results can be paired by position.
std::vector<std::u16string> FieldListValues(size_t list, uint8_t model, const kn::PositionRow& row) {
  std::vector<std::u16string> values;
  for (const FieldRow& r : FieldListRows(list, model))
    values.push_back(r.offset == kNoField ? std::u16string() : FieldText(row.bytes, r.offset, r.width));
  return values;
}

uint16_t FreeTextBytes(const kn::PositionRow& row) { return kn::Load<uint16_t>(row.bytes, kn::kRowTextCount); }

std::u16string FreeText(const kn::PositionRow& row) {
  // FieldText takes its width in bytes, hence the factor 2. The stored byte count plays no part in
  // where the text ends.
  return FieldText(row.bytes, kn::kRowFreeText, 2 * kn::kRowFreeTextChars);
}

std::optional<KmlRange> CheckKmlRange(const std::u16string& firstText, const std::u16string& lastText,
                                      int32_t highest) {
  const int64_t first = ReadDecimalSaturating(firstText);
  const int64_t last = ReadDecimalSaturating(lastText);
  // Accepts only 1 <= first <= last <= highest. Since highest is a 32-bit value, both casts below
  // keep the number intact.
  if (first <= 0 || last < first || last > highest) return std::nullopt;
  return KmlRange{int32_t(first), int32_t(last)};
}

KmlRange KmlFileRange(uint32_t count, const KmlRange& shown) {
  // Turns shown numbers, newest first from 1, into file positions, oldest first from 0. With 10
  // records, shown 1 to 3 become 7 to 9; the ends swap so that the result still ascends.
  return {int32_t(int64_t(count) - shown.last), int32_t(int64_t(count) - shown.first)};
}

AccessoryCopy CopyAccessories(const kn::PositionRow& row) {
  AccessoryCopy copy;
  const uint32_t n = ReadDecimalSaturating(FieldText(row.bytes, 272, 16));
  // The count comes from text in the row, so it is capped before it sets the size of the copy.
  // Entries past the count are not written here.
  copy.count = std::min<uint32_t>(n, kn::kAccessoryEntryCount);
  std::memcpy(copy.entries, row.bytes + kn::kRowAccessoryEntries, size_t(copy.count) * kn::kAccessoryEntrySize);
  std::memcpy(copy.tagMask, row.bytes + kn::kRowTagMask, sizeof copy.tagMask);
  return copy;
}

AccessoryName AccessoryListName(const uint8_t* entry) {
  switch (AccessoryType(entry)) {
    case kTagType:
      return {970, {}};
    case kBatteryType:
      return {973, {}};
    case kExpanderType:
      return {580, {}};
    default:
      return {0, FieldText(entry, 0, 24)};
  }
}

// The number of columns must match the cells AccessoryDetails puts in a row: three for the tag and
// battery types, two for the rest.
std::vector<DetailColumn> AccessoryColumns(uint8_t type) {
  if (type == kTagType) return {{977, 80}, {978, 80}, {979, 80}};
  if (type == kBatteryType) return {{977, 80}, {978, 80}, {980, 80}};
  return {{592, 130}, {0, 90}};
}

AccessoryIdView ViewAccessoryIds(const AccessoryIdLists& lists) {
  AccessoryIdView view;
  view.firstThreeRead = lists.readType >= 3;
  view.allRead = lists.readType >= kAccessoryListTypes;
  // The ids of all types lie in one array, each type from its own start. The reported total is
  // capped at that type's capacity, so a larger one does not spill into the next type's ids.
  auto held = [&](size_t type) {
    const size_t n = std::min<size_t>(lists.totals[type], kAccessoryListCapacity[type]);
    const uint32_t* from = lists.ids + kAccessoryListStart[type];
    return std::vector<uint32_t>(from, from + n);
  };
  view.type2Ids = held(2);
  view.tagIds = held(3);
  return view;
}

std::vector<DetailRow> AccessoryDetails(const uint8_t* entry, const uint8_t tagMask[6], const AccessoryIdView& ids) {
  std::vector<DetailRow> rows;
  const uint8_t type = AccessoryType(entry);
  if (type == kTagType || type == kBatteryType) {
    // Bits count from the lowest of each byte: i = 10 is bit 2 of byte 1.
    auto bit = [&](size_t i) -> std::u16string { return (tagMask[i / 8] >> (i % 8)) & 1 ? u"1" : u"0"; };
    // Once all id lists are read, there is a row per known tag, up to the mask's 48. Before that
    // all 48 rows appear, marked as unread but with their mask bits.
    const size_t n = ids.allRead ? std::min(ids.tagIds.size(), kTagRows) : kTagRows;
    for (size_t i = 0; i < n; ++i) {
      rows.push_back({{0, Number("%02lu", i + 1)},
                      {0, ids.allRead ? Number("%lu", ids.tagIds[i]) : std::u16string(u"unread")},
                      {0, bit(i)}});
    }
    return rows;
  }
  for (const DetailSpec& spec : DetailSpecs()) {
    if (spec.type != type) continue;
    if (spec.modelString) rows.push_back({{735, {}}, {spec.modelString, {}}});
    if (type == kExpanderType) {
      const uint8_t index = entry[kEntryIndexByte];
      // The index byte counts from 0 into the type 2 ids. If those are not read yet or the index
      // is past their end, the bare index is shown in place of the id.
      const bool known = ids.firstThreeRead && index < ids.type2Ids.size();
      rows.push_back({{771, {}}, {0, known ? Number("%lu", ids.type2Ids[index]) : Number("%lu", index)}});
    }
    for (const auto& [label, offset] : spec.rows) rows.push_back({{label, {}}, {0, EntryText(entry, offset)}});
    break;
  }
  return rows;
}

}  // namespace konsol
