// Timed uploads under Wine (built, run by hand; the pty needs the serial harness):
//   bench_firmware_wine.exe tcp|uart [image KiB ...]
// The program with the real plug-ins and a simulated unit: application images of the given
// sizes (256 KiB unless told) plain and encrypted, and a 50000-byte CAN file (on the serial
// link, where the menu offers it, and on TCP). Per run: bytes per second, the round trip
// per chunk (median, p99: from one data frame's arrival to the next) and the stop-and-wait
// bound, chunk bytes per median round trip.
#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/startup.h"
#include "console/firmware/win/firmware_dlgs.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/main/win/main_dlg.h"
#include "console/sessions/win/sessions_win.h"
#include "console/start/win/program.h"
#include "console_firmware/portable/firmware_fixture.h"
#include "framework/test_driver/test_driver.h"
#include "support/paths.h"
#include "support/program_folder.h"
#include "tests/sim/sim_firmware.h"
#include "tests/sim/sim_ops.h"
#include "tests/sim/win/sim_link.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using namespace kn_fw_test;

namespace {

// A loopback port nobody listens on now, above the ports the other tests make from their
// process ids (parallel tests would meet there).
int FreeLoopbackPort() {
  // Returns 0 when Winsock does not start or when none of the 200 tried ports can be bound.
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
  int port = 0;
  // The process id spreads parallel runs over 50000 to 50999: id 41234 starts at 50234 and tries
  // up to 50433.
  const int first = 50000 + int(GetCurrentProcessId() % 1000);
  for (int p = first; p < first + 200 && !port; ++p) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) break;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(p));
    // A successful bind shows the port is free at this moment. The socket is closed without
    // listening, so that the program can take the port afterwards.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) port = p;
    closesocket(s);
  }
  WSACleanup();
  return port;
}

// Writes the text byte for byte, replacing an existing file. A short write counts as failure.
bool WriteText(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The leading :: picks the Win32 call, since the fixture brings in a WriteFile of its own.
  bool ok = ::WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(h);
  return ok;
}

class Steps : public kn::ProgramSteps {
 public:
  explicit Steps(std::wstring folder) : folder_(std::move(folder)) {}
  int StartUp() override {
    int r = kn::StartUpIn(folder_);
    // Sessions are installed only after a start-up that returned 0; any other result goes back to
    // RunProgram unchanged.
    if (r == 0) kn::InstallConsoleSessions();
    return r;
  }

 private:
  std::wstring folder_;
};

template <typename Pred>
bool PumpUntil(DialogProbe& d, Pred pred, int ms) {
  // The condition is tested before the deadline, so one that already holds succeeds even with no
  // time left. Pumping between the tests lets the dialog work while this waits.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    d.Pump();
    Sleep(1);
  }
  return true;
}

// Takes the values by copy, because sorting must not disturb the caller's order. The index is p
// times the count, rounded down: 50 values at 0.99 give 49, the largest. The clamp keeps p = 1
// inside the vector.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The defaults are what an early return from Upload reports: a failed run with zero figures.
struct Figures {
  bool ok = false;
  size_t bytes = 0, chunks = 0, chunk = 0;
  double seconds = 0, medianMs = 0, p99Ms = 0;
};

