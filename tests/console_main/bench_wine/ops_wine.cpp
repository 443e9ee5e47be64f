// Benchmark program under Wine with the real plug-ins, run by hand:
//  1. the stored-position download (operation 7) over net.dll on loopback: a simulated unit
//     holds `records` stored reports and hands out five per command 21; prints records per
//     second and the round trip per command against net.dll's reader period;
//  2. `units` simulated units connecting at once to the main window: the time until every
//     row shows its unit's id, against net.dll's accept period.
//   bench_console_main_wine.exe [records (default 3000)] [units (default 100)]
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/startup.h"
#include "console/lang/ids_main.h"
#include "console/main/win/main_dlg.h"
#include "console/ops/op_rules.h"
#include "console/sessions/sessions.h"
#include "console/sessions/win/sessions_win.h"
#include "framework/dialog.h"
#include "framework/notify.h"
#include "framework/wnd.h"
#include "plugins/net/net_rules.h"
#include "plugins/protocol/commands.h"
#include "support/paths.h"
#include "support/program_folder.h"
#include "tests/sim/sim_unit.h"
#include "tests/sim/win/sim_link.h"

namespace {

using Clock = std::chrono::steady_clock;

// Creates the file or empties an existing one, then writes the bytes as they are, with no byte
// order mark. True means that the whole text reached the file: a short write counts as a failure
// even when WriteFile itself succeeds.
bool WriteText(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(h);
  return ok;
}

// Builds a fresh program folder with the plug-ins, the language files and the two ini files. Any
// failed copy or write gives an empty string, which the callers must test before they start the
// console in the folder.
std::wstring Folder(const std::string& name, int port) {
  std::wstring folder = kn_test::FreshFolder("bench_console_main/" + name);
  for (const char* f : {"cipher.dll", "protocol.dll", "net.dll", "uartlink.dll", "LangEng.dll", "res_ang.dll"})
    if (!CopyFileW(kn_test::StageFile(f).c_str(), (folder + kn_test::Widen(f)).c_str(), FALSE)) return L"";
  if (!WriteText(folder + L"func.ini", "[FUNCTION]\r\nOffline=1\r\nTcp=1\r\n") ||
      !WriteText(folder + L"ksq.ini", "[CONFIG]\r\nGroup=1\r\nCurFunc=4\r\nSvrPort=" + std::to_string(port) + "\r\n"))
    return L"";
  return folder;
}

// Runs the message loop until pred holds or ms milliseconds have passed. pred is tested before
// each message, so a condition that already holds returns true without touching the queue. The
// time limit is checked only between messages, so a slow handler can overrun it.
template <typename Pred>
bool Pump(Pred pred, int ms, const std::function<void(int, const uint8_t*)>& handle = nullptr) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (Clock::now() > end) return false;
    MSG msg;
    // Sleeping when the queue is empty keeps the wait from taking a whole processor, at the price
    // of a small delay in the measured times.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      Sleep(1);
      continue;
    }
    // With a handler, notifications bypass window dispatch and their data is freed as soon as the
    // handler returns, so the handler must copy what it wants to keep. Without one they are
    // dispatched like other messages.
    if (msg.message == fw::kNotifyMessage && handle) {
      handle(int(msg.wParam), reinterpret_cast<const uint8_t*>(msg.lParam));
      fw::FreeNotifyData(msg.lParam);
    } else {
      fw::DispatchOne(&msg);
    }
  }
  return true;
}

