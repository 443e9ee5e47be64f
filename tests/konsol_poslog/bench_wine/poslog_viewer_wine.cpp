// Timed run of the position viewer under Wine (run by hand) with the real library: for
// 10,000, 50,000 and 100,000 records, the viewer's open (decode and list fill), the reload one
// live report causes, one page step, and the process's private bytes with the rows loaded;
// then a log download from the simulated unit: 400-byte parts over loopback TCP, and 800-byte
// parts over a pty at 115200 when run through the serial harness (COM47).
#include <winsock2.h>
// winsock2 before windows.h
#include <windows.h>
// after windows.h
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/poslog/win/load_pos_log_dlg.h"
#include "legacy/console/poslog/win/position_info_dlg.h"
#include "legacy/console/routing.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/qlp_protocol/pos_file.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "sim/legacy_unit.h"
#include "sim/legacy_unit_files.h"
#include "sim/legacy_unit_poslog.h"
#include "sim/win/legacy_link.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "support/program_folder.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double UsedMb() {
  PROCESS_MEMORY_COUNTERS c = {};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return double(c.PagefileUsage) / (1024.0 * 1024.0);
}

std::vector<uint8_t> Report(uint16_t counter) {
  std::vector<uint8_t> r(22 + 8, 0);
  r[0] = 0x01;
  r[1] = 0x01;
  kn::Put16(&r[2], counter);
  kn::Put32(&r[8], uint32_t(-23000000 - int32_t(counter)));
  return r;
}

bool WriteLog(const std::wstring& path, int n) {
  uint8_t header[kn::kGsdHeaderSize];
  kn::BuildGsdHeader(7, uint32_t(n), header);
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  for (int i = 0; ok && i < n; ++i) {
    const std::vector<uint8_t> r = Report(uint16_t(i));
    uint8_t head[kn::kGsdRecordHead];
    kn::Put16(head, uint16_t(sizeof head + r.size()));
    kn::Store<int64_t>(head, 2, 1700000000 + i);
    ok = std::fwrite(head, 1, sizeof head, f) == sizeof head && std::fwrite(r.data(), 1, r.size(), f) == r.size();
  }
  return std::fclose(f) == 0 && ok;
}

