#pragma once
// The aiding server exchange over Windows sockets, every wait bounded, and ended at once by
// Abort from the thread that closes the link.
#include <winsock2.h>

#include <atomic>
#include <mutex>

#include "legacy/qlp_protocol/lib_parts.h"

namespace qlp {

class WinAidingConnection final : public AidingConnection {
 public:
  // Connect and each receive give up after these many milliseconds.
  explicit WinAidingConnection(DWORD connectMs = 10000, DWORD receiveMs = 20000)
      : connectMs_(connectMs), receiveMs_(receiveMs) {}
  ~WinAidingConnection() override { Close(); }
  bool Connect(const std::string& host, uint16_t port) override;
  bool Send(const uint8_t* bytes, size_t n) override;
  int Receive(uint8_t* buffer, size_t n) override;
  void Close() override;
  void Abort() override;
  void Reset() override { aborted_ = false; }

 private:
  // Waits until the socket is readable (or writable); false on time-out, error or abort.
  bool WaitFor(bool write, DWORD ms);

  DWORD connectMs_, receiveMs_;
  std::mutex mutex_;  // the socket handle against Abort
  SOCKET socket_ = INVALID_SOCKET;
  std::atomic<bool> aborted_{false};
};

}  // namespace qlp
