// Timed runs of Konsol's link paths under Wine (built, run by hand):
//   bench_konsol_wine.exe [reports-seconds]
// With the real link library and the simulated unit on loopback:
// - the accessory-text table read whole (n = 10 and 255 texts a group) on the TCP server link,
//   against stop and wait: frames x round trip, the round trip measured in the same run as a
//   frame-sized TCP exchange on loopback;
// - the UDP server link fed 50 position reports a second: reports routed per report sent,
//   the last report's lag, and the peer notices (one per peer, not one per datagram).
#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/acctext/win/acc_text_process_dlg.h"
#include "legacy/console/binding.h"
#include "legacy/console/routing.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/legacy_unit_texts.h"
#include "tests/sim/win/legacy_link.h"

using Clock = std::chrono::steady_clock;
using fw::test::DialogDriver;
using fw::test::DialogProbe;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void PrintFailure(const std::string& message) { std::printf("driver: %s\n", message.c_str()); }

// Median round trip of a 16-byte request and its 16-byte answer between two loopback sockets.
double LoopbackRoundTripMs(int rounds) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  // The bind used port 0, which lets the system pick a free port; the real one is read back here
  // for the connect.
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread echo([&] {
    SOCKET s = accept(listener, nullptr, nullptr);
    char b[16];
    for (int i = 0; i < rounds; ++i) {
      if (recv(s, b, 16, MSG_WAITALL) != 16) break;
      send(s, b, 16, 0);
    }
    closesocket(s);
  });
  SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
  std::vector<double> times;
  char b[16] = {};
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    send(c, b, 16, 0);
    recv(c, b, 16, MSG_WAITALL);
    times.push_back(Ms(Clock::now() - t0));
  }
  echo.join();
  closesocket(c);
  closesocket(listener);
  std::sort(times.begin(), times.end());
  // rounds must be at least 1. For 200 rounds this is index 100, the upper of the two middle
  // values.
  return times[times.size() / 2];
}

// Tries the 50 ports from first on and returns the one that opened, or 0 when none did. With 47400
// the range ends at 47449, so it does not meet the UDP range from 47460.
int OpenServer(int kind, int first) {
  for (int p = first; p < first + 50; ++p)
    if (konsol::OpenServerLink(kind, p, 0) >= 0) return p;
  return 0;
}

