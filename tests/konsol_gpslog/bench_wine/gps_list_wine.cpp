// Timed run of the GPS log list under Wine (run by hand): NMEA and .gsd logs of 10,000 and
// 100,000 fixes; the load alone, "Localizar..." to a filled list (load and fill), the KML of
// "Salvar", and the memory the filled list and its fixes take in the 32-bit process.
#include <windows.h>
// after windows.h
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/gpslog/gps_log.h"
#include "legacy/console/gpslog/win/gps_dialogs.h"
#include "support/paths.h"
#include "support/program_folder.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Private bytes of the process now; sampled where the list holds the most.
double UsedMb() {
  // PagefileUsage is the memory committed by the process, whether or not it is resident, so the
  // figure does not depend on what has been paged out.
  PROCESS_MEMORY_COUNTERS c = {};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return double(c.PagefileUsage) / (1024.0 * 1024.0);
}

std::string NmeaLog(int fixes) {
  std::string s;
  s.reserve(size_t(fixes) * 330);
  for (int i = 0; i < fixes; ++i) {
    s += "$GPGGA,123519.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
         "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
         "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n"
         "$GPGSV,2,2,08,04,10,100,30,05,20,200,31,09,30,300,32,24,40,050,33*70\r\n"
         "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*6A\r\n";
  }
  return s;
}

// Zeroed records with only position, satellite count and fix status set. Status 1 makes each fix
// one that the KML export places, so the save has the whole log to write.
std::string BinaryLog(int fixes) {
  std::string b(size_t(fixes) * konsol::kGpsBinaryRecordSize, '\0');
  for (int i = 0; i < fixes; ++i) {
    char* p = &b[size_t(i) * konsol::kGpsBinaryRecordSize];
    const float lat = -23.5f + float(i) * 1e-5f, lon = -46.6f + float(i) * 1e-5f;
    std::memcpy(p + 4, &lat, 4);
    std::memcpy(p + 8, &lon, 4);
    p[28] = 8;
    p[29] = 1;
  }
  return b;
}

bool Write(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  // A short write counts as a failure too, since a cut log would give figures for fewer fixes than
  // the line printed claims.
  const bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &n, nullptr) && n == bytes.size();
  CloseHandle(h);
  return ok;
}

// Measures one log twice: first the load by itself, then the same file through the dialog, where
// the driver clicks the buttons. The difference between the two times is roughly the cost of
// filling the list.
void Run(const std::wstring& dir, const char* kind, int fixes) {
  const bool binary = std::strcmp(kind, "gsd") == 0;
  const std::wstring path = dir + L"log" + std::to_wstring(fixes) + (binary ? L".gsd" : L".txt");
  const std::string bytes = binary ? BinaryLog(fixes) : NmeaLog(fixes);
  if (!Write(path, bytes)) {
    std::printf("%s %d: cannot write the log\n", kind, fixes);
    return;
  }
  konsol::GpsLogState alone;
  const auto l0 = Clock::now();
  // A wchar_t is 16 bits on Windows, so the path can be copied unit by unit into a u16string.
  const size_t loaded = konsol::LoadGpsLog(std::u16string(path.begin(), path.end()), binary, &alone);
  const auto l1 = Clock::now();
  // Drops the fixes of the first load before the baseline is taken, or they would hide part of
  // what the dialog's own load adds. The log text in bytes lives through both samples and cancels
  // out.
  alone.Reset();

  const double baseMb = UsedMb();
  double fillMs = 0, kmlMs = 0, filledMb = 0;
  int rows = 0;
  DialogDriver driver;
  // Only registers the steps; they run inside RunGpsDataList below, once the dialog is up. The
  // file dialog that the first click opens is answered by ExpectFile.
  driver.Expect(IDD_GPS_DATA_LIST, [&](DialogProbe& d) {
    const auto f0 = Clock::now();
    d.Click(IDC_GPS_DATA_LIST_BTN_LOCALIZAR);
    const auto f1 = Clock::now();
    fillMs = Ms(f0, f1);
    rows = d.Rows(IDC_GPS_DATA_LIST_LIST1);
    // Sampled before the save, so that memory used for the KML is not counted with the list.
    filledMb = UsedMb();
    const auto k0 = Clock::now();
    d.Click(IDC_GPS_DATA_LIST_BTN_SALVAR);
    kmlMs = Ms(k0, Clock::now());
    // The close is posted and then pumped, so the dialog handles it from its message queue after
    // the click has returned.
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  driver.ExpectFile(fw::FileKind::Open, path);
  konsol::RunGpsDataList(nullptr);
  // Bytes / 1000 / milliseconds gives MB/s: 3.6 MB loaded in 100 ms is 3600 / 100 = 36. File sizes
  // count 1,000,000 bytes to the MB, the memory figures 1,048,576.
  std::printf(
      "%-4s %6d fixes, %5.1f MB: load %7.1f ms (%6.1f MB/s), load+fill %8.1f ms (%d rows), KML %6.1f ms, "
      "list and fixes %5.1f MB (process before %5.1f MB)\n",
      kind, fixes, double(bytes.size()) / 1e6, Ms(l0, l1), double(bytes.size()) / 1e3 / Ms(l0, l1), fillMs, rows, kmlMs,
      filledMb - baseMb, baseMb);
  // The times mean something only if every fix was loaded and shown, so a mismatch in either count
  // is printed under the figures.
  if (loaded != size_t(fixes) || rows != fixes) std::printf("  expected %d fixes, loaded %zu\n", fixes, loaded);
}

}  // namespace

int wmain() {
  HMODULE res = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  if (!res) {
    std::printf("no res_lus.dll in the stage\n");
    return 1;
  }
  // Must come before the first dialog, whose template is looked up in this module.
  AfxSetResourceHandle(res);
  const std::wstring dir = kn_test::FreshFolder("bench_gpslog_wine");
  for (const char* kind : {"nmea", "gsd"})
    for (int fixes : {10000, 100000}) Run(dir, kind, fixes);
  return 0;
}
