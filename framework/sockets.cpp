/*
 * Starts Windows Sockets once per module and balances a successful start with one WSACleanup when
 * static objects are destroyed; a failed start makes the application's InitInstance fail.
 */
#include "framework/sockets.h"

#include <winsock2.h>

#include <string>

#include "framework/prompter.h"
#include "framework/strings.h"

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

BOOL CSocketApp::InitInstance() {
  if (!CWinApp::InitInstance()) return FALSE;
  if (!AfxSocketInit()) {
    std::wstring text = fw::LoadResString(101);
    // The built-in text serves a resource module that has no string 101.
    if (text.empty()) text = L"Windows Sockets could not be initialised.";
    fw::MessageBoxText(text, MB_OK | MB_ICONERROR);
    return FALSE;
  }
  return TRUE;
}
