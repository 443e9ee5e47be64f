#pragma once
// The recorder dialog's rules: its grid rows, the state word and what each state enables,
// the command 48 each action sends, the answers' effects, and storing an edited cell.
#include <cstdint>
#include <string>
#include <string_view>

#include "legacy/console/dvr/dvr_settings.h"

namespace konsol {

enum class DvrEditor : uint8_t { Text, Choice };
struct DvrGridRow {
  uint16_t label;  // string id
  DvrEditor editor;
  bool digitsOnly;
};
inline constexpr DvrGridRow kDvrGridRows[kDvrRowCount] = {
    {1002, DvrEditor::Text, true},    {1003, DvrEditor::Text, true},    {1046, DvrEditor::Text, true},
    {1047, DvrEditor::Text, true},    {1000, DvrEditor::Text, false},   {1001, DvrEditor::Text, true},
    {1048, DvrEditor::Text, true},    {1049, DvrEditor::Text, false},   {1050, DvrEditor::Text, false},
    {1051, DvrEditor::Text, false},   {1052, DvrEditor::Text, false},   {1053, DvrEditor::Text, false},
    {1054, DvrEditor::Choice, false}, {1055, DvrEditor::Choice, false}, {1056, DvrEditor::Choice, false},
    {1057, DvrEditor::Choice, false},
};

// Texts of the choices and the switch bytes they stand for (index 0 and 1).
constexpr uint16_t kDvrSwitchOff = 1044, kDvrSwitchOn = 1045;

enum DvrState : int32_t {
  kDvrOpened,
  kDvrIdle,
  kDvrOff,
  kDvrRecording,
  kDvrDisplaying,
  kDvrSwitchSent,
  kDvrWriteSent,
  kDvrRecordSent,
  kDvrDisplaySent,
  kDvrCaptureSent,
  kDvrStopSent,
  kDvrPowerSent,
};

// Which buttons (and the camera drop-down) a state enables; the on/off button's text id, 0
// when it keeps its text.
struct DvrControls {
  bool enableDvr, save, stop, switchCamera, capture, record, display, camera;
  uint16_t enableDvrText;
};
DvrControls DvrControlsFor(int32_t state);

enum class DvrAction { Start, ReadSettings, Record, Display, Stop, Capture, Switch, Save, EnableDvr };
enum class DvrPointer : uint8_t { None, Byte, Settings };
// Command 48's kind and what its pointer points at; the state and the state before once it
// is sent. send is false when the action is not open in this state.
struct DvrCommand {
  bool send;
  uint8_t kind;
  DvrPointer pointer;
  uint8_t byte;
  int32_t state, before;
};
DvrCommand DvrActionCommand(DvrAction action, int32_t state, int32_t before, uint8_t camera);

constexpr uint16_t kDvrNotifyOk = 1172, kDvrNotifyFailed = 1173, kDvrNotifyData = 1174;
constexpr uint16_t kDvrMsgSuccess = 1007, kDvrMsgFailure = 1008, kDvrMsgNoRecorder = 1043;
// An answer's effect: the new state, the warning to show (0 none), whether to ask for the
// settings (kind 7) or to take the settings data.
struct DvrAnswer {
  int32_t state;
  uint16_t message;
  bool readSettings;
  bool takeData;
};
DvrAnswer DvrAnswerFor(int32_t state, int32_t before, uint16_t notify);

// A cell's text: a string id (the switch texts) or the text itself.
struct DvrCellText {
  uint16_t stringId;
  std::u16string text;
};
DvrCellText DvrCellValue(const DvrSettings& s, int row);

// Storing a text row's editor: on success the value is in `s` and `shown` is the cell's new
// text; else `message` is the warning and nothing is stored.
struct DvrStoreResult {
  bool stored;
  uint16_t message;
  DvrCellText shown;
};
DvrStoreResult StoreDvrCell(int row, std::u16string_view text, DvrSettings* s);
// Storing a choice row: index 0 or 1 into the row's switch byte.
DvrStoreResult StoreDvrChoice(int row, int index, DvrSettings* s);

}  // namespace konsol
