#pragma once
// Pieces of the end-to-end runs: a program folder with the staged plug-ins, and a stand-in
// for the main window (a message-only window registered under the dialog ids the sessions
// notify).
#include <windows.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "console/core/win/notify_win.h"
#include "console/sessions/position_log.h"
#include "console/sessions/sessions.h"
#include "framework/notify.h"
#include "framework/wnd.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace kn_e2e {

using kn_test::Widen;
using kn_test::WinPath;

inline bool WriteText(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(h);
  return ok;
}

inline std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A program folder with the plug-ins and language libraries of the stage and our settings;
// empty when it could not be made.
inline std::wstring MakeProgramFolder(const std::string& name, int curFunc, int port) {
  kn_test::FolderFiles files;
  for (const char* f : {"cipher.dll", "protocol.dll", "net.dll", "uartlink.dll", "LangEng.dll", "res_ang.dll"})
    files.push_back({Widen(f), kn_test::StageFile(f)});
  std::wstring folder = kn_test::MakeProgramFolder("sessions_e2e/" + name, files);
  if (folder.empty() || !WriteText(folder + L"func.ini", "[FUNCTION]\r\nUartCfg=1\r\nTcp=1\r\nAutoLog=1\r\n") ||
      !WriteText(folder + L"ksq.ini", "[CONFIG]\r\nGroup=1\r\nCurFunc=" + std::to_string(curFunc) +
                                          "\r\nSvrPort=" + std::to_string(port) + "\r\nUartSpeed=115200\r\n"))
    return std::wstring();
  return folder;
}

// Stands in for the main window: a message-only window registered under the dialog ids that the
// sessions notify, and what it does with the notifications.
class MainWindow {
 public:
  MainWindow() {
    hwnd_ =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    wnd_.Attach(hwnd_);
    for (int id : ids_) kn::RegisterWindow(&wnd_, id);
  }
  ~MainWindow() {
    for (int id : ids_) kn::UnregisterWindow(&wnd_, id);
    wnd_.Detach();
    DestroyWindow(hwnd_);
  }

  // Pumps messages until pred holds or ms have passed.
  template <typename Pred>
  bool PumpUntil(Pred pred, int ms = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      MSG msg;
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        Sleep(1);
        continue;
      }
      if (msg.message == fw::kNotifyMessage) {
        Handle(int(msg.wParam), reinterpret_cast<const uint8_t*>(msg.lParam));
        fw::FreeNotifyData(msg.lParam);
      } else {
        DispatchMessageW(&msg);
      }
    }
    return true;
  }

  int32_t link = -1;
  bool configReceived = false;
  int configs = 0;
  int positions = 0;
  int deviceInfos = 0;

 private:
  void Handle(int code, const uint8_t* data) {
    const int32_t id = data ? int32_t(kn::Get32(data)) : -1;
    switch (code) {
      case kn::NotifySessionOpened:
        link = id;
        if (kn::SessionRef s = kn::AcquireSession(id)) kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr);
        break;
      case kn::NotifyDeviceInfo:
        ++deviceInfos;
        if (kn::SessionRef s = kn::AcquireSession(id)) {
          kn::Services().protocol.setKey(s->protocolContext, s->deviceInfo + 220);
          kn::RewriteLiveLogHeader(s.get());
          kn::QueueCommand(s.get(), CmdReadParameters, nullptr);
        }
        break;
      case kn::NotifyConfigReceived:
        configReceived = true;
        ++configs;
        break;
      case kn::NotifyPositionReceived:
        ++positions;
        break;
      default:
        break;
    }
  }

  HWND hwnd_ = nullptr;
  CWnd wnd_;
  const int ids_[4] = {kn::DlgMain, kn::DlgConfig, kn::DlgPositionList, kn::DlgProgress};
};

}  // namespace kn_e2e
