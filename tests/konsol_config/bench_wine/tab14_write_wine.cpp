// Benchmark program under Wine with the real link library: a simulated legacy unit on a TCP
// or UDP server link or a pty; every row of the last tab changed at once, written as a page (OK to the
// unit's confirmation, 1137), against an identity read of the same link as the baseline.
// Prints the frames of each write and the time per write as a ratio to the baseline.
//   bench_konsol_config_wine.exe [rounds]
// Through tests/uartlink/serial_harness.sh (KN_SERIAL_PORTS=48) also on a UART link at 115200.
#include <winsock2.h>
// winsock2 before windows.h
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "legacy/console/binding.h"
#include "legacy/console/config/config_rows.h"
#include "legacy/console/config/config_rules.h"
#include "legacy/console/config/page_write.h"
#include "legacy/console/routing.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/win/legacy_link.h"

using namespace konsol;
using Clock = std::chrono::steady_clock;

namespace {

// The COM port of the socat pair when run through the serial harness (KN_SERIAL_DIR set).
constexpr int kComPort = 48;
int g_written = 0, g_identity = 0;

const char* Name(int32_t kind) {
  return kind == kLinkTcpServer ? "TCP" : kind == kLinkUdpServer ? "UDP" : "UART 115200";
}

LRESULT CALLBACK MainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kNotifyWindowMessage) {
    if (w == kNotifyConfigWritten) {
      UnitStateGuard s;
      ConfirmConfigWrite(*s);
      ++g_written;
    } else if (w == kNotifyIdentityRead) {
      ++g_identity;
    }
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

template <typename Done>
bool PumpUntil(Done done, int ms = 20000) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > until) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(0);
  }
  return true;
}

// Every row of tab 14 given a value other than its own.
qlp::ConfigImage EditAll(const qlp::ConfigImage& from, int round) {
  qlp::ConfigImage img = from;
  const ConfigContext ctx{false, 2, 205};
  for (const ConfigRowSpec& row : ConfigTabTable()[14].rows) {
    switch (row.editor) {
      case EditorKind::kList: {
        const size_t n = OfferedStrings(row, ctx).size();
        if (n) CommitComboValue(row, ctx, img, int(size_t(round) % n), true);
        break;
      }
      case EditorKind::kDialog:
        img.bytes[row.offset] = uint8_t(img.bytes[row.offset] ^ 1);
        break;
      case EditorKind::kText: {
        std::u16string text;
        if (row.storage == Storage::kAccessoryKey || row.storage == Storage::kPacketKey) {
          text.assign(32, char16_t(u'1' + round % 8));
        } else if (row.storage == Storage::kText) {
          text = row.digitsOnly ? std::u16string(1, char16_t(u'0' + round % 10))
                                : u"r" + std::u16string(1, char16_t(u'a' + round % 26));
        } else {
          const uint32_t v = round % 2 ? row.range.lo1 : row.range.hi1;
          const std::string s = std::to_string(v);
          text.assign(s.begin(), s.end());
        }
        CommitEditValue(row, ctx, img, text, true);
        break;
      }
    }
  }
  return img;
}

bool Run(int32_t kind, int rounds) {
  const bool serial = kind == kLinkUart;
  const int port = serial ? kComPort : kn_test::FreeLoopbackPort();
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  // A serial unit must be on the line when the library opens it (the handshake); the
  // server links take their client afterwards.
  std::unique_ptr<kn_sim::LegacyLink> link;
  if (serial)
    link = kn_sim::LegacyLink::Serial(
        &unit, kn_test::WinPath(std::string(std::getenv("KN_SERIAL_DIR")) + "/unit" + std::to_string(kComPort)));
  if (OpenServerLink(kind, port, serial ? 115200 : 0) < 0) return false;
  if (!serial)
    link = kind == kLinkTcpServer ? kn_sim::LegacyLink::TcpClient(&unit, port) : kn_sim::LegacyLink::Udp(&unit, port);
  if (!link) return false;
  if (kind == kLinkUdpServer) unit.SendFrame('(', {});
  if (!PumpUntil([&] { return UnitStateGuard()->linkPeerCopy.port != 0 || kind != kLinkTcpServer; })) return false;
  Sleep(200);
  std::vector<double> baseline, writes;
  std::vector<size_t> frames;
  for (int r = 0; r < rounds; ++r) {
    const int id = g_identity;
    const auto t0 = Clock::now();
    BoundExports().sendCommand(2, nullptr);
    if (!PumpUntil([&] { return g_identity > id; })) return false;
    baseline.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

    qlp::ConfigImage opened;
    {
      UnitStateGuard s;
      opened = s->unitConfigImage;
    }
    const qlp::ConfigImage edited = EditAll(opened, r + 1);
    const size_t before = unit.Count('3');
    const int written = g_written;
    const auto t1 = Clock::now();
    if (WriteConfigurationPage(opened, edited).Refused()) return false;
    if (!PumpUntil([&] { return g_written > written; })) return false;
    writes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
    frames.push_back(unit.Count('3') - before);
  }
  BoundExports().close();
  std::sort(baseline.begin(), baseline.end());
  std::sort(writes.begin(), writes.end());
  const double b = baseline[baseline.size() / 2], w = writes[writes.size() / 2];
  std::printf("%s: tab 14 write (all %zu rows) median %.1f ms, %zu frames; identity read median %.1f ms; ratio %.2f\n",
              Name(kind), ConfigTabTable()[14].rows.size(), w, frames.back(), b, w / b);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 20;
  const std::wstring stage = kn_test::StageFile("");
  HMODULE protocol = LoadProtocolLibrary(stage);
  if (!protocol) {
    std::printf("no qlp_protocol.dll in %ls\n", stage.c_str());
    return 1;
  }
  InstallRoutingServices();
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"kcfg_bench_main";
  RegisterClassW(&wc);
  HWND main = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  bool ok = true;
  std::vector<int32_t> kinds = {kLinkTcpServer, kLinkUdpServer};
  if (std::getenv("KN_SERIAL_DIR")) kinds.push_back(kLinkUart);
  for (int32_t kind : kinds) {
    {
      UnitStateGuard s;
      ResetUnitState(*s);
      s->currentLinkKind = kind;
      s->mainWindow = main;
    }
    if (!Run(kind, rounds)) {
      std::printf("%s: the run did not complete\n", Name(kind));
      ok = false;
    }
  }
  DestroyWindow(main);
  SetRoutingServices({});
  SetBoundExports({});
  FreeLibrary(protocol);
  return ok ? 0 : 1;
}