void Run(const std::wstring& folder, int n) {
  const std::wstring live = std::wstring(konsol::SessionLogPath().begin(), konsol::SessionLogPath().end());
  if (!WriteLog(live, n)) {
    std::printf("could not write %d records\n", n);
    return;
  }
  const double before = UsedMb();
  double reload = 0, page = 0, used = 0;
  int items = 0, reloaded = 0;
  Clock::time_point opened;
  DialogDriver driver;
  driver.Expect(IDD_POSITION_INFO, [&](DialogProbe& d) {
    opened = Clock::now();
    used = UsedMb();
    items = int(d.Items(IDC_POSITION_INFO_LIST10).size());
    const std::vector<uint8_t> r = Report(uint16_t(n));
    kn::AppendGsdRecord(std::u16string(live.begin(), live.end()), r.data(), r.size(), 1800000000, nullptr);
    auto t = Clock::now();
    SendMessageW(d.Hwnd(), konsol::kNotifyWindowMessage, konsol::kNotifyPositionReport, 0);
    reload = Ms(t, Clock::now());
    reloaded = int(SendMessageW(d.Item(IDC_POSITION_INFO_LIST10), LB_GETCOUNT, 0, 0));
    t = Clock::now();
    d.Key(IDC_POSITION_INFO_LIST10, VK_NEXT);
    page = Ms(t, Clock::now());
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  const auto t0 = Clock::now();
  konsol::CPositionInfo().DoModal();
  std::printf(
      "%6d records: open %8.1f ms (%d items), reload per report %8.1f ms (%d items), page step %6.2f ms, "
      "rows %6.1f MB (process +%.1f MB)\n",
      n, Ms(t0, opened), items, reload, reloaded, page, double(n) * sizeof(kn::PositionRow) / 1e6, used - before);
  (void)folder;
}

bool PumpUntil(bool (*done)(void*), void* arg, int ms) {
  const DWORD until = GetTickCount() + DWORD(ms);
  while (!done(arg)) {
    if (GetTickCount() > until) return false;
    fw::PumpPending();
    Sleep(1);
  }
  return true;
}

// Parts of partBytes (a report and bytes the decoder skips), one round trip each; serial: the
// unit's end of the harness's pty, else loopback TCP.
void Download(const std::wstring& folder, int parts, size_t partBytes, const char* serial) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"poslog_bench_main";
  RegisterClassW(&wc);
  HWND main = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  konsol::InstallRoutingServices();
  {
    konsol::UnitStateGuard s;
    konsol::ResetUnitState(*s);
    s->mainWindow = main;
    s->modelIndex = 5;
  }
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyFileUnit files(unit);
  std::vector<std::vector<uint8_t>> log;
  for (int i = 0; i < parts; ++i) {
    std::vector<uint8_t> p = kn_sim::PositionReport(uint16_t(i));
    p.resize(partBytes, 0);
    log.push_back(p);
  }
  files.SetLogParts(log);
  std::unique_ptr<kn_sim::LegacyLink> link;
  if (serial) {
    link = kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(serial) + "/unit47"));
    if (!link || konsol::OpenServerLink(konsol::kLinkUart, 47, 115200) != 0) {
      std::printf("no serial link\n");
      return;
    }
  } else {
    const int port = kn_test::FreeLoopbackPort();
    if (konsol::OpenServerLink(konsol::kLinkTcpServer, port, 0) != 0) return;
    link = kn_sim::LegacyLink::TcpClient(&unit, port);
    auto peer = [](void*) {
      konsol::UnitStateGuard s;
      return s->linkPeerCopy.address[0] != 0;
    };
    if (!link || !PumpUntil(peer, nullptr, 10000)) {
      std::printf("no link\n");
      return;
    }
  }
  double ms = 0;
  bool done = false;
  DialogDriver driver;
  driver
      .Expect(IDD_LOAD_POS_LOG,
              [&](DialogProbe& d) {
                d.Click(IDC_LOAD_POS_LOG_BTN_SALVAR_LOG);
                const auto t = Clock::now();
                d.Click(IDC_LOAD_POS_LOG_BTN_ABRIR);
                struct Wait {
                  DialogProbe* d;
                  std::wstring want;
                } w{&d, std::to_wstring(parts) + L"/" + std::to_wstring(parts)};
                done = PumpUntil(
                    [](void* a) {
                      auto* x = static_cast<Wait*>(a);
                      return x->d->Text(IDC_LOAD_POS_LOG_EDIT2) == x->want;
                    },
                    &w, 120000);
                ms = Ms(t, Clock::now());
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectFile(fw::FileKind::Save, folder + L"download.log")
      .ExpectMessage(227);
  konsol::CLoadPosLog().DoModal();
  konsol::BoundExports().close();
  link.reset();
  const double bytes = double(partBytes) * parts;
  // Stop and wait: per part the request and the reply (12 bytes of frame around the data) on
  // the wire, 10 bits a byte at 115200 baud (a pty pair does not pace at it, so it can be
  // beaten); on loopback the library's 20 ms receive pause.
  const double boundMs = serial ? (12.0 + 12.0 + double(partBytes) + 4.0) * 10.0 / 115.2 : 20.0;
  std::printf(
      "log download over %s: %d parts of %zu bytes %s in %.1f ms: %.0f bytes/s, %.2f ms per part, "
      "%.2f of the %.1f ms per part bound\n",
      serial ? "a pty at 115200" : "loopback TCP", parts, partBytes, done ? "complete" : "INCOMPLETE", ms,
      bytes / (ms / 1000.0), ms / parts, boundMs / (ms / parts), boundMs);
  DestroyWindow(main);
}

}  // namespace

int wmain() {
  const std::wstring folder = kn_test::MakeProgramFolder(
      "konsol_poslog_bench", {{L"qlp_protocol.dll", kn_test::StageFile("qlp_protocol.dll")}});
  HMODULE library = folder.empty() ? nullptr : konsol::LoadProtocolLibrary(folder);
  HMODULE resources = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  if (!library || !resources) {
    std::printf("no library or resources\n");
    return 1;
  }
  AfxSetResourceHandle(resources);
  // Past 50,000 in steps of 10,000: the largest set the 32-bit process can hold.
  for (int n : {10000, 50000, 60000, 70000, 80000, 90000, 100000}) Run(folder, n);
  Download(folder, 500, 400, nullptr);
  if (const char* serial = std::getenv("KN_SERIAL_DIR")) Download(folder, 100, 800, serial);
  return 0;
}
