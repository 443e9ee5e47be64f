#pragma once
// Puts a simulated unit on a link: a TCP client of the console's server on loopback, or the
// unit's end of a serial pty pair. One thread moves bytes both ways until Stop.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tests/sim/sim_unit.h"

namespace kn_sim {

class SimLink {
 public:
  virtual ~SimLink();
  // Connects to 127.0.0.1:port (retrying until `waitMs` has passed); null when it cannot.
  static std::unique_ptr<SimLink> Tcp(SimUnit* unit, int port, int waitMs = 5000);
  // Opens the unit's end of a serial pair by its path; null when it cannot.
  static std::unique_ptr<SimLink> Serial(SimUnit* unit, const std::string& path);
  void Stop();
  // The link went away (the console closed it).
  bool Closed() const { return closed_; }

 protected:
  explicit SimLink(SimUnit* unit) : unit_(unit) {}
  void Start();
  // One read with a short wait; -1 when the link is gone.
  virtual int Read(uint8_t* buffer, int size) = 0;
  virtual bool Write(const uint8_t* data, int n) = 0;
  virtual void Close() = 0;

  SimUnit* unit_;
  std::atomic<bool> run_{false}, closed_{false};
  std::thread thread_;
};

}  // namespace kn_sim