// One upload through the program; serial when dir is given.
Figures Upload(bool can, size_t size, bool encrypted, int port, const char* serialDir) {
  Figures f;
  const bool uart = serialDir != nullptr;
  // The cipher stays loaded until the process ends: every run gets its own folder.
  static int runs = 0;
  std::wstring folder =
      kn_test::FreshFolder(std::string("bench_firmware/") + (uart ? "uart" : "tcp") + std::to_string(++runs));
  // The plug-ins and language files must lie in the run's folder before the program starts there;
  // a failed copy ends the run as failed.
  for (const char* n : {"cipher.dll", "protocol.dll", "net.dll", "uartlink.dll", "LangEng.dll", "res_ang.dll"})
    if (!CopyFileW(kn_test::StageFile(n).c_str(), (folder + kn_test::Widen(n)).c_str(), FALSE)) return f;
  WriteText(folder + L"func.ini", "[FUNCTION]\r\nOffline=1\r\nUartCfg=1\r\nTcp=1\r\n");
  // SvrPort must be the port handed to SimLink::Tcp below, or the unit and the program never meet.
  WriteText(folder + L"ksq.ini", "[CONFIG]\r\nGroup=1\r\nCurFunc=" + std::to_string(uart ? 1 : 4) +
                                     "\r\nSvrPort=" + std::to_string(port) + "\r\nUartSpeed=115200\r\n");
  kn_sim::UnitConfig uc;
  // The package below carries application 4.21 and modem 3.10, so only the application differs
  // from the unit. No version question is expected, and the application goes alone.
  uc.text1 = "V4.20";
  uc.text0 = "V3.10";
  uc.serial = uart;
  if (!encrypted) std::memset(uc.key, 0, sizeof uc.key);
  kn_sim::FirmwareConfig fc;
  kn_sim::SimUnit unit(uc);
  kn_sim::SimOps ops;
  kn_sim::SimFirmware sim(fc, &ops);
  unit.SetExtension(&sim);
  const std::string dir = Folder(std::string("bench-files-") + (uart ? "uart" : "tcp"));
  Unit u;
  // The fixture's default identity is wiped first, so that no tail of a longer text remains. The
  // simulated unit's own values then go in, and the image headers built from them pass the package
  // checks.
  std::memset(u.info, 0, sizeof u.info);
  std::memcpy(u.info + offsetof(kn::DeviceInfo, text3), fc.text3.data(), fc.text3.size());
  std::memcpy(u.info + offsetof(kn::DeviceInfo, text2), fc.text2.data(), fc.text2.size());
  u.info[offsetof(kn::DeviceInfo, value4)] = fc.value4;
  u.info[offsetof(kn::DeviceInfo, value5)] = fc.value5;
  const std::vector<uint8_t> image = can ? Pattern(size, 6) : HeaderApp(u, 4, 21, size);
  WriteFile(dir + (can ? "f.can" : "a.bin"), image);
  // The modem record starts at 512 and takes 52 bytes, so 1024 bytes hold it whole. The package
  // needs this file even though only the application is sent.
  WriteFile(dir + "m.bin", HeaderModem(u, 3, 10, 1024));
  const std::string ini = "[FIRMWARE]\r\nProject=VEK542\r\nApp=a.bin\r\nModem=m.bin\r\n";
  WriteFile(dir + "p.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
  // Declared after the unit and its extension, so it is destroyed before them.
  std::unique_ptr<kn_sim::SimLink> link;
  std::chrono::steady_clock::time_point start, end;
  DialogDriver driver;
  driver.Expect(IDD_LOGIN, [](DialogProbe& d) { d.Click(IDOK); });
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    link = uart ? kn_sim::SimLink::Serial(&unit, kn_test::WinPath(std::string(serialDir) + "/unit36"))
                : kn_sim::SimLink::Tcp(&unit, port);
    if (!link) return;
    const std::wstring id = std::to_wstring(uc.deviceId);
    // The upload acts on the selected device, so the unit must first show up in the list under its
    // own id. It has 20 seconds for that.
    if (!PumpUntil(
            d, [&] { return d.Rows(IDC_DEVICE_LIST) > 0 && d.Cell(IDC_DEVICE_LIST, 0, 0) == id; }, 20000))
      return;
    d.Select(IDC_DEVICE_LIST, 0);
    if (can)
      kn::RunCanFileUpload();
    else
      kn::RunFirmwareUpgrade();
    link->Stop();
    d.Command(IDCANCEL);
  });
  auto run = [&](DialogProbe& d) {
    d.Click(IDC_FW_CHOOSE);
    // The clock starts after the file is chosen and stops when the dialog has closed, with a limit
    // of 15 minutes.
    start = std::chrono::steady_clock::now();
    d.Click(IDOK);
    f.ok = PumpUntil(
        d, [&] { return d.Closed(); }, 900000);
    end = std::chrono::steady_clock::now();
  };
  driver.Expect(can ? IDD_CAN_FILE : IDD_FIRMWARE, run);
  driver.ExpectFile(fw::FileKind::Open, kn_test::Widen(dir + (can ? "f.can" : "p.ini")));
  driver.ExpectMessage(can ? IDS_CAN_DONE : IDS_FW_DONE);
  Steps steps(folder);
  kn::RunProgram(steps);
  // A closed dialog is not enough: the unit must have received exactly the bytes of the image.
  f.ok = f.ok && (can ? sim.Can() : sim.App()) == image;
  const std::vector<int64_t> at = sim.DataArrivalsUs();
  std::vector<double> gaps;
  // Arrival times in microseconds become gaps in milliseconds: 12500 gives 12.5. A single chunk
  // leaves no gap, and both percentiles are then 0.
  for (size_t i = 1; i < at.size(); ++i) gaps.push_back(double(at[i] - at[i - 1]) / 1000.0);
  f.bytes = image.size();
  f.chunks = at.size();
  f.chunk = sim.MaxChunk();
  // The finish waits 500 ms before its message; that is not transfer time.
  f.seconds = std::chrono::duration<double>(end - start).count() - 0.5;
  f.medianMs = Percentile(gaps, 0.5);
  f.p99Ms = Percentile(gaps, 0.99);
  return f;
}

