/*
 * Shows, checks and stores row values in a ConfigImage. A call takes one row of the table,
 * switches on its storage and reads or writes the field at the row's offset. The context decides
 * which rows are available and which list variant applies; showing, preselecting and storing all
 * take the list from OfferedStrings, so a position means the same entry in each of them. Nothing
 * is remembered between calls. The last functions hold the rules of the eight-box dialog, which
 * turn a byte into box states and back.
 */
#include "legacy/console/config/config_rules.h"

#include <cstdio>
#include <cstring>

#include "common/decimal_text.h"
#include "common/hex_text.h"

namespace konsol {
namespace {

using qlp::ConfigImage;

// Flag and bit rows show these ids, and ListPreselection looks them up in the row's list, so that
// list must contain the same two ids.
constexpr uint32_t kTrueString = 162;
constexpr uint32_t kFalseString = 163;
constexpr uint16_t kInfoGroupOffset = 906;
constexpr int kFirstModel = 0;
constexpr int kLastModel = 21;

// The range test comes before the shift, because shifting by a negative count is undefined. The
// context's default model -1 therefore matches no mask.
bool HasModel(uint32_t mask, int32_t model) {
  return model >= kFirstModel && model <= kLastModel && (mask >> model) & 1u;
}

// The offset of a row must be one FindImageField knows: the result is used without a null test.
const qlp::ImageField& FieldOf(const ConfigRowSpec& row) { return *qlp::FindImageField(row.offset); }

uint32_t StoredValue(const ConfigRowSpec& row, const ConfigImage& image) {
  return qlp::ReadFieldValue(image.bytes, FieldOf(row));
}

std::u16string Ascii(const char* s) { return std::u16string(s, s + std::strlen(s)); }

std::u16string StoredText(const ConfigRowSpec& row, const ConfigImage& image) {
  char16_t buf[qlp::kMaxFieldChars];
  const size_t n = qlp::ReadFieldText(image.bytes, FieldOf(row), buf);
  return std::u16string(buf, n);
}

// The position is signed and 64 bits wide so that a caller can pass a stored value minus one
// without wrapping. A position outside the list gives an empty value, which the grid shows as
// blank.
ShownValue ListEntryAt(const ConfigRowSpec& row, const ConfigContext& ctx, int64_t position) {
  const std::span<const uint32_t> list = OfferedStrings(row, ctx);
  if (position < 0 || size_t(position) >= list.size()) return {};
  return {list[size_t(position)], {}};
}

bool IsModel12Or14(const ConfigContext& ctx) { return ctx.modelIndex == 12 || ctx.modelIndex == 14; }

bool IsHexKey(std::u16string_view t) {
  if (t.size() != 32) return false;
  for (char16_t c : t)
    if (kn::HexDigit(c) < 0) return false;
  return true;
}

// Looks at pairs starting at even positions, as the key's bytes are written. "1001" passes because
// its pairs are "10" and "01"; "1200" is caught at its second pair.
bool HasZeroPair(std::u16string_view t) {
  for (size_t k = 0; k + 1 < t.size(); k += 2)
    if (t[k] == u'0' && t[k + 1] == u'0') return true;
  return false;
}

// The four stars do not depend on the text, so the shown value tells only whether the field is
// empty.
ShownValue Masked(bool empty) { return {0, empty ? u"" : u"****"}; }

}  // namespace

// Offline, every row that exists can be edited, since no unit limits the choice. Online, the
// second mask adds models from modem version 200 on: a model found only in models200 is refused at
// 199 and offered at 200.
bool IsConfigRowAvailable(const ConfigContext& ctx, int tab, int row) {
  const ConfigRowSpec* spec = FindConfigRow(tab, row);
  if (!spec) return false;
  if (!ctx.online) return true;
  return HasModel(spec->models, ctx.modelIndex) ||
         (ctx.modemVersion > 199 && HasModel(spec->models200, ctx.modelIndex));
}

// A feature without a case is available to every model, even to the unknown model -1; the listed
// features refuse -1 through HasModel.
bool IsModelCapable(int32_t modelIndex, int feature) {
  switch (feature) {
    case 2:
      return HasModel((1u << 1) | (1u << 3) | (1u << 6) | (1u << 9) | (1u << 14) | (1u << 16) | (1u << 20), modelIndex);
    case 5:
      return HasModel((1u << 2) | (1u << 3) | (1u << 7) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 12) |
                          (1u << 14) | (1u << 17),
                      modelIndex);
    case 8:
      return HasModel((1u << 9) | (1u << 12) | (1u << 14), modelIndex);
    default:
      return true;
  }
}

