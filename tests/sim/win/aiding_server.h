#pragma once
// A fake assisted-GPS server for the tests: a thread on 127.0.0.1 that takes one request per
// connection, keeps it, and answers with a good, bad, stalled or cut reply.
#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kn_sim {

class AidingServer {
 public:
  enum Mode { kServe, kStall, kCut, kSilentClose };
  AidingServer();  // listens on an ephemeral port of 127.0.0.1
  ~AidingServer();
  uint16_t Port() const { return port_; }
  // delayMs: the reply waits this long after the request.
  void SetReply(const std::string& reply, Mode mode = kServe, int delayMs = 0);
  std::vector<std::string> Requests();
  int Connections() const { return connections_; }

 private:
  void Run();
  SOCKET listen_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string reply_;
  Mode mode_ = kServe;
  int delayMs_ = 0;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace kn_sim
