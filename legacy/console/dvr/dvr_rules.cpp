/*
 * Holds the recorder dialog's decisions as functions without any window or link calls.
 * DvrActionCommand turns a user action into a command and the state to wait in; DvrAnswerFor takes
 * that state and the notification and gives the next state and message. The state before the
 * command travels along, so an answer can return to it. The cell functions show settings as text
 * and store edits back, checking the range of most numbers before they are narrowed.
 */
#include "legacy/console/dvr/dvr_rules.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/decimal_text.h"

namespace konsol {
namespace {

std::u16string Number(int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Stops at the first zero or at the field's end, so a field filled to its last character is not
// read beyond it.
std::u16string FieldText(const char16_t* field, size_t chars) {
  return std::u16string(field, std::find(field, field + chars, u'\0'));
}

// Shared by reading and storing. The return type follows the constness of Settings, so const
// settings give a pointer to a const byte. Rows that are not switches give null, which both
// callers test.
template <class Settings>
auto SwitchByte(Settings* s, int row) -> decltype(&s->streaming) {
  switch (row) {
    case kDvrRowStreaming:
      return &s->streaming;
    case kDvrRowRecording:
      return &s->recording;
    case kDvrRowDebug:
      return &s->debug;
    case kDvrRowDvrMode:
      return &s->dvrMode;
    default:
      return nullptr;
  }
}

DvrStoreResult Refused(uint16_t message) { return {false, message, {}}; }
DvrStoreResult Shown(int64_t v) { return {true, 0, {0, Number(v)}}; }

}  // namespace

DvrControls DvrControlsFor(int32_t state) {
  switch (state) {
    case kDvrIdle:
      return {true, true, false, true, true, true, true, true, 1042};
    case kDvrOff:
      return {true, true, false, false, false, false, false, false, 1041};
    case kDvrRecording:
    case kDvrDisplaying:
      return {false, false, true, true, false, false, false, true, 0};
    default:
      return {};
  }
}

// The cmd helper stores the current state as the one to return to, while Start, ReadSettings and
// none pass on the earlier one. An action not allowed in the state returns none, which sends
// nothing and changes nothing. Stop during kDvrRecording gives kind 1 with byte 0, waits in
// kDvrStopSent and keeps kDvrRecording as the earlier state; if it fails, DvrAnswerFor goes back
// to kDvrRecording.
DvrCommand DvrActionCommand(DvrAction action, int32_t state, int32_t before, uint8_t camera) {
  auto cmd = [&](uint8_t kind, DvrPointer p, uint8_t byte, int32_t next) {
    return DvrCommand{true, kind, p, byte, next, state};
  };
  const DvrCommand none{false, 0, DvrPointer::None, 0, state, before};
  const bool idle = state == kDvrIdle, showing = state == kDvrRecording || state == kDvrDisplaying;
  switch (action) {
    case DvrAction::Start:
      return {true, 6, DvrPointer::Byte, 1, kDvrOpened, before};
    case DvrAction::ReadSettings:
      return state == kDvrOpened ? DvrCommand{true, 7, DvrPointer::None, 0, kDvrOpened, before} : none;
    case DvrAction::Record:
      return idle ? cmd(1, DvrPointer::Byte, 1, kDvrRecordSent) : none;
    case DvrAction::Display:
      return idle ? cmd(2, DvrPointer::Byte, 1, kDvrDisplaySent) : none;
    case DvrAction::Stop:
      // Stopping repeats the kind that started the activity, 1 for recording or 2 for display,
      // with byte 0 instead of 1.
      return showing ? cmd(state == kDvrRecording ? 1 : 2, DvrPointer::Byte, 0, kDvrStopSent) : none;
    case DvrAction::Capture:
      return idle ? cmd(3, DvrPointer::None, 0, kDvrCaptureSent) : none;
    case DvrAction::Switch:
      return idle || showing ? cmd(4, DvrPointer::Byte, camera, kDvrSwitchSent) : none;
    case DvrAction::Save:
      return idle || state == kDvrOff ? cmd(5, DvrPointer::Settings, 0, kDvrWriteSent) : none;
    case DvrAction::EnableDvr:
      // A toggle: idle sends 0 to switch off, kDvrOff sends 1 to switch on.
      return idle || state == kDvrOff ? cmd(6, DvrPointer::Byte, idle ? 0 : 1, kDvrPowerSent) : none;
  }
  return none;
}

DvrAnswer DvrAnswerFor(int32_t state, int32_t before, uint16_t notify) {
  switch (notify) {
    case kDvrNotifyOk:
      if (state == kDvrOpened) return {kDvrOpened, 0, true, false};
      switch (state) {
        case kDvrRecordSent:
          return {kDvrRecording, kDvrMsgSuccess, false, false};
        case kDvrDisplaySent:
          return {kDvrDisplaying, kDvrMsgSuccess, false, false};
        case kDvrPowerSent:
          // The answer does not say which way the power went, so the earlier state decides: from
          // idle it is now off, otherwise idle.
          return {before == kDvrIdle ? kDvrOff : kDvrIdle, kDvrMsgSuccess, false, false};
        default:
          return {kDvrIdle, kDvrMsgSuccess, false, false};
      }
    case kDvrNotifyFailed:
      if (state == kDvrOpened) return {kDvrOpened, kDvrMsgNoRecorder, false, false};
      // A refused stop or power change leaves the recorder as it was, so the earlier state is
      // restored.
      if (state == kDvrStopSent || state == kDvrPowerSent) return {before, kDvrMsgFailure, false, false};
      return {kDvrIdle, kDvrMsgFailure, false, false};
    case kDvrNotifyData:
      // Data completes the opening, moving kDvrOpened to idle; in other states it changes nothing.
      if (state == kDvrOpened) return {kDvrIdle, 0, false, true};
      return {state, 0, false, false};
    default:
      return {state, 0, false, false};
  }
}

// The result is a string id or a text: id 0 means the text applies. A row that is neither a field
// nor a switch gives an empty cell.
DvrCellText DvrCellValue(const DvrSettings& s, int row) {
  switch (row) {
    case kDvrRowWidth:
      return {0, Number(s.width)};
    case kDvrRowHeight:
      return {0, Number(s.height)};
    case kDvrRowCameraType:
      return {0, Number(s.cameraType)};
    case kDvrRowFrameRate:
      return {0, Number(s.frameRate)};
    case kDvrRowIp:
      return {0, FieldText(s.ip, kDvrIpChars)};
    case kDvrRowPort:
      return {0, Number(s.port)};
    case kDvrRowBitrate:
      return {0, Number(s.bitrate)};
    case kDvrRowDuration:
      return {0, Number(s.duration)};
    default:
      break;
  }
  if (row >= kDvrRowFolder0 && row < kDvrRowFolder0 + 4)
    return {0, FieldText(s.folders[row - kDvrRowFolder0], kDvrFolderChars)};
  const uint8_t* b = SwitchByte(&s, row);
  if (!b) return {};
  // A byte other than 0 or 1 is shown as the number it is: neither choice would be true.
  if (*b > 1) return {0, Number(*b)};
  return {*b ? kDvrSwitchOn : kDvrSwitchOff, {}};
}

// Stores an edited cell and returns the text to show, or a refusal with its message. Checked
// numbers are tested at 64 bits before the cast: a width of 65656 is refused, whereas narrowed
// first it would become 120 and pass. A refusal leaves the settings untouched.
DvrStoreResult StoreDvrCell(int row, std::u16string_view text, DvrSettings* s) {
  // Saturating, so a long number never wraps back into a range.
  const kn::DecimalNumber n = kn::ParseDecimalSaturating(text);
  const int64_t v = n.negative ? -int64_t(n.magnitude) : int64_t(n.magnitude);
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max(), kMin32 = std::numeric_limits<int32_t>::min();
  auto storeText = [&](char16_t* field, size_t chars, uint16_t message) -> DvrStoreResult {
    // A text as long as the field is refused too, which keeps room for the closing zero.
    if (text.size() >= chars) return Refused(message);
    // Clears the whole field, so no tail of a longer earlier text stays behind the new one.
    std::fill_n(field, chars, u'\0');
    std::copy(text.begin(), text.end(), field);
    return {true, 0, {0, std::u16string(text)}};
  };
  switch (row) {
    case kDvrRowWidth:
      if (v < 120 || v > 720) return Refused(1005);
      s->width = uint16_t(v);
      return Shown(v);
    case kDvrRowHeight:
      if (v < 120 || v > 480) return Refused(1006);
      s->height = uint16_t(v);
      return Shown(v);
    case kDvrRowCameraType:
      if (v != 0 && v != 1) return Refused(1058);
      s->cameraType = uint8_t(v);
      return Shown(v);
    case kDvrRowFrameRate:
      if (v < 1 || v > 30) return Refused(1059);
      s->frameRate = uint8_t(v);
      return Shown(v);
    case kDvrRowIp:
      return storeText(s->ip, kDvrIpChars, 1004);
    case kDvrRowPort:
      // No check: the field keeps 16 bits, and the cell shows what it keeps.
      s->port = uint16_t(uint64_t(v) & 0xFFFF);
      // Entering 70000 stores and shows 4464, and -1 gives 65535.
      return Shown(s->port);
    case kDvrRowBitrate:
      // 600 itself is refused; the lowest bitrate taken is 601.
      if (v <= 600 || v > kMax32) return Refused(1060);
      s->bitrate = int32_t(v);
      return Shown(v);
    case kDvrRowDuration:
      // Limited to the 32-bit range instead of refused, and the cell shows the limited value.
      s->duration = int32_t(std::clamp(v, kMin32, kMax32));
      return Shown(s->duration);
    default:
      break;
  }
  if (row >= kDvrRowFolder0 && row < kDvrRowFolder0 + 4)
    return storeText(s->folders[row - kDvrRowFolder0], kDvrFolderChars, 1061);
  // A row that cannot be edited as text is refused with message 0.
  return Refused(0);
}

// Index 0 is off and 1 is on, the same bytes DvrCellValue reads. Other indexes, such as -1, and
// rows without a switch are refused before anything is written.
DvrStoreResult StoreDvrChoice(int row, int index, DvrSettings* s) {
  uint8_t* b = SwitchByte(s, row);
  if (!b || index < 0 || index > 1) return Refused(0);
  *b = uint8_t(index);
  return {true, 0, {index ? kDvrSwitchOn : kDvrSwitchOff, {}}};
}

}  // namespace konsol