void TableRead(uint8_t n, double rttMs) {
  // The table outlives a single run, so the texts read by the previous one must go before this one
  // starts.
  std::memset(&konsol::ProcessAccessoryTexts(), 0, sizeof(konsol::AccessoryTextTable));
  {
    konsol::UnitStateGuard s;
    konsol::ResetUnitState(*s);
    s->currentLinkKind = konsol::kLinkTcpServer;
  }
  const int port = OpenServer(konsol::kLinkTcpServer, 47400);
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyTextUnit texts(unit, n, 20, 40);
  for (int g = 0; g < 3; ++g)
    for (int i = 0; i < n; ++i) texts.SetText(g, i, "texto " + std::to_string(i));
  std::unique_ptr<kn_sim::LegacyLink> peer = kn_sim::LegacyLink::TcpClient(&unit, port);
  if (!port || !peer) {
    std::printf("table n=%d: no link\n", n);
    return;
  }
  // The client is in before the dialog asks.
  for (int i = 0; i < 500; ++i) {
    konsol::UnitStateGuard s;
    if (s->linkPeerCopy.address[0]) break;
    Sleep(10);
  }
  // Stays -1 in the printed line when the reading has not finished within 120 seconds.
  double readMs = -1;
  DialogDriver driver;
  // Registered before DoModal, which does not return until the dialog ends. The callback takes the
  // enabling of the edit button as the end of the reading, then posts WM_CLOSE so that DoModal can
  // return.
  driver.Expect(IDD_ACC_TEXT, [&](DialogProbe& d) {
    auto t0 = Clock::now();
    while (!d.Enabled(IDC_ACC_TEXT_BTN_EDITAR) && Ms(Clock::now() - t0) < 120000) {
      d.Pump();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    if (d.Enabled(IDC_ACC_TEXT_BTN_EDITAR)) readMs = Ms(Clock::now() - t0);
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  konsol::CAccTextProcess().DoModal();
  konsol::BoundExports().close();
  peer->Close();
  // For n = 10 this is 33 frames, for n = 255 it is 768. A round trip of 0.05 ms would give bounds
  // of 1.65 and 38.4 ms; a ratio below 1 means the texts came faster than one request at a time
  // allows.
  const int frames = 3 * (n + 1);  // per group its information and n texts
  const double bound = frames * rttMs;
  std::printf("table n=%3d: %d reads in %.1f ms (%.2f ms a text); stop-and-wait bound %.1f ms; ratio %.1f\n", n,
              texts.TextReads(), readMs, readMs / (3.0 * n), bound, readMs / bound);
}

// Filled by MainProc and never set back to zero, so the figures hold for one call of UdpReports in
// a process.
std::atomic<int> g_reports{0}, g_peers{0};
std::atomic<int64_t> g_lastReportAt{0};

LRESULT CALLBACK MainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == konsol::kNotifyWindowMessage) {
    if (wp == konsol::kNotifyPositionReport) {
      ++g_reports;
      g_lastReportAt = Clock::now().time_since_epoch().count();
    } else if (wp == konsol::kNotifyLinkPeer) {
      ++g_peers;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

void UdpReports(int seconds) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"konsol_bench_main";
  RegisterClassW(&wc);
  HWND main = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  {
    konsol::UnitStateGuard s;
    konsol::ResetUnitState(*s);
    s->currentLinkKind = konsol::kLinkUdpServer;
    // Set before the server opens, so the window is known when the first notice arises.
    s->mainWindow = main;
  }
  const int port = OpenServer(konsol::kLinkUdpServer, 47460);
  kn_sim::LegacyUnit unit;
  std::unique_ptr<kn_sim::LegacyLink> peer = kn_sim::LegacyLink::Udp(&unit, port);
  if (!port || !peer) {
    std::printf("udp: no link\n");
    return;
  }
  std::atomic<bool> run{true};
  std::atomic<int> sent{0};
  std::atomic<int64_t> lastSentAt{0};
  const int total = 50 * seconds;
  std::thread feeder([&] {
    std::vector<uint8_t> report(60, 0x22);
    report[0] = 0x01;
    auto start = Clock::now();
    for (int i = 0; i < total && run; ++i) {
      // Each send time is counted from the start, so a late wake-up does not push back the later
      // ones: the report with i = 50 is due at 1000 ms whatever happened before.
      std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * i));
      unit.SendFrame('1', report);
      lastSentAt = Clock::now().time_since_epoch().count();
      ++sent;
    }
  });
  auto t0 = Clock::now();
  MSG m;
  // Ends when all reports have come or 3 seconds after the planned time; for 10 seconds that is
  // 500 reports or 13 seconds.
  while (Ms(Clock::now() - t0) < 1000.0 * seconds + 3000 && g_reports < total) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  run = false;
  // After the join, sent and lastSentAt no longer change, so the lag and the ratio are taken from
  // final values.
  feeder.join();
  const double lagMs = Ms(Clock::duration(g_lastReportAt.load() - lastSentAt.load()));
  std::printf(
      "udp 50/s for %d s: %d of %d reports routed (%.3f), last one %.1f ms after it was sent "
      "(report interval 20 ms, ratio %.2f); peer notices %d\n",
      seconds, g_reports.load(), sent.load(), double(g_reports) / sent, lagMs, lagMs / 20.0, g_peers.load());
  konsol::BoundExports().close();
  peer->Close();
  // Goes last, because the unit state still names this window as the main window while the links
  // close.
  DestroyWindow(main);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // An argument that is no number reads as 0 and is raised to 1 second.
  const int seconds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 10;
  fw::test::SetFailureSink(PrintFailure);
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  HMODULE protocol = konsol::LoadProtocolLibrary(kn_test::StageFile(""));
  if (!lus || !protocol) {
    std::printf("needs the staged res_lus.dll and qlp_protocol.dll\n");
    return 1;
  }
  AfxSetResourceHandle(lus);
  konsol::InstallRoutingServices();
  const double rtt = LoopbackRoundTripMs(200);
  std::printf("loopback TCP round trip (median of 200): %.3f ms\n", rtt);
  TableRead(10, rtt);
  TableRead(255, rtt);
  UdpReports(seconds);
  return 0;
}
