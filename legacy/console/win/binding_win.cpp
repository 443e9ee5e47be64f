/*
 * Connects the portable console code to Windows. Loading sets the session paths, loads the
 * protocol library and resolves its five exports before binding them together, so a failed load
 * binds none. Installing the services hands routing its posting, string and code page functions,
 * and gives the parameter grid its repaint function.
 */
#include "legacy/console/win/binding_win.h"

#include "framework/module_folder.h"
#include "framework/strings.h"
#include "legacy/console/binding.h"
#include "legacy/console/param_grid.h"
#include "legacy/console/routing.h"

namespace konsol {
namespace {
// wchar_t is 16 bits on Windows, so copying unit by unit keeps surrogate pairs whole.
std::u16string Wide16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

bool Post(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Posting only queues the message, so the caller doesn't wait for the window to handle it.
  return PostMessageW(static_cast<HWND>(window), message, wParam, lParam) != FALSE;
}
std::u16string Load(uint32_t id) { return Wide16(fw::LoadResString(id)); }
std::u16string Ansi(const char* text, size_t length) {
  if (!length) return {};
  std::wstring out(length, L'\0');
  // The explicit length means the input needs no terminator and none is written. A failed
  // conversion returns 0 and gives empty text.
  const int n = MultiByteToWideChar(CP_ACP, 0, text, int(length), out.data(), int(length));
  out.resize(n > 0 ? size_t(n) : 0);
  return Wide16(out);
}
void Invalidate(WindowHandle owner, const GridRect& a) {
  const RECT r{a.left, a.top, a.right, a.bottom};
  InvalidateRect(static_cast<HWND>(owner), &r, FALSE);
}
}  // namespace

HMODULE LoadProtocolLibrary(const std::wstring& programFolder) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  SetSessionPaths(Wide16(programFolder),
                  FormatSessionStamp({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}));
  const std::wstring path = programFolder + L"qlp_protocol.dll";
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return nullptr;
  FARPROC found[5];
  // The casts below rely on the order of kExportNames, so the two must change together.
  for (int i = 0; i < 5; ++i) {
    found[i] = GetProcAddress(module, kExportNames[i]);
    if (!found[i]) {
      FreeLibrary(module);
      return nullptr;
    }
  }
  ProtocolExports e;
  e.scan = reinterpret_cast<decltype(e.scan)>(found[0]);
  e.open = reinterpret_cast<decltype(e.open)>(found[1]);
  e.close = reinterpret_cast<decltype(e.close)>(found[2]);
  e.sendCommand = reinterpret_cast<decltype(e.sendCommand)>(found[3]);
  e.posFileOperate = reinterpret_cast<decltype(e.posFileOperate)>(found[4]);
  // The bound pointers are valid only while the module stays loaded, so the returned handle must
  // outlast their use.
  SetBoundExports(e);
  return module;
}

HMODULE LoadProtocolLibrary() { return LoadProtocolLibrary(fw::ModuleFolder()); }

void InstallRoutingServices() {
  RoutingServices s;
  s.post = &Post;
  s.loadString = &Load;
  s.ansiToWide = &Ansi;
  SetRoutingServices(s);
  SetParamGridInvalidator(&Invalidate);
}

}  // namespace konsol
