/*
 * Answers loopback TCP clients one at a time from a single background thread. The constructor
 * finishes binding and listening before it starts that thread, so Port holds its final value once
 * construction returns. Run copies the reply, mode and delay under the mutex after the request is
 * in, so a SetReply made during the delay or the send applies to the next connection.
 */
#include "tests/sim/win/aiding_server.h"

#include <ws2tcpip.h>

#include <chrono>

namespace kn_sim {

AidingServer::AidingServer() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listen_, 4);
  int len = sizeof a;
  // The port was left at 0, so bind picked a free one; this reads back which.
  getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread(&AidingServer::Run, this);
}

AidingServer::~AidingServer() {
  stop_ = true;
  // Closing the listener makes the blocked accept fail, which ends Run; stop_ ends the stall loop.
  closesocket(listen_);
  thread_.join();
  WSACleanup();
}

void AidingServer::SetReply(const std::string& reply, Mode mode, int delayMs) {
  std::lock_guard<std::mutex> l(mutex_);
  reply_ = reply;
  mode_ = mode;
  delayMs_ = delayMs;
}

std::vector<std::string> AidingServer::Requests() {
  std::lock_guard<std::mutex> l(mutex_);
  return requests_;
}

void AidingServer::Run() {
  while (!stop_) {
    SOCKET c = accept(listen_, nullptr, nullptr);
    if (c == INVALID_SOCKET) break;
    ++connections_;
    // The request has no terminator: it is whatever arrives before a short pause.
    std::string request;
    char buf[1024];
    for (;;) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(c, &set);
      timeval tv{0, 200000};
      // The 200 ms wait starts afresh for each chunk, so a slow request may take longer in all.
      if (select(0, &set, nullptr, nullptr, &tv) <= 0) break;
      const int n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, size_t(n));
    }
    std::string reply;
    Mode mode;
    int delay;
    {
      std::lock_guard<std::mutex> l(mutex_);
      requests_.push_back(request);
      reply = reply_;
      mode = mode_;
      delay = delayMs_;
    }
    if (delay > 0) Sleep(DWORD(delay));
    if (mode == kStall) {
      // Holds the connection until the client gives up or the server ends.
      while (!stop_) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(c, &set);
        timeval tv{0, 50000};
        if (select(0, &set, nullptr, nullptr, &tv) > 0 && recv(c, buf, sizeof buf, 0) <= 0) break;
      }
    } else if (mode != kSilentClose) {
      // Half rounds down: a 101-byte reply is cut to 50 bytes.
      const size_t n = mode == kCut ? reply.size() / 2 : reply.size();
      for (size_t at = 0; at < n;) {
        const int k = send(c, reply.data() + at, int(std::min<size_t>(n - at, 100)), 0);
        if (k <= 0) break;
        at += size_t(k);
      }
    }
    closesocket(c);
  }
}

}  // namespace kn_sim
