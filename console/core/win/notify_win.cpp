/*
 * Connects the window registry to Win32 by installing one static sink that reads a dialog's m_hWnd
 * and posts to it.
 */
#include "console/core/win/notify_win.h"

#include "framework/notify.h"
#include "framework/wnd.h"

namespace kn {

namespace {
WindowPostSink g_postSink;
}

void* WindowPostSink::WindowOf(void* dialog) { return dialog ? static_cast<CWnd*>(dialog)->m_hWnd : nullptr; }

int WindowPostSink::Post(void* window, int code, uint8_t* copy) {
  return fw::PostNotify(static_cast<HWND>(window), WPARAM(code), copy);
}

// The cast selects the void* overload; WindowOf later casts that same pointer back to CWnd.
int RegisterWindow(CWnd* dialog, int32_t id) { return RegisterWindow(static_cast<void*>(dialog), id); }
int UnregisterWindow(CWnd* dialog, int32_t id) { return UnregisterWindow(static_cast<void*>(dialog), id); }

void InstallWindowNotifications() { SetNotifySink(&g_postSink); }

}  // namespace kn
