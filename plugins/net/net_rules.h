#pragma once
// Network transport rules that need no Windows: event codes, results, limits and timing.
#include <cstddef>
#include <cstdint>

namespace kn::net {

constexpr uint32_t kNetVersion = 101;

// NetStart mode: 2 is a UDP server; every other value a TCP server.
constexpr int kModeTcp = 1;
constexpr int kModeUdp = 2;

// NetLinkEvent
enum : int {
  NetEventClient = 1,
  NetEventLost = 2,
  NetEventData = 3,
};

// Slot results.
constexpr int kUnknownClient = -995;
constexpr int kAlreadyRunning = -1997;
constexpr int kSocketFailed = -2000;
constexpr int kBindFailed = -1999;
constexpr int kListenFailed = -1998;

constexpr int32_t kDefaultIdleSeconds = 300;

// UDP clients held at once. Every distinct sender becomes a device session with a thread of
// its own in the console, so without a bound datagrams from forged source addresses could
// exhaust the process. A datagram from a new sender while the table is full is dropped;
// room comes back as the console closes clients (idle ones are reported lost).
constexpr int kMaxUdpClients = 128;
// Datagrams taken in one receiver pass before the idle check and the pause.
constexpr int kMaxDatagramsPerPass = 256;

// Polling periods and buffers.
constexpr unsigned kAcceptPeriodMs = 1000;
constexpr unsigned kReaderPeriodMs = 50;
constexpr unsigned kReceiverPeriodMs = 50;
constexpr unsigned kStopPollMs = 20;
constexpr size_t kReadBuffer = 4096;
// Address space reserved for each TCP reader's stack (the console's callback runs on it).
// Well above what the callback needs, and far below the 2 MiB default, which would exhaust
// a 32-bit process at some six hundred clients.
constexpr size_t kReaderStackBytes = 256 * 1024;
// How long NetSend waits for room in a full TCP send buffer before it gives the rest up.
constexpr unsigned kSendWaitMs = 2000;

// A UDP client is idle once now is past its last datagram plus its time-out (seconds).
inline bool UdpIdle(int64_t now, int64_t lastDatagram, int32_t timeoutSeconds) {
  return now > lastDatagram + timeoutSeconds;
}

}  // namespace kn::net
