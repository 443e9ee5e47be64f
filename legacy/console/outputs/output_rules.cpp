/*
 * Turns typed dialog fields and button presses into the argument bytes of the output, expander and
 * buzzer commands, and decides how the expander dialog reacts to a notification. The functions
 * hold no state: results depend on the arguments alone. Where text is typed, the fields are
 * checked in order and the first bad one ends the work, leaving the result's optional value empty
 * and naming the control and message in its refusal. Callers therefore test the optional before
 * using it.
 */
#include "legacy/console/outputs/output_rules.h"

#include "common/bytes.h"
#include "common/decimal_text.h"
#include "legacy/console/routing.h"

namespace konsol {
namespace {

// A typed decimal within [min, max]; past 32 bits is out of range, never wrapped.
std::optional<uint32_t> Bounded(const std::u16string& text, uint32_t min, uint32_t max) {
  // Ten characters hold the largest 32-bit value, 4294967295, so a longer text is refused before
  // parsing, even one merely padded with zeros such as 00000000020.
  if (text.size() > 10) return std::nullopt;
  std::optional<int64_t> v = kn::ParseBoundedDecimal(text, min, max);
  if (!v) return std::nullopt;
  return uint32_t(*v);
}

}  // namespace

OutputRecord OutputTestRecord() { return {255, 1, 0}; }
OutputRecord CustomMacroRecord(bool start) { return start ? OutputRecord{254, 1, 0} : OutputRecord{1, 0, 0}; }
OutputRecord OutputSwitchRecord(uint8_t output, bool on) { return {output, uint8_t(on ? 1 : 0), 0}; }

DefaultMacroResult DefaultMacroRecord(const std::u16string& output2, int output2Control, const std::u16string& output3,
                                      int output3Control) {
  DefaultMacroResult r;
  const std::optional<uint32_t> a = Bounded(output2, 0, 255);
  if (!a) {
    r.refusal = {output2Control, kStrDurationByte};
    return r;
  }
  const std::optional<uint32_t> b = Bounded(output3, 0, 255);
  if (!b) {
    r.refusal = {output3Control, kStrDurationByte};
    return r;
  }
  // Both values passed the 0 to 255 check, so the casts lose nothing: 20 and 20 give {253, 20,
  // 20}.
  r.record = OutputRecord{253, uint8_t(*a), uint8_t(*b)};
  return r;
}

PulseResult OutputPulseRecord(uint8_t output, const PulseFields& f) {
  PulseResult r;
  const std::optional<uint32_t> on = Bounded(f.on, 0, 65535);
  if (!on) {
    r.refusal = {f.onControl, kStrDurationWord};
    return r;
  }
  const std::optional<uint32_t> off = Bounded(f.off, 0, 65535);
  if (!off) {
    r.refusal = {f.offControl, kStrDurationWord};
    return r;
  }
  const std::optional<uint32_t> cycles = Bounded(f.cycles, 0, 65535);
  if (!cycles) {
    r.refusal = {f.cyclesControl, kStrCyclesWord};
    return r;
  }
  // Byte 0 is the output and the three 16-bit values start at offsets 1, 3 and 5, which fills the
  // seven bytes exactly. The values are unaligned, hence Put16 on byte addresses.
  OutputRecord rec(kPulseRecordSize, 0);
  rec[0] = output;
  kn::Put16(&rec[1], uint16_t(*on));
  kn::Put16(&rec[3], uint16_t(*off));
  kn::Put16(&rec[5], uint16_t(*cycles));
  r.record = rec;
  return r;
}

int NextUnknownMask(const uint32_t* ids, size_t count, const uint8_t* masks, size_t maskCount, const bool* asked) {
  // Stops at the shorter of the two lists, since there may be more devices than masks. The asked
  // array, when given, must cover that same range.
  for (size_t i = 0; i < count && i < maskCount; ++i)
    if (IsExpanderId(ids[i]) && masks[i] == kMaskUnknown && !(asked && asked[i])) return int(i);
  return -1;
}

// Bit 0 is set in every result, so a write is never 0, which would read the mask instead. Inputs 1
// and 3 checked give 0x01 | 0x10 | 0x40 = 0x51, which StoredExpanderMask turns into 0x05.
uint8_t ExpanderMaskByte(const bool checked[4]) {
  uint8_t b = 0x01;
  for (int i = 0; i < 4; ++i)
    if (checked[i]) b = uint8_t(b | (0x10 << i));
  return b;
}

OutputRecord ExioOutputRecord(uint8_t device, uint8_t output, bool on) { return {device, output, uint8_t(on ? 1 : 0)}; }
OutputRecord ExioMaskRecord(uint8_t device, uint8_t mask) { return {device, mask}; }

ExioReaction ExioNotification(uint32_t code, uint8_t state) {
  ExioReaction r;
  switch (code) {
    case kNotifyOutputSet:
      r.message = kStrOutputSet;
      r.reenable = true;
      break;
    case kNotifyExioOutputRefused:
      r.message = kStrOutputFailed;
      r.reenable = true;
      break;
    case kNotifyExioMaskStored:
      r.message = kStrExioMasked;
      r.storeMask = r.reenable = r.toIdle = true;
      break;
    case kNotifyExioMaskRead:
      // A mask read does not lock the dialog, so there is nothing to re-enable; the answer is
      // shown and the next unknown mask requested.
      r.showMask = r.askNext = r.toIdle = true;
      break;
    case kNotifyExioMaskRefused:
      // Only a write was the user's own request, so a refused background read stays silent.
      if (state == kExioMaskWrite) r.message = kStrExioMaskFailed;
      // The controls a write disabled come back, whatever was asked.
      r.reenable = r.toIdle = true;
      break;
    case kNotifyTimeout:
    case kNotifySendFailed:
      // No answer will come for this request: the dialog must not stay locked.
      r.reenable = r.toIdle = true;
      break;
    default:
      break;
  }
  return r;
}

BuzzerResult BuzzerRecord(const std::u16string& cycles, int cyclesControl, const std::u16string& on, int onControl,
                          const std::u16string& off, int offControl) {
  BuzzerResult r;
  const std::optional<uint32_t> c = Bounded(cycles, 1, 255);
  if (!c) {
    r.refusal = {cyclesControl, kStrBuzzerCycles};
    return r;
  }
  const std::optional<uint32_t> a = Bounded(on, 1, 255);
  if (!a) {
    r.refusal = {onControl, kStrBuzzerOn};
    return r;
  }
  const std::optional<uint32_t> b = Bounded(off, 1, 255);
  if (!b) {
    r.refusal = {offControl, kStrBuzzerOff};
    return r;
  }
  r.record = OutputRecord{uint8_t(*c), uint8_t(*a), uint8_t(*b)};
  return r;
}

PauseResult ReadPauseGprs(const std::u16string& number, int numberControl, const std::u16string& minutes,
                          int minutesControl) {
  PauseResult r;
  // An empty number is accepted; otherwise only its length is checked, so "12" is refused and
  // "123" passes. The number is not part of the result, and the caller passes on its own text.
  if (!number.empty() && (number.size() < 3 || number.size() > 31)) {
    r.refusal = {numberControl, kStrPauseNumber};
    return r;
  }
  const std::optional<uint32_t> m = Bounded(minutes, 1, 255);
  if (!m) {
    r.refusal = {minutesControl, kStrPauseMinutes};
    return r;
  }
  r.minutes = uint8_t(*m);
  return r;
}

}  // namespace konsol
