#pragma once
// Serial transport rules that need no Windows: the unit's probe and keep-alive commands,
// reply checks and keep-alive timing.
#include <cstddef>
#include <cstdint>

namespace kn::uart {

constexpr uint32_t kUartVersion = 110;

// UartStart mode: 1 is UART (RS-232 ports); every other value is USB (modem-class ports).
constexpr int kModeUsb = 0;
constexpr int kModeUart = 1;
inline int NormalisedMode(int mode) { return mode == kModeUart ? kModeUart : kModeUsb; }

// Provider sub-types of the port's properties that each mode accepts.
constexpr uint32_t kSubTypeRs232 = 1;
constexpr uint32_t kSubTypeModem = 6;
inline uint32_t RequiredSubType(int mode) { return mode == kModeUart ? kSubTypeRs232 : kSubTypeModem; }

// The unit's link command word: argument 1 asks "are you there", argument 2 keeps an idle
// UART link alive. Both are 10 bytes with the carriage return.
constexpr char kProbeCommand[] = "AT+VLNK=1\r";
constexpr char kKeepAliveCommand[] = "AT+VLNK=2\r";
constexpr size_t kCommandLength = 10;
static_assert(sizeof kProbeCommand - 1 == kCommandLength);
static_assert(sizeof kKeepAliveCommand - 1 == kCommandLength);

// UartLinkEvent
enum : int {
  UartEventOpened = 1,
  UartEventLost = 2,
  UartEventData = 3,
};

// Timing and sizes of the watcher and the readers.
constexpr unsigned kWatchPeriodMs = 3000;
constexpr unsigned kReaderPauseMs = 10;
constexpr size_t kReadBuffer = 4096;
constexpr size_t kProbeReplyBuffer = 500;
constexpr unsigned kProbeSettleMs = 50;
constexpr unsigned kProbeReplyWaitMs = 200;
constexpr int64_t kKeepAliveIdleSeconds = 2;

// The unit answered the probe: its reply holds "OK".
bool ReplyHasOk(const uint8_t* reply, size_t length);

// A keep-alive is due when now is more than the idle time past the last one (seconds).
inline bool KeepAliveDue(int64_t now, int64_t last) { return now > last + kKeepAliveIdleSeconds; }

}  // namespace kn::uart
