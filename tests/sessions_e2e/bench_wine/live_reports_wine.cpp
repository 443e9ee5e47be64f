// Benchmark program under Wine with the real plug-ins: N simulated units connect to net.dll
// on loopback, are identified and keyed as the main window does it, then each sends live
// reports, waiting for the acknowledgement of one before the next. Prints the reports per
// second the console handled and the acknowledgement latency (median, 99th percentile).
//   bench_sessions_wine.exe [reports-per-unit-for-N=1] (N = 1, 10, 100)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/startup.h"
#include "console/sessions/sessions.h"
#include "console/sessions/win/sessions_win.h"
#include "e2e_support.h"
#include "tests/sim/sim_unit.h"
#include "tests/sim/win/sim_link.h"

using namespace kn_e2e;

namespace {

// Runs one complete pass, from program folder to unloaded plug-ins. Once the measurement is
// reached, the result is true only if the acknowledged reports number exactly units times perUnit.
bool Run(int units, int perUnit, int port) {
  std::wstring folder = MakeProgramFolder("bench_" + std::to_string(units), kn::LinkTcpServer, port);
  if (folder.empty()) return false;
  kn::InstallWindowNotifications();
  if (kn::StartUpIn(folder) != 0) return false;
  kn::InstallConsoleSessions();
  // The window has to be registered before the transport opens, because its handling of the
  // notifications sets the key and requests the configuration.
  auto window = std::make_unique<MainWindow>();
  if (kn::OpenTransport(kn::LinkTcpServer) != 0) return false;

  std::vector<std::unique_ptr<kn_sim::SimUnit>> sims;
  std::vector<std::unique_ptr<kn_sim::SimLink>> links;
  for (int i = 0; i < units; ++i) {
    kn_sim::UnitConfig c;
    c.deviceId = 0x200000u + uint32_t(i);
    sims.push_back(std::make_unique<kn_sim::SimUnit>(c));
    links.push_back(kn_sim::SimLink::Tcp(sims.back().get(), port));
    if (!links.back()) return false;
  }
  // The transport accepts one client a second.
  if (!window->PumpUntil([&] { return window->configs == units; }, 1000 * units + 30000)) {
    std::printf("N=%d: only %d of the units were read out\n", units, window->configs);
    return false;
  }

  std::vector<std::thread> drivers;
  auto t0 = std::chrono::steady_clock::now();
  std::atomic<int> done{0};
  for (auto& sim : sims) {
    drivers.emplace_back([&sim, perUnit, &done] {
      for (int k = 1; k <= perUnit; ++k) {
        sim->SendLiveReport(uint16_t(k));
        // LiveAcked is a running total, so report k is answered once it reaches k. After ten
        // seconds without that the unit gives up, but still counts as done, so the pump below can
        // end.
        auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sim->LiveAcked() < size_t(k) && std::chrono::steady_clock::now() < give) Sleep(1);
        if (sim->LiveAcked() < size_t(k)) break;
      }
      ++done;
    });
  }
  // This thread must keep pumping while the drivers send, since the posted notifications are
  // handled here.
  window->PumpUntil([&] { return done == units; }, 600000);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (std::thread& t : drivers) t.join();

  std::vector<int64_t> lat;
  size_t acked = 0;
  for (auto& sim : sims) {
    std::vector<int64_t> l = sim->AckLatencies();
    lat.insert(lat.end(), l.begin(), l.end());
    acked += sim->LiveAcked();
  }
  std::sort(lat.begin(), lat.end());
  // The index is rounded down: for 600 samples the 99th percentile is element 593. Division by
  // 1000 turns the stored values into the printed milliseconds.
  auto at = [&](double q) { return lat.empty() ? 0.0 : double(lat[size_t(q * double(lat.size() - 1))]) / 1000.0; };
  std::printf("N=%3d  reports=%6zu  %.2f s  %8.1f reports/s  ack median %.2f ms  p99 %.2f ms\n", units, acked, seconds,
              double(acked) / seconds, at(0.5), at(0.99));
  std::fflush(stdout);

  // The units stop before the transport closes, and the window stays registered until after that.
  // The plug-ins go last.
  for (auto& l : links) l->Stop();
  kn::CloseTransport(kn::LinkTcpServer);
  window.reset();
  kn::FreePlugins();
  return acked == size_t(units) * size_t(perUnit);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int perUnit1 = argc > 1 ? _wtoi(argv[1]) : 600;
  if (perUnit1 <= 0) perUnit1 = 600;
  bool ok = true;
  // The process id spreads simultaneous runs over different ports, and adding n gives each pass
  // its own: id 1234 leads to 48235, 48244 and 48334.
  const int port = 48000 + int(GetCurrentProcessId() % 1000);
  // The default of 600 gives 600, 300 and 60 reports per unit. Run stands left of the && so that a
  // failed pass does not skip the later ones.
  for (int n : {1, 10, 100}) ok = Run(n, std::max(1, perUnit1 / (n == 1 ? 1 : (n == 10 ? 2 : 10))), port + n) && ok;
  return ok ? 0 : 1;
}
