/*
 * Runs a simulated unit against the console from a worker thread that feeds what Read returns to
 * the unit and writes out what the unit has produced. A factory opens the channel, the subclass
 * constructor starts the worker, and Stop joins it before closing the handle. A failed Read or
 * Write ends the loop for good and sets closed_, which Closed reports to the test thread. The
 * worker uses the unit through a raw pointer, so the unit must outlive the link.
 */
#include "tests/sim/win/sim_link.h"

#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <vector>

#include "tests/support/serial_port.h"

namespace kn_sim {
namespace {

class TcpLink : public SimLink {
 public:
  TcpLink(SimUnit* unit, SOCKET s) : SimLink(unit), s_(s) { Start(); }
  ~TcpLink() override { Stop(); }

 protected:
  int Read(uint8_t* buffer, int size) override {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s_, &set);
    timeval tv{0, 1000};
    int r = select(0, &set, nullptr, nullptr, &tv);
    if (r <= 0) return r < 0 ? -1 : 0;
    int n = recv(s_, reinterpret_cast<char*>(buffer), size, 0);
    // Zero from recv means the peer closed its side, which ends the link just as an error does.
    return n > 0 ? n : -1;
  }
  bool Write(const uint8_t* data, int n) override {
    while (n > 0) {
      int w = send(s_, reinterpret_cast<const char*>(data), n, 0);
      if (w <= 0) return false;
      data += w;
      n -= w;
    }
    return true;
  }
  void Close() override {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = INVALID_SOCKET;
  }

 private:
  SOCKET s_;
};

class SerialLink : public SimLink {
 public:
  SerialLink(SimUnit* unit, HANDLE h) : SimLink(unit), h_(h) { Start(); }
  ~SerialLink() override { Stop(); }

 protected:
  int Read(uint8_t* buffer, int size) override {
    DWORD n = 0;
    if (!ReadFile(h_, buffer, DWORD(size), &n, nullptr) && GetLastError() != ERROR_TIMEOUT) return -1;
    return int(n);
  }
  bool Write(const uint8_t* data, int n) override {
    DWORD written = 0;
    return WriteFile(h_, data, DWORD(n), &written, nullptr) && int(written) == n;
  }
  void Close() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

}  // namespace

SimLink::~SimLink() = default;

void SimLink::Start() {
  run_ = true;
  thread_ = std::thread([this] {
    std::vector<uint8_t> buffer(4096);
    while (run_) {
      int n = Read(buffer.data(), int(buffer.size()));
      if (n < 0) {
        closed_ = true;
        break;
      }
      if (n > 0) unit_->Receive(buffer.data(), size_t(n));
      // Asked on every pass, even when nothing arrived, so the unit can send unprompted.
      std::vector<uint8_t> out = unit_->Output();
      if (!out.empty() && !Write(out.data(), int(out.size()))) {
        closed_ = true;
        break;
      }
    }
  });
}

void SimLink::Stop() {
  // closed_ stays untouched here: Closed tells of a link that failed, not of one the test stopped.
  run_ = false;
  if (thread_.joinable()) thread_.join();
  Close();
}

std::unique_ptr<SimLink> SimLink::Tcp(SimUnit* unit, int port, int waitMs) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // At least one attempt is made even with waitMs at 0; a socket that failed to connect is closed
  // and a new one made for the next try.
  do {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return nullptr;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(u_short(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      BOOL on = TRUE;
      // Without this, Nagle's algorithm could hold back a small write while earlier data awaits
      // its acknowledgement.
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
      return std::unique_ptr<SimLink>(new TcpLink(unit, s));
    }
    closesocket(s);
    Sleep(50);
  } while (std::chrono::steady_clock::now() < end);
  return nullptr;
}

std::unique_ptr<SimLink> SimLink::Serial(SimUnit* unit, const std::string& path) {
  HANDLE h = kn_test::OpenSerialDevice(path, 5, 5);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<SimLink>(new SerialLink(unit, h));
}

}  // namespace kn_sim
