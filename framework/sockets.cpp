#include "framework/sockets.h"

#include <winsock2.h>

namespace {
// Ends the module's socket use when its static objects are destroyed (module unload).
struct SocketTerm {
  bool started = false;
  ~SocketTerm() {
    if (started) WSACleanup();
  }
} g_socketTerm;
}  // namespace

BOOL AfxSocketInit() {
  if (g_socketTerm.started) return TRUE;
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return FALSE;
  g_socketTerm.started = true;
  return TRUE;
}
