#pragma once
// End-to-end tests of the list editors and the field test: the console started in a
// scratch program folder with the real plug-ins, serving TCP on a free loopback port, and
// the test thread playing the main window (identity on link-up).
#include <gtest/gtest.h>
#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/startup.h"
#include "console/sessions/sessions.h"
#include "console/sessions/win/sessions_win.h"
#include "framework/notify.h"
#include "plugins/protocol/commands.h"
#include "support/dialog_test.h"
#include "support/free_port.h"
#include "support/program_folder.h"
#include "tests/sim/win/sim_link.h"

namespace kn_test {

inline bool WriteTextFile(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(h);
  return ok;
}

// Takes the notifications in its window procedure: every message loop that runs meanwhile
// (the test driver's, a dialog's) hands them over instead of dispatching them to a procedure
// that drops them.
class MainWindowStandIn : public CWnd {
 public:
  MainWindowStandIn() {
    HWND h =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    SubclassWindow(h);
    kn::RegisterWindow(this, kn::DlgMain);
  }
  ~MainWindowStandIn() override {
    kn::UnregisterWindow(this, kn::DlgMain);
    HWND h = m_hWnd;
    MSG msg;
    while (PeekMessageW(&msg, h, fw::kNotifyMessage, fw::kNotifyMessage, PM_REMOVE)) fw::FreeNotifyData(msg.lParam);
    Detach();
    DestroyWindow(h);
  }
  template <typename Pred>
  bool Until(Pred pred, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      fw::PumpPending();
      Sleep(2);
    }
    return true;
  }
  int32_t link = -1;
  bool identified = false;

 private:
  void Handle(int code, const uint8_t* data) {
    const int32_t id = data ? int32_t(kn::Get32(data)) : -1;
    kn::SessionRef s = kn::AcquireSession(id);
    if ((code == kn::NotifySessionOpened || code == kn::NotifyDeviceInfoTimedOut) && s) {
      link = id;
      kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr);
    } else if (code == kn::NotifyDeviceInfo && s) {
      kn::Services().protocol.setKey(s->protocolContext, s->deviceInfo + 220);
      s->verified = 1;
      identified = true;
    }
  }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != fw::kNotifyMessage) return CWnd::WindowProc(msg, wp, lp);
    Handle(int(wp), reinterpret_cast<const uint8_t*>(lp));
    fw::FreeNotifyData(lp);
    return 0;
  }
};

// The console in a program folder of its own, serving TCP.
class ConsoleOverTcp : public DialogTest {
 protected:
  void StartConsole(const char* name, std::initializer_list<const char*> extra = {}) {
    port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    FolderFiles files;
    for (const char* f : {"cipher.dll", "protocol.dll", "net.dll", "LangEng.dll", "res_ang.dll"})
      files.push_back({Widen(f), StageFile(f)});
    for (const char* f : extra) files.push_back({Widen(f), StageFile(f)});
    // The cipher stays loaded until the process ends: each start has a folder of its own.
    static int starts = 0;
    folder = MakeProgramFolder(std::string(name) + "_" + std::to_string(++starts), files);
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(WriteTextFile(folder + L"func.ini", "[FUNCTION]\r\nTcp=1\r\nGpsFieldTest=1\r\n"));
    ASSERT_TRUE(WriteTextFile(folder + L"ksq.ini",
                              "[CONFIG]\r\nGroup=1\r\nCurFunc=4\r\nSvrPort=" + std::to_string(port) + "\r\n"));
    kn::InstallWindowNotifications();
    ASSERT_EQ(kn::StartUpIn(folder), 0);
    started = true;
    kn::InstallConsoleSessions();
    window = std::make_unique<MainWindowStandIn>();
    ASSERT_EQ(kn::OpenTransport(kn::LinkTcpServer), 0);
  }
  // Links the unit and makes its session the current one.
  void LinkUnit(kn_sim::SimUnit* unit) {
    link = kn_sim::SimLink::Tcp(unit, port);
    ASSERT_TRUE(link);
    ASSERT_TRUE(window->Until([&] { return window->identified; }, 40000)) << "identity not read";
    session = kn::AcquireSession(window->link);
    ASSERT_TRUE(session);
    kn::g_console.CurrentSession = session.get();
  }
  void StopConsole() {
    if (link) link->Stop();
    if (!started) return;
    started = false;
    kn::g_console.CurrentSession = nullptr;
    session = kn::SessionRef();
    kn::CloseTransport(kn::g_console.CurFunc);
    window.reset();
    kn::FreePlugins();
  }
  int port = 0;
  bool started = false;
  std::wstring folder;
  std::unique_ptr<MainWindowStandIn> window;
  std::unique_ptr<kn_sim::SimLink> link;
  kn::SessionRef session;
};

}  // namespace kn_test
