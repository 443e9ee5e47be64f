/*
 * Moves a ConfigImage to and from its fixed-size file form, and compares, merges and edits parts
 * of such images in memory. Reading and writing a file pass the path check first, then go through
 * LoadConfigImageFile or BuildConfigImageFile. The event functions share one bit mask inside the
 * image, and the row functions turn a table row into event ids before they reach its bits. Nothing
 * is kept between calls except in the images the caller passes.
 */
#include "legacy/console/config/config_file.h"

#include <cstdio>
#include <cstring>

#include "common/file_replace.h"
#include "legacy/qlp_protocol/param_write.h"

namespace konsol {

using qlp::ConfigImage;

void BuildConfigImageFile(const ConfigImage& image, uint8_t (&file)[kConfigFileSize]) {
  std::memcpy(file, image.bytes, kConfigFileSize);
  uint8_t sum = 0;
  // Starts at 1 so that whatever byte 0 of the image holds stays out of the sum, which wraps in
  // eight bits: a total of 300 is stored as 44.
  for (size_t i = 1; i < kConfigFileSize; ++i) sum = uint8_t(sum + image.bytes[i]);
  file[0] = sum;
}

bool LoadConfigImageFile(const uint8_t* file, size_t size, bool online, ConfigImage* dest) {
  if (size < kConfigFileMinSize) return false;
  // A longer file is accepted and its tail ignored; without the cut the copy below would run past
  // the end of dest.
  if (size > kConfigFileSize) size = kConfigFileSize;
  uint8_t head[kConfigFileMinSize];
  std::memcpy(head, file, sizeof head);
  head[0] = 0;  // the checksum is not verified
  // Since head[0] was just zeroed, this matches only when byte 0 of dest is 0 too, the state a
  // successful load leaves behind. Offline, the comparison is skipped.
  if (online && std::memcmp(head, dest->bytes, sizeof head) != 0) return false;
  std::memcpy(dest->bytes, file, size);
  dest->bytes[0] = 0;
  return true;
}

bool IsConfigFilePath(std::u16string_view path) { return !path.empty() && path.size() <= kConfigFilePathChars; }

bool ReadConfigImage(const std::u16string& path, bool online, ConfigImage* dest) {
  if (!IsConfigFilePath(path)) return false;
  uint8_t file[kConfigFileSize];
  size_t got = 0;
  if (!kn::ReadFileHead(path, file, sizeof file, &got)) return false;
  return LoadConfigImageFile(file, got, online, dest);
}

bool WriteConfigImage(const std::u16string& path, const ConfigImage& image) {
  if (!IsConfigFilePath(path)) return false;
  uint8_t file[kConfigFileSize];
  BuildConfigImageFile(image, file);
  return kn::WriteFileReplacing(path, file, sizeof file, true);
}

bool ReferenceTextChanges(const ConfigImage& old, const ConfigImage& now) {
  // Dereferenced without a null test, so the offset must name a field in the image table. Row 0 of
  // kTab14 uses the same offset, 967, and its compile-time check fails if no field is found there.
  const qlp::ImageField& f = *qlp::FindImageField(kConfigReferenceOffset);
  char16_t text[qlp::kMaxFieldChars];
  return !qlp::FieldTextsEqual(old.bytes, now.bytes, f) && qlp::ReadFieldText(now.bytes, f, text) != 0;
}

bool EventMasksDiffer(const ConfigImage& a, const ConfigImage& b) {
  return std::memcmp(a.bytes + kEventMaskOffset, b.bytes + kEventMaskOffset, kEventMaskBytes) != 0;
}

void CopyEventMask(const ConfigImage& from, ConfigImage& to) {
  std::memcpy(to.bytes + kEventMaskOffset, from.bytes + kEventMaskOffset, kEventMaskBytes);
}

namespace {
bool FieldDiffers(const ConfigImage& a, const ConfigImage& b, const qlp::ImageField& f) {
  return qlp::IsTextKind(f.kind) ? !qlp::FieldTextsEqual(a.bytes, b.bytes, f)
                                 : qlp::ReadFieldValue(a.bytes, f) != qlp::ReadFieldValue(b.bytes, f);
}
}  // namespace

void ApplyWrittenFields(const ConfigImage& opened, const ConfigImage& written, ConfigImage& target) {
  // As the write sends them: an item goes whole when one of its fields differs, apart from
  // the text lists, which go text by text.
  for (const qlp::WriteItem& item : qlp::kWriteItems) {
    bool any = false;
    for (int i = 0; i < item.count; ++i)
      any = any || FieldDiffers(opened, written, *qlp::FindImageField(item.fields[i]));
    if (!any) continue;
    const bool oneByOne = item.form == qlp::ItemForm::kSubTexts || item.form == qlp::ItemForm::kIndexedTexts;
    for (int i = 0; i < item.count; ++i) {
      const qlp::ImageField& f = *qlp::FindImageField(item.fields[i]);
      // If only the second of three fields changed, a text list copies just that one, while any
      // other form copies all three from written, unchanged neighbours included.
      if (oneByOne && !FieldDiffers(opened, written, f)) continue;
      std::memcpy(target.bytes + f.offset, written.bytes + f.offset, f.width);
    }
  }
}

// Rows are addressed by position, not by id: event 30 sits in row 35, and event 31 must stay in
// row 52, the group row.
const EventRow kEventSelectionTable[kEventRowCount] = {
    {2, 616},   {8, 617},   {9, 618},   {10, 619},  {13, 620},  {14, 621},  {15, 622},  {16, 623},  {17, 624},
    {18, 625},  {19, 626},  {20, 627},  {23, 628},  {25, 629},  {26, 630},  {37, 631},  {38, 632},  {39, 633},
    {40, 634},  {43, 635},  {46, 636},  {47, 637},  {48, 638},  {49, 639},  {52, 843},  {53, 845},  {54, 846},
    {55, 860},  {56, 861},  {57, 862},  {58, 876},  {59, 933},  {60, 964},  {69, 1078}, {70, 1079}, {30, 858},
    {77, 1132}, {78, 1181}, {79, 1182}, {80, 1183}, {81, 1184}, {82, 1185}, {83, 1186}, {87, 1211}, {88, 1212},
    {90, 1232}, {91, 1233}, {92, 1234}, {93, 1243}, {94, 1244}, {95, 1245}, {96, 1246}, {31, 859},
};

bool IsEventDisabled(const ConfigImage& image, uint32_t id) {
  if (id < 1 || id > kEventMaskBytes * 8) return false;
  // Event 31 gives 30 / 8 = 3 and 30 % 8 = 6, so it is bit 6 of byte 922.
  return (image.bytes[kEventMaskOffset + (id - 1) / 8] >> ((id - 1) % 8)) & 1u;
}

void SetEventDisabled(ConfigImage& image, uint32_t id, bool disabled) {
  if (id < 1 || id > kEventMaskBytes * 8) return;
  uint8_t& b = image.bytes[kEventMaskOffset + (id - 1) / 8];
  const uint8_t bit = uint8_t(1u << ((id - 1) % 8));
  b = disabled ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

bool IsEventRowEnabled(const ConfigImage& image, size_t row) {
  return row < kEventRowCount && !IsEventDisabled(image, kEventSelectionTable[row].id);
}

void SetEventRowEnabled(ConfigImage& image, size_t row, bool enabled) {
  if (row >= kEventRowCount) return;
  const uint32_t first = kEventSelectionTable[row].id;
  // The group row sets six bits across two mask bytes: events 31 and 32 are bits 6 and 7 of one,
  // 33 to 36 bits 0 to 3 of the next.
  const uint32_t last = row == kEventGroupRow ? 36 : first;
  for (uint32_t id = first; id <= last; ++id) SetEventDisabled(image, id, !enabled);
}

std::u16string EventRowLabel(size_t row, std::u16string_view eventsWord, std::u16string_view name) {
  if (row >= kEventRowCount) return {};
  char number[32];
  if (row == kEventGroupRow)
    std::snprintf(number, sizeof number, "(%u-36)  -  ", unsigned(kEventSelectionTable[row].id));
  else
    std::snprintf(number, sizeof number, "(%u)  -  ", unsigned(kEventSelectionTable[row].id));
  std::u16string out = u" ";
  out += eventsWord;
  for (const char* p = number; *p; ++p) out += char16_t(*p);
  out += name;
  return out;
}

}  // namespace konsol
