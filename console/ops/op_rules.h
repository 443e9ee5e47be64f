#pragma once
// The numbered device operations: what each one sends first, what it sends after every
// acknowledgement, when it ends, and with which message. The progress dialog maps these
// steps onto its controls; the value dialogs' checks are here too.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/decimal_text.h"

namespace kn {

struct DeviceSession;

enum DeviceOperation : int32_t {
  OpReadParameters = 0,
  OpWriteParameters = 1,
  OpRestoreDefaults = 2,
  OpClearStoredPositions = 3,
  OpResetUnit = 4,
  OpPowerOff = 5,
  OpReadStoredRange = 6,
  OpReadStoredPositions = 7,
  OpSetOdometer = 8,
  OpSetHourMeter = 9,
  OpPanicOn = 10,
  OpPanicOff = 11,
  OpOutputSwitch = 12,
  OpOutputKind1 = 13,
  OpOutputKind2 = 14,
  OpOutputTimed = 15,
  OpDisarmedMode = 16,
  OpParkingOn = 17,
  OpParkingOff = 18,
  OpReadWaypoints = 19,
  OpWriteWaypoints = 20,
  OpCalibrateIgnition = 21,
  OpReadAccessoryIds = 22,
  OpWriteAccessoryIds = 23,
  OpSendRs232 = 24,
  OpWriteParameter182 = 25,
  OpClearConfiguration = 26,
  kDeviceOperationCount = 27,
};

struct OpSpec {
  uint32_t title;    // string id shown while it runs
  uint32_t success;  // message on success, 0 for none
  bool progress;     // the progress bar is shown
};
// What an operation sends and how it ends; null outside 0..26.
const OpSpec* FindOpSpec(int32_t op);

// Rounds in a row that bring a chain no further before it gives up.
constexpr int kOpStallRounds = 3;

struct OpStep {
  enum Kind { Sent, Done, Failed } kind = Failed;
  uint32_t message = 0;  // Done: success message (0 none); Failed: error message (0 none)
  bool progressChanged = false;
  int32_t rangeHigh = 0, position = 0;
};

// One operation on one session. Every step queues at most one command; a step whose command
// cannot be built fails the operation (nothing would answer).
class OpMachine {
 public:
  OpMachine(int32_t op, DeviceSession* session) : op_(op), s_(session) {}
  int32_t op() const { return op_; }
  // Prepares the arguments and queues the first command.
  OpStep Start();
  OpStep OnAccepted();
  // Power-off on a unit without that capability (DeviceInfo byte 261) has its own message.
  OpStep OnRefused() const;
  OpStep OnTimedOut();

 private:
  OpStep Send(bool queued);
  OpStep Progress(bool queued, int32_t high, int32_t pos);
  // Counts a round that brought nothing; true when the chain has stalled.
  bool Stalled(int32_t now);

  int32_t op_;
  DeviceSession* s_;
  int32_t last_ = -1;
  int idle_ = 0;
};

// Value checks of the value dialogs.

// ParseU32Digits (common/decimal_text.h) reads their unsigned numbers.
// 0 when acceptable, else the message id. On success *value is set.
uint32_t CheckHourMeter(const std::u16string& text, uint32_t* value);
uint32_t CheckOdometer(const std::u16string& text, uint32_t* value);

struct TimedOutputValues {
  uint16_t a = 0, b = 0;
  uint8_t repeat = 0;
};
// Index of the failing field (0: 1004, 1: 1006, 2: 1030) or -1 when all are good.
int CheckTimedOutput(const std::u16string& a, const std::u16string& b, const std::u16string& repeat,
                     TimedOutputValues* out);

// CPwdInput's OK: mode 0 allows 4 to 8 characters, mode 3 exactly 4. 0 or the message id.
uint32_t CheckPasswordInput(int mode, const std::u16string& password, const std::u16string& repeat);
// The password as stored: up to 8 wide characters, zero-filled to 16 bytes (little-endian).
void StorePasswordInput(const std::u16string& password, uint8_t out[16]);

// Accessory-port data. The hexadecimal form: the pairs at positions 0, 3, 6, ...; none when a
// pair is not hexadecimal.
std::optional<std::vector<uint8_t>> ParseRs232Hex(const std::u16string& text);
constexpr int kMaxRs232Send = 800;
constexpr int kMaxRs232View = 3000;  // characters of the received-data view
// "%02x " per byte, for at most the bytes that fit the view.
std::u16string Rs232HexView(const uint8_t* data, int32_t n);

}  // namespace kn