// Operation 7 driven as the progress dialog drives it, by a message-only window registered
// under the main window's and the progress dialog's ids.
bool Download(int records, int port) {
  std::wstring folder = Folder("download", port);
  if (folder.empty() || kn::StartUpIn(folder) != 0) return false;
  kn::InstallConsoleSessions();
  HWND hwnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  CWnd wnd;
  wnd.Attach(hwnd);
  kn::RegisterWindow(&wnd, kn::DlgMain);
  kn::RegisterWindow(&wnd, kn::DlgProgress);
  if (kn::OpenTransport(kn::LinkTcpServer) != 0) return false;

  kn_sim::UnitConfig c;
  // The unit stores reports 1 to records. The cast keeps the value because wmain caps the count at
  // 65535.
  c.storedFirst = 1;
  c.storedLast = uint16_t(records);
  kn_sim::SimUnit unit(c);
  std::unique_ptr<kn_sim::SimLink> link = kn_sim::SimLink::Tcp(&unit, port);
  if (!link) return false;

  int32_t linkId = -1;
  bool ready = false;
  std::unique_ptr<kn::OpMachine> op;
  kn::OpStep last;
  bool ended = false;
  // The first four bytes of the data are the link id, and a notification without data counts as
  // link -1. The handler first brings the link up (opened, device info, key), then feeds answers
  // to the operation once op exists.
  auto handle = [&](int code, const uint8_t* data) {
    const int32_t id = data ? int32_t(kn::Get32(data)) : -1;
    kn::SessionRef s = kn::AcquireSession(id);
    if (code == kn::NotifySessionOpened && s) {
      linkId = id;
      kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr);
    } else if (code == kn::NotifyDeviceInfo && s) {
      // The key lies at offset 220 of the unit's own device info, so it can be set only after that
      // answer. ready follows it, so the download starts with the key in place.
      kn::Services().protocol.setKey(s->protocolContext, s->deviceInfo + 220);
      ready = true;
    } else if (op && !ended && id == linkId && (code == kn::NotifyAccepted || code == kn::NotifyTimedOut)) {
      // Each answer or timeout moves the machine one step. Any result other than Sent ends the
      // run, and ended then keeps late answers from stepping it again.
      last = code == kn::NotifyAccepted ? op->OnAccepted() : op->OnTimedOut();
      ended = last.kind != kn::OpStep::Sent;
    } else if (op && code == kn::NotifyRefused) {
      ended = true;
      last = op->OnRefused();
    }
  };
  if (!Pump([&] { return ready; }, 20000, handle)) return false;
  kn::SessionRef s = kn::AcquireSession(linkId);
  std::wstring log = folder + L"download.log";
  // The size counts the terminating zero, at two bytes for each wide character.
  std::memcpy(s->downloadLogPath, log.c_str(), (log.size() + 1) * 2);
  s->downloadFirst = 1;
  s->downloadLast = uint16_t(records);
  s->downloadTarget = records;
  s->downloadCount = 0;
  // Frames from the connection phase are left out by counting only from this index.
  const size_t framesBefore = unit.Frames().size();
  auto t0 = Clock::now();
  // The machine is given a raw session pointer, so s must stay held while the operation runs.
  op = std::make_unique<kn::OpMachine>(kn::OpReadStoredPositions, s.get());
  last = op->Start();
  // The result can be ignored: after a timeout last.kind is not Done, and the run is printed as
  // FAILED.
  Pump([&] { return ended; }, 600000, handle);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  size_t commands = 0;
  std::vector<kn_sim::Seen> seen = unit.Frames();
  for (size_t i = framesBefore; i < seen.size(); ++i) commands += seen[i].type == 0x3C;
  // Elapsed time is shared out over the commands, with 0 when none was seen. For 3000 records at
  // five per command there are 600 commands, so 60 s would give 100 ms each.
  const double roundTripMs = commands ? seconds * 1000.0 / double(commands) : 0;
  std::printf(
      "download: %d records in %.2f s = %.1f records/s; %zu commands 21, round trip %.1f ms "
      "= %.2f x net.dll's reader period (%u ms); %s\n",
      s->downloadCount, seconds, double(s->downloadCount) / seconds, commands, roundTripMs,
      roundTripMs / kn::net::kReaderPeriodMs, kn::net::kReaderPeriodMs,
      last.kind == kn::OpStep::Done ? "ended with 881" : "FAILED");
  const bool ok = last.kind == kn::OpStep::Done && s->downloadCount == records;
  // The session is released before its link and transport are closed. The window ids are
  // unregistered before the window is destroyed, and the plug-ins are freed last.
  s = kn::SessionRef();
  link->Stop();
  kn::CloseTransport(kn::LinkTcpServer);
  kn::UnregisterWindow(&wnd, kn::DlgMain);
  kn::UnregisterWindow(&wnd, kn::DlgProgress);
  wnd.Detach();
  DestroyWindow(hwnd);
  kn::FreePlugins();
  return ok;
}

// Units connecting at once to the real main window, until every row shows its id.
bool Connect(int units, int port) {
  std::wstring folder = Folder("connect", port);
  if (folder.empty() || kn::StartUpIn(folder) != 0) return false;
  kn::InstallConsoleSessions();
  bool ok = false;
  {
    // The inner scope destroys the window, links and units before FreePlugins runs below.
    fw::Modeless<CVekKonsolDlg> window;
    if (!window->Create()) return false;
    HWND list = GetDlgItem(window->m_hWnd, IDC_DEVICE_LIST);
    // Links hold pointers to the units. The units are declared first so that they are destroyed
    // last, and each has its own allocation so that its address survives growth of the vector.
    std::vector<std::unique_ptr<kn_sim::SimUnit>> sims;
    std::vector<std::unique_ptr<kn_sim::SimLink>> links;
    auto t0 = Clock::now();
    for (int i = 0; i < units; ++i) {
      kn_sim::UnitConfig c;
      c.deviceId = 0x300000u + uint32_t(i);
      sims.push_back(std::make_unique<kn_sim::SimUnit>(c));
      links.push_back(kn_sim::SimLink::Tcp(sims.back().get(), port));
    }
    // Holds once there are at least as many rows as units and every row's first cell begins with a
    // digit. The ids themselves are not compared.
    auto shown = [&] {
      int n = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
      if (n < units) return false;
      for (int r = 0; r < n; ++r) {
        wchar_t text[32] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = 32;
        SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(r), LPARAM(&item));
        if (text[0] < L'0' || text[0] > L'9') return false;
      }
      return true;
    };
    // The limit grows with the load: 100 units get 160 seconds.
    ok = Pump(shown, 1000 * units + 60000);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double bound = units * kn::net::kAcceptPeriodMs / 1000.0;
    std::printf(
        "connect: %d units, every id shown after %.2f s = %.2f x net.dll's accept bound (%.0f s, one "
        "client per %u ms)%s\n",
        units, seconds, seconds / bound, bound, kn::net::kAcceptPeriodMs, ok ? "" : "; NOT ALL SHOWN");
    // A link that could not be made is null and is skipped here; its missing row has already made
    // the wait fail.
    for (auto& l : links)
      if (l) l->Stop();
    kn::CloseTransport(kn::LinkTcpServer);
  }
  kn::FreePlugins();
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // _wtoi gives 0 for text that is not a number, so such an argument, like a zero or negative one,
  // falls back to the default.
  const int records = argc > 1 && _wtoi(argv[1]) > 0 ? _wtoi(argv[1]) : 3000;
  const int units = argc > 2 && _wtoi(argv[2]) > 0 ? _wtoi(argv[2]) : 100;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  kn::InstallWindowNotifications();
  // The port lies between 49000 and 49499, depending on the process id, so that two runs at once
  // seldom share one. Connect takes the next port up.
  const int port = 49000 + int(GetCurrentProcessId() % 500);
  bool ok = Download(records > 65535 ? 65535 : records, port);
  // Connect stands before the && so that it runs even when the download failed.
  ok = Connect(units, port + 1) && ok;
  return ok ? 0 : 1;
}
