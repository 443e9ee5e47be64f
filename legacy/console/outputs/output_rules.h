#pragma once
// The output tests, the 2.4 GHz output expanders, the buzzer and the GPRS pause: each turns a
// few typed fields into one library command's argument bytes. Plain functions; the dialogs
// map them onto controls.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "legacy/console/idlists/id_lists.h"

namespace konsol {

constexpr int32_t kCmdOutputSet = 27, kCmdBuzzer = 30, kCmdOutputPulse = 35, kCmdExioOutput = 46, kCmdExioMask = 47;

enum OutputString : uint32_t {
  kStrOutputName = 712,  // "Saída%d"
  kStrOutputStart = 713,
  kStrOutputStop = 714,
  kStrOutputFailed = 715,
  kStrOutputSet = 344,
  kStrDurationByte = 570,
  kStrDurationWord = 569,
  kStrCyclesWord = 571,
  kStrExioOutput1 = 902,
  kStrExioListsNotRead = 984,
  kStrExioListEmpty = 985,
  kStrExioNotExpander = 986,
  kStrExioMasked = 987,
  kStrExioMaskFailed = 988,
  kStrBuzzerCycles = 407,
  kStrBuzzerOn = 408,
  kStrBuzzerOff = 409,
  kStrPauseNumber = 241,
  kStrPauseMinutes = 242,
};

// A field the user must mend: its control and the message.
struct FieldRefusal {
  int control;
  uint32_t message;
};

// Command 27's records.
using OutputRecord = std::vector<uint8_t>;
constexpr size_t kOutputCount = 3;
OutputRecord OutputTestRecord();             // {255, 1, 0}, start and stop alike
OutputRecord CustomMacroRecord(bool start);  // {254, 1, 0} / {1, 0, 0}
// output: 1 to 3.
OutputRecord OutputSwitchRecord(uint8_t output, bool on);
// The default macro's two values (below 256), or the field at fault (message 570).
struct DefaultMacroResult {
  std::optional<OutputRecord> record;
  FieldRefusal refusal{0, 0};
};
DefaultMacroResult DefaultMacroRecord(const std::u16string& output2, int output2Control, const std::u16string& output3,
                                      int output3Control);
// Command 35's record {u8 output, u16 on, u16 off, u16 cycles}, or the field at fault.
constexpr size_t kPulseRecordSize = 7;
struct PulseResult {
  std::optional<OutputRecord> record;
  FieldRefusal refusal{0, 0};
};
struct PulseFields {
  std::u16string on, off, cycles;
  int onControl, offControl, cyclesControl;
};
PulseResult OutputPulseRecord(uint8_t output, const PulseFields& fields);

// Output expanders (IsExpanderId of the id lists); masks 0xFF are unknown.
constexpr uint8_t kMaskUnknown = 0xFF;
// The first device from index 0 that is an expander with an unknown mask and, when asked is
// given, whose mask was not asked yet (a unit answering 0xFF is not asked again and again);
// -1 when none.
int NextUnknownMask(const uint32_t* ids, size_t count, const uint8_t* masks, size_t maskCount,
                    const bool* asked = nullptr);
// The mask byte written for inputs 1 to 4 checked, and the mask kept after the unit stored it.
uint8_t ExpanderMaskByte(const bool checked[4]);
inline uint8_t StoredExpanderMask(uint8_t written) { return uint8_t(written >> 4); }
// Commands 46 and 47: {device, output, 1 or 0}; {device, mask} (0 reads the mask).
OutputRecord ExioOutputRecord(uint8_t device, uint8_t output, bool on);
OutputRecord ExioMaskRecord(uint8_t device, uint8_t mask);

// What the expander dialog does on a notification.
enum ExioState : uint8_t { kExioIdle = 0, kExioMaskRead = 1, kExioMaskWrite = 2 };
struct ExioReaction {
  uint32_t message = 0;    // shown first (0: none)
  bool reenable = false;   // device list, switch buttons and the mask controls back
  bool storeMask = false;  // the selected device's mask := the written byte's high bits
  bool showMask = false;   // the mask controls from the selected device's mask
  bool askNext = false;    // read the next unknown mask
  bool toIdle = false;     // state := 0
};
ExioReaction ExioNotification(uint32_t code, uint8_t state);

// The buzzer's three bytes {cycles, on, off} (1 to 255 each), or the field at fault.
struct BuzzerResult {
  std::optional<OutputRecord> record;
  FieldRefusal refusal{0, 0};
};
BuzzerResult BuzzerRecord(const std::u16string& cycles, int cyclesControl, const std::u16string& on, int onControl,
                          const std::u16string& off, int offControl);

// The GPRS pause: number empty or 3 to 31 characters, minutes 1 to 255.
struct PauseResult {
  std::optional<uint8_t> minutes;
  FieldRefusal refusal{0, 0};
};
PauseResult ReadPauseGprs(const std::u16string& number, int numberControl, const std::u16string& minutes,
                          int minutesControl);

}  // namespace konsol
