#pragma once
// The pieces every end-to-end test of the console shares: a scratch program folder with the
// real plug-ins and settings files, the program's start-up steps in it, and a pump until a
// condition holds.
#include <windows.h>

#include <chrono>
#include <string>
#include <utility>

#include "console/core/win/startup.h"
#include "console/sessions/win/sessions_win.h"
#include "console/start/win/program.h"
#include "framework/test_driver/test_driver.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace kn_test {

inline bool WriteTextFile(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(h);
  return ok;
}

// The folder "<component>/<name>" with the plug-ins, LangEng and res_ang, func.ini as given
// and a ksq.ini for the current group on link type curFunc and server port `port`.
inline std::wstring ConsoleFolder(const std::string& name, const std::string& funcIni, int curFunc, int port) {
  std::wstring folder = FreshFolder(name);
  for (const char* f : {"cipher.dll", "protocol.dll", "net.dll", "uartlink.dll", "LangEng.dll", "res_ang.dll"})
    if (!CopyFileW(StageFile(f).c_str(), (folder + Widen(f)).c_str(), FALSE)) return L"";
  if (!WriteTextFile(folder + L"func.ini", funcIni) ||
      !WriteTextFile(folder + L"ksq.ini", "[CONFIG]\r\nGroup=1\r\nCurFunc=" + std::to_string(curFunc) +
                                              "\r\nSvrPort=" + std::to_string(port) + "\r\nUartSpeed=115200\r\n"))
    return L"";
  return folder;
}

// The program's start-up from a given folder, with the device sessions installed.
class ConsoleSteps : public kn::ProgramSteps {
 public:
  explicit ConsoleSteps(std::wstring folder) : folder_(std::move(folder)) {}
  int StartUp() override {
    int r = kn::StartUpIn(folder_);
    if (r == 0) kn::InstallConsoleSessions();
    return r;
  }

 private:
  std::wstring folder_;
};

template <typename Pred>
bool PumpUntil(fw::test::DialogProbe& d, Pred pred, int ms = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    d.Pump();
    Sleep(2);
  }
  return true;
}

}  // namespace kn_test