// The variant depends on the model even when offline. For kOutputs, model 12 with modem version
// 205 gets kOutputs12Modem200, with 199 it gets kOutputs12, and model 13 keeps the row's own list.
OptionList OfferedOptions(const ConfigRowSpec& row, const ConfigContext& ctx) {
  switch (row.list) {
    case OptionList::kOutputs:
      if (IsModel12Or14(ctx)) return ctx.modemVersion > 199 ? OptionList::kOutputs12Modem200 : OptionList::kOutputs12;
      return row.list;
    case OptionList::kSirenOutput:
      return IsModel12Or14(ctx) ? OptionList::kSiren12 : row.list;
    case OptionList::kOdometer:
      return ctx.modelIndex == 14 ? OptionList::kOdometer14 : row.list;
    default:
      return row.list;
  }
}

std::span<const uint32_t> OfferedStrings(const ConfigRowSpec& row, const ConfigContext& ctx) {
  const OptionList list = OfferedOptions(row, ctx);
  return {OptionStrings(list), OptionCount(list)};
}

uint32_t RowHelp(const ConfigRowSpec& row, const ConfigContext& ctx) {
  return row.list == OptionList::kOdometer && ctx.modelIndex == 14 ? 1062 : row.help;
}

// For the other rows the limit is far above what a field takes; CommitEditValue makes the real
// check and can answer with the row's message.
int EditTextLimit(const ConfigRowSpec& row) { return row.rowId == 20 ? 32 : 10000; }

ShownValue FormatRowValue(const ConfigRowSpec& row, const ConfigContext& ctx, const ConfigImage& image) {
  // Large enough for the longest number, "4294967295", with its terminator.
  char buf[16];
  switch (row.storage) {
    case Storage::kU8:
    case Storage::kU16:
      std::snprintf(buf, sizeof buf, "%d", int(StoredValue(row, image)));
      return {0, Ascii(buf)};
    case Storage::kU32:
    case Storage::kOdometer:
      std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(StoredValue(row, image)));
      return {0, Ascii(buf)};
    case Storage::kText:
    case Storage::kAccessoryKey:
    case Storage::kPacketKey: {
      std::u16string text = StoredText(row, image);
      if (row.masked) return Masked(text.empty());
      return {0, std::move(text)};
    }
    case Storage::kPosition:
      return ListEntryAt(row, ctx, StoredValue(row, image));
    case Storage::kPositionPlus1:
      // A stored 0 becomes -1 and shows as blank, a stored 1 shows the first entry. The cast comes
      // before the subtraction, which would otherwise wrap to a huge unsigned number.
      return ListEntryAt(row, ctx, int64_t(StoredValue(row, image)) - 1);
    case Storage::kFlag:
      return {StoredValue(row, image) != 0 ? kTrueString : kFalseString, {}};
    case Storage::kBit882:
      return {(StoredValue(row, image) >> row.bit) & 1u ? kTrueString : kFalseString, {}};
    case Storage::kDialogByte:
      // This dialog's byte is shown as two hex digits, so 0x05 reads "05"; other dialog rows show
      // only dots, whatever they hold.
      if (row.offset == kInfoGroupOffset) {
        std::snprintf(buf, sizeof buf, "%02x", unsigned(StoredValue(row, image)));
        return {0, Ascii(buf)};
      }
      return {0, u"..."};
  }
  return {};
}