void Print(const char* what, const Figures& f) {
  const double rate = f.seconds > 0 ? double(f.bytes) / f.seconds : 0;
  // One chunk per median round trip: 1000 bytes at 2.5 ms bound the rate at 400000 B/s, and a
  // measured 300000 B/s gives ratio 0.75. Zero times yield 0 instead of a division by zero.
  const double bound = f.medianMs > 0 ? double(f.chunk) / (f.medianMs / 1000.0) : 0;
  std::printf(
      "%-28s %s %8zu B %5zu chunks of %4zu  %7.2f s  %9.0f B/s  rtt median %6.2f ms p99 %6.2f ms  "
      "bound %9.0f B/s  ratio %.2f\n",
      what, f.ok ? "ok  " : "FAIL", f.bytes, f.chunks, f.chunk, f.seconds, rate, f.medianMs, f.p99Ms, bound,
      bound > 0 ? rate / bound : 0);
  // Flushed per run, so that results show up during a long series even when output is redirected.
  std::fflush(stdout);
}

}  // namespace

// Exits with 2 when the serial harness is absent, 1 when a run failed, and 0 otherwise.
int wmain(int argc, wchar_t** argv) {
  const bool uart = argc > 1 && std::wstring(argv[1]) == L"uart";
  const char* serialDir = uart ? std::getenv("KN_SERIAL_DIR") : nullptr;
  if (uart && !serialDir) {
    std::printf("the serial link needs the serial harness (KN_SERIAL_DIR)\n");
    return 2;
  }
  std::vector<size_t> sizes;
  // Sizes are given in KiB: 64 becomes 65536 bytes.
  for (int i = 2; i < argc; ++i) sizes.push_back(size_t(_wtoi(argv[i])) * 1024);
  if (sizes.empty()) sizes.push_back(256 * 1024);
  kn::InstallWindowNotifications();
  kn::InstallMainWindow();
  // The feature hooks are set once, before the first RunProgram, and serve the runs that follow.
  kn::Features().firmwareUpgrade = kn::RunFirmwareUpgrade;
  kn::Features().canFileUpload = kn::RunCanFileUpload;
  int failed = 0;
  for (size_t size : sizes)
    for (bool encrypted : {false, true}) {
      // A port is looked up anew for each run, since the previous one may still be held.
      Figures f = Upload(false, size, encrypted, FreeLoopbackPort(), serialDir);
      Print((std::string(uart ? "uart " : "tcp ") + (encrypted ? "encrypted " : "plain ") +
             std::to_string(size / 1024) + " KiB")
                .c_str(),
            f);
      failed += !f.ok;
    }
  // 50000 bytes is the largest CAN file that the size check accepts.
  Figures c = Upload(true, 50000, true, FreeLoopbackPort(), serialDir);
  Print(uart ? "uart CAN 50000" : "tcp CAN 50000", c);
  failed += !c.ok;
  return failed ? 1 : 0;
}
