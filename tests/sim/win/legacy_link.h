#pragma once
// Puts a simulated legacy unit on a real link: a TCP client of the library's server, a TCP
// server the library connects to, a UDP peer of the library's server, or the unit's end of a
// serial pty pair. One thread moves bytes both ways until the link is destroyed.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tests/sim/legacy_unit.h"

namespace kn_sim {

class LegacyLink {
 public:
  virtual ~LegacyLink();
  // Connects to 127.0.0.1:port, retrying until waitMs has passed; null when it cannot.
  static std::unique_ptr<LegacyLink> TcpClient(LegacyUnit* unit, int port, int waitMs = 5000);
  // Listens on 127.0.0.1:port and serves the first connection; null when it cannot listen.
  static std::unique_ptr<LegacyLink> TcpServer(LegacyUnit* unit, int port);
  // Sends its output as datagrams to 127.0.0.1:port and answers what comes back.
  static std::unique_ptr<LegacyLink> Udp(LegacyUnit* unit, int port);
  // The unit's end of a serial pair, by its Windows path.
  static std::unique_ptr<LegacyLink> Serial(LegacyUnit* unit, const std::string& path);
  // Stops moving bytes in (the unit no longer reads) or both ways and closes.
  void PauseReading(bool paused) { paused_ = paused; }
  void Close();
  // Bytes that arrived, in all.
  size_t Received() const { return received_; }

 protected:
  explicit LegacyLink(LegacyUnit* unit) : unit_(unit) {}
  void Start();
  virtual int Read(uint8_t* buffer, int size) = 0;  // short wait; -1 when gone
  virtual bool Write(const uint8_t* data, int n) = 0;
  virtual void CloseIo() = 0;

  LegacyUnit* unit_;
  std::atomic<bool> run_{false}, paused_{false};
  std::atomic<size_t> received_{0};
  std::thread thread_;
};

}  // namespace kn_sim