// The image is not const because the fill can repair it. The repair comes before the formatting,
// so the row already shows the repaired value, and the caller has to pass the changed image on. A
// tab out of range gives no rows.
std::vector<FilledRow> FillParameterRows(int tab, const ConfigContext& ctx, ConfigImage& image) {
  std::vector<FilledRow> out;
  if (tab < 0 || size_t(tab) >= kConfigTabCount) return out;
  for (const ConfigRowSpec& row : ConfigTabTable()[size_t(tab)].rows) {
    // The axes list has seven entries; a value beyond them is put back to none.
    if (row.list == OptionList::kAxes && StoredValue(row, image) > 6)
      qlp::WriteFieldValue(image.bytes, FieldOf(row), 0);
    // The row id also serves as the row index here, so the ids of a tab must match what
    // FindConfigRow expects.
    out.push_back({row.name, IsConfigRowAvailable(ctx, tab, int(row.rowId)), FormatRowValue(row, ctx, image)});
  }
  return out;
}

// A masked row opens blank instead of with its stars. Leaving it untouched keeps the stored value,
// as CommitEditValue ignores an unedited text.
std::u16string EditStartText(const ConfigRowSpec& row, const ConfigContext& ctx, const ConfigImage& image) {
  if (row.masked) return {};
  return FormatRowValue(row, ctx, image).text;
}

// Searches by string id instead of using the stored number, so one loop serves positions,
// positions plus one, flags and bits. A blank value has id 0 and gives -1, no selection.
int ListPreselection(const ConfigRowSpec& row, const ConfigContext& ctx, const ConfigImage& image) {
  const ShownValue shown = FormatRowValue(row, ctx, image);
  const std::span<const uint32_t> list = OfferedStrings(row, ctx);
  for (size_t i = 0; shown.stringId != 0 && i < list.size(); ++i)
    if (list[i] == shown.stringId) return int(i);
  return -1;
}

CommitResult CommitEditValue(const ConfigRowSpec& row, const ConfigContext& ctx, ConfigImage& image,
                             std::u16string_view text, bool edited) {
  // Must come before the checks: an unedited field may hold a value outside today's range, or be a
  // masked one whose edit opened blank, and neither may be refused or overwritten.
  if (!edited) return {true, 0, FormatRowValue(row, ctx, image)};
  const CommitResult refused = {false, row.message, {}};
  const qlp::ImageField& field = FieldOf(row);
  switch (row.storage) {
    case Storage::kText:
      if (text.size() > row.maxChars) return refused;
      break;
    case Storage::kAccessoryKey:
      if (!IsHexKey(text)) return refused;
      break;
    case Storage::kPacketKey:
      // An empty text skips both tests and clears the key; any other text must pass both.
      if (!text.empty() && (!IsHexKey(text) || HasZeroPair(text))) return refused;
      break;
    case Storage::kOdometer:
      // At equal length, digit texts compare in the same order as their numbers, so "4294967296"
      // is refused here before it could saturate to an accepted value. The row's range is still
      // checked below.
      if (text.size() > 10 || (text.size() == 10 && text > std::u16string_view(u"4294967295"))) return refused;
      [[fallthrough]];
    case Storage::kU8:
    case Storage::kU16:
    case Storage::kU32: {
      const kn::DecimalNumber n = kn::ParseDecimalSaturating(text);
      // A negative number compares as a large unsigned one: outside every range.
      if ((n.negative && n.magnitude != 0) || !row.range.Contains(n.magnitude)) return refused;
      qlp::WriteFieldValue(image.bytes, field, n.magnitude);
      // The grid gets the text as typed, leading zeros included; the next fill formats the stored
      // number instead.
      return {true, 0, {0, std::u16string(text)}};
    }
    default:
      return refused;
  }
  // Only the three text storages get here, after their checks; numbers are written and returned
  // inside the switch.
  qlp::WriteFieldText(image.bytes, field, text.data(), text.size());
  if (row.masked) return {true, 0, Masked(text.empty())};
  return {true, 0, {0, std::u16string(text)}};
}

