/*
 * Carries bytes between a simulated unit and a TCP, UDP or serial endpoint. The factories open the
 * endpoint and hand it to a subclass, whose constructor calls Start; the worker thread then loops
 * over Read, the unit's Receive and Output, and Write. Close joins that thread before CloseIo
 * releases the handles, so they are not closed under a running read. The link keeps only a raw
 * pointer to the unit, which must outlive it, and the socket factories need Winsock already
 * started, since nothing here starts it.
 */
#include "tests/sim/win/legacy_link.h"

#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <vector>

#include "tests/support/serial_port.h"

namespace kn_sim {
namespace {

// Waits up to us microseconds; a timeout and a select error both give false.
bool ReadableWithin(SOCKET s, int us) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv{0, us};
  return select(0, &set, nullptr, nullptr, &tv) == 1;
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  return a;
}

// Serves both TCP roles: the client passes a connected socket, the server passes only a listener
// and s_ stays invalid until Read accepts a peer.
class StreamLink : public LegacyLink {
 public:
  StreamLink(LegacyUnit* unit, SOCKET s, SOCKET listening = INVALID_SOCKET)
      : LegacyLink(unit), s_(s), listen_(listening) {
    Start();
  }
  // Close must run here, not in the base destructor: the worker calls this class's Read and Write,
  // and CloseIo is pure virtual in the base.
  ~StreamLink() override { Close(); }

 protected:
  int Read(uint8_t* buffer, int size) override {
    if (s_ == INVALID_SOCKET) {
      if (!ReadableWithin(listen_, 2000)) return 0;
      s_ = accept(listen_, nullptr, nullptr);
      // Accepting yields no bytes yet, so 0 sends the worker round again to read from the new
      // socket.
      return s_ == INVALID_SOCKET ? -1 : 0;
    }
    if (!ReadableWithin(s_, 2000)) return 0;
    const int n = recv(s_, reinterpret_cast<char*>(buffer), size, 0);
    return n > 0 ? n : -1;
  }
  bool Write(const uint8_t* data, int n) override {
    while (n > 0 && s_ != INVALID_SOCKET) {
      const int w = send(s_, reinterpret_cast<const char*>(data), n, 0);
      if (w <= 0) return false;
      data += w;
      n -= w;
    }
    return n == 0;
  }
  void CloseIo() override {
    if (s_ != INVALID_SOCKET) {
      linger l{1, 0};  // gone at once, as a unit that loses its connection
      setsockopt(s_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
      closesocket(s_);
    }
    if (listen_ != INVALID_SOCKET) closesocket(listen_);
    s_ = listen_ = INVALID_SOCKET;
  }

 private:
  SOCKET s_, listen_;
};

class UdpLink : public LegacyLink {
 public:
  UdpLink(LegacyUnit* unit, SOCKET s, int port) : LegacyLink(unit), s_(s), to_(Loopback(port)) { Start(); }
  ~UdpLink() override { Close(); }

 protected:
  int Read(uint8_t* buffer, int size) override {
    if (!ReadableWithin(s_, 2000)) return 0;
    const int n = recvfrom(s_, reinterpret_cast<char*>(buffer), size, 0, nullptr, nullptr);
    // A failed receive or an empty datagram counts as no data: UDP has no connection to lose, so
    // this link never reports itself gone.
    return n > 0 ? n : 0;
  }
  bool Write(const uint8_t* data, int n) override {
    return sendto(s_, reinterpret_cast<const char*>(data), n, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) ==
           n;
  }
  void CloseIo() override {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = INVALID_SOCKET;
  }

 private:
  SOCKET s_;
  sockaddr_in to_;
};

class SerialLink : public LegacyLink {
 public:
  SerialLink(LegacyUnit* unit, HANDLE h) : LegacyLink(unit), h_(h) { Start(); }
  ~SerialLink() override { Close(); }

 protected:
  int Read(uint8_t* buffer, int size) override {
    DWORD n = 0;
    // A read timeout is the normal idle case and returns the bytes read so far, possibly 0; other
    // errors mean the port is gone.
    if (!ReadFile(h_, buffer, DWORD(size), &n, nullptr) && GetLastError() != ERROR_TIMEOUT) return -1;
    return int(n);
  }
  bool Write(const uint8_t* data, int n) override {
    DWORD written = 0;
    return WriteFile(h_, data, DWORD(n), &written, nullptr) && int(written) == n;
  }
  void CloseIo() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

}  // namespace

LegacyLink::~LegacyLink() = default;

void LegacyLink::Start() {
  run_ = true;
  thread_ = std::thread([this] {
    std::vector<uint8_t> buffer(4096);
    while (run_) {
      if (!paused_) {
        const int n = Read(buffer.data(), int(buffer.size()));
        if (n < 0) {
          // The loop goes on after a lost connection, so the unit's output is still collected
          // until Close; the sleep keeps it from spinning.
          Sleep(5);
        } else if (n > 0) {
          received_ += size_t(n);
          unit_->Receive(buffer.data(), size_t(n));
        }
      } else {
        Sleep(2);
      }
      // Runs while paused too, so PauseReading holds back only the incoming direction.
      const std::vector<uint8_t> out = unit_->Output();
      if (!out.empty()) Write(out.data(), int(out.size()));
    }
  });
}

void LegacyLink::Close() {
  run_ = false;
  // A second call, from the destructor after an explicit Close, finds no joinable thread and
  // invalid handles, so it does nothing.
  if (thread_.joinable()) thread_.join();
  CloseIo();
}

std::unique_ptr<LegacyLink> LegacyLink::TcpClient(LegacyUnit* unit, int port, int waitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  do {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in a = Loopback(port);
    if (s != INVALID_SOCKET && connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
      return std::unique_ptr<LegacyLink>(new StreamLink(unit, s));
    if (s != INVALID_SOCKET) closesocket(s);
    Sleep(20);
  } while (std::chrono::steady_clock::now() < end);
  return nullptr;
}

std::unique_ptr<LegacyLink> LegacyLink::TcpServer(LegacyUnit* unit, int port) {
  SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const sockaddr_in a = Loopback(port);
  if (l == INVALID_SOCKET || bind(l, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(l, 1) != 0) {
    if (l != INVALID_SOCKET) closesocket(l);
    return nullptr;
  }
  return std::unique_ptr<LegacyLink>(new StreamLink(unit, INVALID_SOCKET, l));
}

std::unique_ptr<LegacyLink> LegacyLink::Udp(LegacyUnit* unit, int port) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return nullptr;
  // Port 0 lets the system choose the local port, and the peer's answers come back to it.
  const sockaddr_in any = Loopback(0);
  bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any);
  return std::unique_ptr<LegacyLink>(new UdpLink(unit, s, port));
}

std::unique_ptr<LegacyLink> LegacyLink::Serial(LegacyUnit* unit, const std::string& path) {
  HANDLE h = kn_test::OpenSerialDevice(path, 5, 5);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<LegacyLink>(new SerialLink(unit, h));
}

}  // namespace kn_sim
