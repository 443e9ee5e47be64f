/*
 * Runs a TCP client on a non-blocking socket, so its waits can be limited and ended from another
 * thread. Send and Receive alternate between WaitFor and the socket call, and copy the handle
 * under the mutex but wait outside it, which leaves Close free to run meanwhile. After Abort,
 * Connect and the waits fail until Reset.
 */
#include "legacy/qlp_protocol/win/aiding_socket.h"

#include <windows.h>

namespace qlp {
namespace {
constexpr DWORD kSlice = 100;  // waits are cut in slices, so an abort is seen soon
}

bool WinAidingConnection::WaitFor(bool write, DWORD ms) {
  for (DWORD waited = 0; !aborted_; waited += kSlice) {
    SOCKET s;
    {
      std::lock_guard<std::mutex> l(mutex_);
      s = socket_;
    }
    if (s == INVALID_SOCKET) return false;
    fd_set set, errors;
    FD_ZERO(&set);
    FD_ZERO(&errors);
    FD_SET(s, &set);
    // Winsock reports a failed non-blocking connect in this set, not as writable.
    FD_SET(s, &errors);
    timeval tv{0, long(kSlice) * 1000};
    const int r = select(0, write ? nullptr : &set, write ? &set : nullptr, &errors, &tv);
    if (r == SOCKET_ERROR || FD_ISSET(s, &errors)) return false;
    if (r > 0) return true;
    // Tested after the select, so 0 still polls once and 10000 gives 101 slices, about 10.1
    // seconds.
    if (waited >= ms) return false;
  }
  return false;
}

bool WinAidingConnection::Connect(const std::string& host, uint16_t port) {
  Close();
  if (aborted_ || host.empty()) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = inet_addr(host.c_str());
  // A dotted address needs no name lookup.
  if (addr.sin_addr.s_addr == INADDR_NONE) {
    const hostent* h = gethostbyname(host.c_str());
    if (!h || h->h_addrtype != AF_INET || !h->h_addr_list[0]) return false;
    memcpy(&addr.sin_addr, h->h_addr_list[0], sizeof addr.sin_addr);
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  {
    std::lock_guard<std::mutex> l(mutex_);
    socket_ = s;
  }
  if (connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
  if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitFor(true, connectMs_)) {
    Close();
    return false;
  }
  int error = 0, len = sizeof error;
  // The end of the wait alone does not prove a connection; SO_ERROR holds the result.
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0 || error != 0) {
    Close();
    return false;
  }
  return true;
}

bool WinAidingConnection::Send(const uint8_t* bytes, size_t n) {
  size_t sent = 0;
  while (sent < n) {
    // The limit applies to each wait, so progress starts it afresh.
    if (!WaitFor(true, receiveMs_)) return false;
    SOCKET s;
    {
      std::lock_guard<std::mutex> l(mutex_);
      s = socket_;
    }
    const int k = send(s, reinterpret_cast<const char*>(bytes + sent), int(n - sent), 0);
    if (k == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) continue;
      return false;
    }
    sent += size_t(k);
  }
  return true;
}

int WinAidingConnection::Receive(uint8_t* buffer, size_t n) {
  for (;;) {
    if (!WaitFor(false, receiveMs_)) return -1;
    SOCKET s;
    {
      std::lock_guard<std::mutex> l(mutex_);
      s = socket_;
    }
    const int k = recv(s, reinterpret_cast<char*>(buffer), int(n), 0);
    if (k == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
    // 0 means the peer closed its side; -1 covers time-out, error and abort.
    return k == SOCKET_ERROR ? -1 : k;
  }
}

void WinAidingConnection::Close() {
  std::lock_guard<std::mutex> l(mutex_);
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

void WinAidingConnection::Abort() {
  // Set before the close, so a Connect that starts afterwards is refused.
  aborted_ = true;
  Close();
}

}  // namespace qlp
