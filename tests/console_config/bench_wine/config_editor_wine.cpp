// Timed run of the configuration editor under Wine (built, run by hand):
//   bench_config_wine.exe [rounds]
// FillList of tab 7 (102 rows) against the same list filled with fixed texts, and the bytes
// of a full read reply against the frame time of a 115200-baud link.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/locked_list.h"
#include "console/config/win/config_dlg.h"
#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/lang/lang_ids.h"
#include "console/sessions/sessions.h"
#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "support/paths.h"
#include "support/program_folder.h"
#include "tests/sim/sim_config.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;

namespace {

ProtocolContext* KN_CDECL Create(ProtocolEventCallback cb, CipherSetKeyFn, CipherTransformFn, CipherTransformFn) {
  auto* c = new ProtocolContext();
  c->callback = cb;
  return c;
}
void KN_CDECL Destroy(ProtocolContext* c) { delete c; }

// TabCtrl_SetCurSel sends no notifications, so both are sent by hand in the order a user's click
// gives them: changing, the new selection, changed. The dialog would otherwise not refill its
// list.
void ChooseTab(DialogProbe& d, int index) {
  NMHDR nm{d.Item(IDC_CONFIG_TABS), IDC_CONFIG_TABS, UINT(TCN_SELCHANGING)};
  SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_CONFIG_TABS, LPARAM(&nm));
  TabCtrl_SetCurSel(d.Item(IDC_CONFIG_TABS), index);
  nm.code = UINT(TCN_SELCHANGE);
  SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_CONFIG_TABS, LPARAM(&nm));
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// Takes a copy, so sorting leaves the caller's samples in order. An even count gives the upper of
// the two middle values, so 1, 2, 3, 4 gives 3; no samples give 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Without an argument there are 50 rounds. At least one is needed, as the report reads the
  // smallest sample.
  const int rounds = argc > 1 ? _wtoi(argv[1]) : 50;
  kn::InstallWindowNotifications();
  kn::ListInit(&g_console.WindowRegistry);
  g_console.WindowRegistry.elementSize = int32_t(sizeof(kn::WindowEntry));
  std::wstring folder = kn_test::FreshFolder("bench_config");
  if (!CopyFileW(kn_test::StageFile("LangEng.dll").c_str(), (folder + L"LangEng.dll").c_str(), FALSE)) return 1;
  lstrcpynW(g_console.ProgramFolder, folder.c_str(), 260);
  if (kn::LoadLanguageLibrary() != 0) return 1;

  kn::LockedList sessions;
  kn::ListInit(&sessions);
  sessions.elementSize = int32_t(sizeof(kn::DeviceSession*));
  kn::SessionServices services;
  services.protocol.create = Create;
  services.protocol.destroy = Destroy;
  services.sessionList = &sessions;
  services.currentSession = &g_console.CurrentSession;
  services.curFunc = [] { return g_console.CurFunc; };
  // These services do nothing, so their work does not enter the timings.
  services.notify = [](int32_t, int32_t, const void*, int32_t) {};
  services.broadcast = [] {};
  services.log = [](const char*) {};
  kn::InstallSessionServices(services);
  g_console.CurFunc = kn::LinkOffline;
  kn::CreateSession(nullptr, 0, 0);
  kn::SessionRef s = kn::AcquireSession(0);
  std::memset(s->imageRead, 0xFF, 42);  // every parameter reported
  // 313 - 212 + 1 = 102 bytes, as many as tab 7 has rows, with 0 at even and 1 at odd indexes.
  for (int i = 212; i <= 313; ++i) s->imageRead[i] = uint8_t(i % 2);
  s->imageValid = 1;
  g_console.CurrentSession = s.get();
  g_console.CurFunc = kn::LinkTcpServer;

  std::vector<double> fill, plain;
  DialogDriver driver;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    CKSQ_ListCtrl& list = static_cast<CConfiguration&>(d.Dialog()).List();
    for (int r = 0; r < rounds; ++r) {
      // Leaving tab 7 first makes the timed choice a real change in each round; this switch is not
      // timed.
      ChooseTab(d, 6);
      auto t0 = std::chrono::steady_clock::now();
      ChooseTab(d, 7);
      fill.push_back(Ms(std::chrono::steady_clock::now() - t0));
      // Read before the list is emptied, so the comparison fills in as many rows as the editor
      // did.
      const int rows = list.GetItemCount();
      t0 = std::chrono::steady_clock::now();
      // Redrawing is off while the rows go in, so the comparison is not charged for painting after
      // each one.
      list.SendMessage(WM_SETREDRAW, FALSE);
      list.DeleteAllRows();
      for (int i = 0; i < rows; ++i) {
        list.InsertRowText(i, L"Parameter name");
        list.SetItemText(i, 1, L"Value");
        list.SetItemData(i, DWORD_PTR(i));
      }
      list.SendMessage(WM_SETREDRAW, TRUE);
      plain.push_back(Ms(std::chrono::steady_clock::now() - t0));
    }
    // The floor of 0.001 ms keeps the ratio from dividing by zero when the plain fill is too quick
    // to measure.
    std::printf(
        "FillList of tab 7: %d rows, median %.2f ms (min %.2f); the same rows with fixed texts %.2f ms: "
        "ratio %.2f\n",
        list.GetItemCount(), Median(fill), *std::min_element(fill.begin(), fill.end()), Median(plain),
        Median(fill) / std::max(Median(plain), 0.001));
    d.Click(IDCANCEL);
  });
  kn::RunConfigEditor(1);

  kn_sim::SimConfig store{kn_sim::UnitConfig()};
  const size_t payload = store.ReadPayload().size();
  // Header, type, device id, padding to the cipher block, CRC, frame bytes; escapes left out.
  const size_t frame = 1 + ((payload + 5 + 15) / 16) * 16 + 2 + 2;
  // Each byte takes ten bit times on the line, start and stop bits included, so 117 bytes would
  // need about 10.2 ms.
  std::printf("Full read reply: %zu payload bytes, about %zu on the wire: %.1f ms at 115200 baud\n", payload, frame,
              double(frame) * 10.0 * 1000.0 / 115200.0);
  // The plain pointer is cleared and the reference given up before the transport is closed, so
  // neither outlives the session.
  g_console.CurrentSession = nullptr;
  s = kn::SessionRef();
  kn::CloseTransport(kn::LinkNone);
  return 0;
}