// A list choice is never refused. Without a pick, or with a position outside the list, nothing is
// written and the current value is shown again, so a stored value the list cannot show survives
// opening and closing the list.
CommitResult CommitComboValue(const ConfigRowSpec& row, const ConfigContext& ctx, ConfigImage& image, int position,
                              bool picked) {
  const std::span<const uint32_t> list = OfferedStrings(row, ctx);
  if (!picked || position < 0 || size_t(position) >= list.size()) return {true, 0, FormatRowValue(row, ctx, image)};
  const qlp::ImageField& field = FieldOf(row);
  uint32_t value = 0;
  switch (row.storage) {
    case Storage::kPosition:
      value = uint32_t(position);
      break;
    case Storage::kPositionPlus1:
      value = uint32_t(position) + 1;
      break;
    case Storage::kFlag:
      value = position == 0 ? 1 : 0;
      break;
    case Storage::kBit882: {
      const uint32_t mask = 1u << row.bit;
      // Reads the whole byte first so that the other seven bits are kept. With 0x05 stored and bit
      // 1, the first entry gives 0x07 and the second leaves 0x05.
      value = StoredValue(row, image);
      value = position == 0 ? (value | mask) : (value & ~mask);
      break;
    }
    default:
      return {true, 0, FormatRowValue(row, ctx, image)};
  }
  qlp::WriteFieldValue(image.bytes, field, value);
  return {true, 0, {list[size_t(position)], {}}};
}

bool CommitDialogValue(const ConfigRowSpec& row, ConfigImage& image, uint8_t value, ShownValue* shown) {
  if (row.storage != Storage::kDialogByte || StoredValue(row, image) == value) return false;
  qlp::WriteFieldValue(image.bytes, FieldOf(row), value);
  // An empty context is enough, since the dialog byte's format does not depend on the unit.
  if (shown) *shown = FormatRowValue(row, ConfigContext{}, image);
  return true;
}

// Box i stands for bit 1 << i and feature i + 1. Of these features, IsModelCapable limits only 2,
// 5 and 8 by model.
const InfoGroupBox kInfoGroupBoxes[8] = {{0x01, 1}, {0x02, 2}, {0x04, 3}, {0x08, 4},
                                         {0x10, 5}, {0x20, 6}, {0x40, 7}, {0x80, 8}};

uint8_t InfoGroupState::Value() const {
  uint8_t v = 0;
  for (int i = 0; i < 8; ++i)
    if (enabled[i] && checked[i]) v |= kInfoGroupBoxes[i].bit;
  return v;
}

// Bits of disabled boxes are dropped on opening. For 0x82 online on model 1, feature 2 is offered
// but feature 8 is not, so only box 0x02 is checked and Value gives 0x02. Offline all boxes are
// enabled and the byte comes back unchanged.
InfoGroupState InitInfoGroup(uint8_t value, const ConfigContext& ctx) {
  InfoGroupState s{};
  for (int i = 0; i < 8; ++i) {
    s.enabled[i] = !ctx.online || IsModelCapable(ctx.modelIndex, kInfoGroupBoxes[i].feature);
    s.checked[i] = s.enabled[i] && (value & kInfoGroupBoxes[i].bit) != 0;
  }
  return s;
}

void ClickInfoGroup(InfoGroupState& s, int box) {
  constexpr int kWireless = 1;  // 0x02
  constexpr int kDriver = 7;    // 0x80
  if (box < 0 || box >= 8) return;
  // Takes back the toggle the control has already made on a disabled box.
  if (!s.enabled[box]) s.checked[box] = false;
  // The two boxes go together; a disabled box stays unchecked.
  if (box == kWireless && !s.checked[kWireless] && s.enabled[kDriver]) s.checked[kDriver] = false;
  if (box == kDriver && s.checked[kDriver] && s.enabled[kWireless]) s.checked[kWireless] = true;
}

}  // namespace konsol
