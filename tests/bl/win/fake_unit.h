/*
 * A background thread reads the port, answers and strips the handshake and stores the remaining
 * bytes under a mutex. Tests change the mode and read the results from their own thread, so what
 * both sides touch is atomic or locked.
 */
#pragma once
// A unit on the far end of a Bluetooth serial port: it answers the connection handshake
// and then keeps what it receives.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "plugins/bl/bluelink.h"

namespace kn_test {

class FakeUnit {
 public:
  enum Mode { Echo, Partial, Silent };

  FakeUnit(int port, Mode mode) : mode_(mode) {
    wchar_t path[32];
    wsprintfW(path, L"\\\\.\\COM%d", port);
    h_ = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // No thread is started then; ok() tells the test, and the destructor copes with both states.
    if (h_ == INVALID_HANDLE_VALUE) return;
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = 5;
    // A quiet port ends the read after 50 ms with no bytes, which lets the loop look at stop_
    // regularly.
    t.ReadTotalTimeoutConstant = 50;
    t.WriteTotalTimeoutConstant = 1000;
    SetCommTimeouts(h_, &t);
    thread_ = std::thread([this] { Loop(); });
  }
  ~FakeUnit() {
    stop_ = true;
    // The thread must end before the handle it reads from is closed.
    if (thread_.joinable()) thread_.join();
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  void SetMode(Mode m) { mode_ = m; }
  int handshakes() const { return handshakes_; }
  std::string Received() {
    std::lock_guard<std::mutex> g(m_);
    return received_;
  }
  bool Send(const std::string& s) {
    DWORD w = 0;
    return WriteFile(h_, s.data(), DWORD(s.size()), &w, nullptr) && w == s.size();
  }

 private:
  void Loop() {
    char buf[512];
    while (!stop_) {
      DWORD n = 0;
      if (!ReadFile(h_, buf, sizeof buf, &n, nullptr)) {
        Sleep(10);
        continue;
      }
      if (n == 0) continue;
      std::string in(buf, n);
      const size_t at = in.find(kn::kBtHandshake);
      if (at != std::string::npos) {
        ++handshakes_;
        // Bytes around the handshake stay, so Received() holds just the payload.
        in.erase(at, kn::kBtHandshakeLength);
        const Mode m = mode_;
        if (m == Echo) Send(std::string("\r\n") + kn::kBtHandshake + "OK\r\n");
        // Silent matches neither line: the handshake is counted but gets no answer.
        if (m == Partial) Send(std::string(kn::kBtHandshake, 6));
      }
      std::lock_guard<std::mutex> g(m_);
      received_ += in;
    }
  }

  HANDLE h_ = INVALID_HANDLE_VALUE;
  std::atomic<Mode> mode_;
  std::atomic<bool> stop_{false};
  std::atomic<int> handshakes_{0};
  std::mutex m_;
  std::string received_;
  std::thread thread_;
};

}  // namespace kn_test
