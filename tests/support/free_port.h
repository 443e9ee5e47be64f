#pragma once
// A port on which nothing listens now, as the system hands it out. Tests of several
// components (and several checkouts) run side by side on one machine: a port derived from the
// process id can meet another test's server or a socket still in TIME_WAIT.
#include <winsock2.h>

namespace kn_test {

// Free for TCP and for UDP at the time of the call.
inline int FreeLoopbackPort() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  int port = 0;
  for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
    SOCKET tcp = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = 0;
    int len = sizeof a;
    if (tcp != INVALID_SOCKET && bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      SOCKET udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
      if (udp != INVALID_SOCKET && bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) port = ntohs(a.sin_port);
      if (udp != INVALID_SOCKET) closesocket(udp);
    }
    if (tcp != INVALID_SOCKET) closesocket(tcp);
  }
  WSACleanup();
  return port;
}

}  // namespace kn_test
