#pragma once
// What the configuration editor shows for a row and what a finished edit stores: the row
// table applied to an image, with no window in sight.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "legacy/console/config/config_rows.h"
#include "legacy/qlp_protocol/config_image.h"

namespace konsol {

// What the rules depend on, copied from the unit state by the caller.
struct ConfigContext {
  bool online = false;
  int32_t modelIndex = -1;
  int32_t modemVersion = 0;  // ModemVersionNumber of the connected unit
};

// A shown value: the string stringId when it is not 0, else text.
struct ShownValue {
  uint32_t stringId = 0;
  std::u16string text;
  bool operator==(const ShownValue&) const = default;
};

bool IsConfigRowAvailable(const ConfigContext& ctx, int tab, int row);
// Features of the information-group dialog (1 to 8).
bool IsModelCapable(int32_t modelIndex, int feature);

// The list the row's in-place editor offers for this unit (the model variants applied).
OptionList OfferedOptions(const ConfigRowSpec& row, const ConfigContext& ctx);
std::span<const uint32_t> OfferedStrings(const ConfigRowSpec& row, const ConfigContext& ctx);
uint32_t RowHelp(const ConfigRowSpec& row, const ConfigContext& ctx);
// Characters the text edit takes.
int EditTextLimit(const ConfigRowSpec& row);

// The row's value as the grid shows it (masked rows "****" when not empty).
ShownValue FormatRowValue(const ConfigRowSpec& row, const ConfigContext& ctx, const qlp::ConfigImage& image);

struct FilledRow {
  uint32_t name;
  bool enabled;
  ShownValue value;
};
// A tab's rows as the grid gets them. Fixes a field the tab cannot show (the axes above 6).
std::vector<FilledRow> FillParameterRows(int tab, const ConfigContext& ctx, qlp::ConfigImage& image);

// The text an opened text edit starts with (empty for masked rows).
std::u16string EditStartText(const ConfigRowSpec& row, const ConfigContext& ctx, const qlp::ConfigImage& image);
// The entry an opened list starts on: the one the grid shows, or -1.
int ListPreselection(const ConfigRowSpec& row, const ConfigContext& ctx, const qlp::ConfigImage& image);

struct CommitResult {
  bool accepted = true;  // false: message is shown and the edit stays open
  uint32_t message = 0;
  ShownValue shown;  // the grid's new text
};
// edited: the user changed the text since the edit opened; an untouched edit stores nothing.
CommitResult CommitEditValue(const ConfigRowSpec& row, const ConfigContext& ctx, qlp::ConfigImage& image,
                             std::u16string_view text, bool edited);
// position in the offered list, -1 for none; picked: the user chose an entry since it opened.
CommitResult CommitComboValue(const ConfigRowSpec& row, const ConfigContext& ctx, qlp::ConfigImage& image, int position,
                              bool picked);
// A dialog row's new byte; false when it equals the stored one (nothing changes).
bool CommitDialogValue(const ConfigRowSpec& row, qlp::ConfigImage& image, uint8_t value, ShownValue* shown);

// The information-group dialog's boxes, in bit order.
struct InfoGroupBox {
  uint8_t bit;
  int feature;
};
extern const InfoGroupBox kInfoGroupBoxes[8];
struct InfoGroupState {
  bool enabled[8];
  bool checked[8];
  uint8_t Value() const;
};
InfoGroupState InitInfoGroup(uint8_t value, const ConfigContext& ctx);
// A click on box i (already toggled by the control); applies the link of 0x02 and 0x80.
void ClickInfoGroup(InfoGroupState& state, int box);

// The engine condition: an empty choice is not accepted.
constexpr bool EngineConditionAccepted(uint8_t value) { return (value & 0x07) != 0; }

}  // namespace konsol
