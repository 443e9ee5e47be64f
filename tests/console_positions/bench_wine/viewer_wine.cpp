// Timed run of the list viewer under Wine (run by hand): for 10,000 and 50,000 records and 4
// and 64 columns, the log load, the dialog's open and fill, a live insert, a page repaint at
// the top and at the bottom, the detail list with 32 filters, the CSV and KML exports, and
// the peak memory of the 32-bit process; last, a log too big for the process is refused with
// message 678 while the records stay.
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/lang/lang_ids.h"
#include "console/positions/position_export.h"
#include "console/positions/win/positions_win.h"
#include "console/sessions/position_log.h"
#include "console/sessions/position_log_file.h"
#include "framework/test_driver/test_driver.h"
#include "support/paths.h"
#include "support/probe_ext.h"
#include "support/program_folder.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Private bytes of the process now; sampled where the viewer holds the most.
double UsedMb() {
  PROCESS_MEMORY_COUNTERS c = {};
  // The call needs the structure's size beforehand. If it fails, the zeroed fields make the result
  // 0 MB.
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return double(c.PagefileUsage) / (1024.0 * 1024.0);
}

// seq is 16 bits wide, so in the log of 200,000 records the sequence starts again at 0 after
// 65,535.
std::vector<uint8_t> Record(uint16_t seq) {
  std::vector<uint8_t> r(kn::kPositionRecordSize, 0);
  for (int i = 0; i < 8; ++i) r[size_t(i)] = 0xFF;
  kn::Put64(&r[32], 1700000000ull + seq);
  kn::Put16(&r[44], seq);
  r[76] = 1;
  kn::Put32(&r[56], uint32_t(-23550520 + seq));
  kn::Put32(&r[60], uint32_t(-46633309 - seq));
  r[91] = uint8_t(seq % 120);
  return r;
}

// A log of n records written directly.
bool WriteLog(const std::wstring& path, int n) {
  // The layout is one header, then for each record a 4-byte length and the record itself. The loop
  // stops at the first failed write.
  kn::PositionLogMeta meta;
  uint8_t header[kn::kPositionLogHeaderSize];
  kn::BuildPositionLogHeader(meta, header);
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  uint8_t len[4];
  kn::Put32(len, kn::kPositionRecordSize);
  for (int i = 0; ok && i < n; ++i) {
    std::vector<uint8_t> r = Record(uint16_t(i));
    ok = std::fwrite(len, 1, 4, f) == 4 && std::fwrite(r.data(), 1, r.size(), f) == r.size();
  }
  // fclose stands first so that the file is closed even after a failed write. Its own result
  // counts as well, since buffered data may fail only when it is flushed here.
  return std::fclose(f) == 0 && ok;
}

// Starts with empty lists, to be filled from a log or by appending. The records are released
// before the list that holds them, and the session goes last.
struct Session {
  Session() {
    s = new kn::DeviceSession();
    kn::ListInit(&s->sendQueue);
    kn::ListInit(&s->positions);
    s->positions.elementSize = int32_t(sizeof(kn::PositionEntry));
  }
  ~Session() {
    kn::ClearPositionList(s);
    kn::ListFree(&s->positions);
    kn::ListFree(&s->sendQueue);
    delete s;
  }
  kn::DeviceSession* s;
};

// RDW_UPDATENOW has the window painted before the call returns; without it the timing would cover
// only the request to paint.
void Repaint(HWND list) { RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE); }

// Measures one combination of record count and column count. Everything that needs the open dialog
// runs inside the driver's handler, which stores its times in local variables; they are printed
// after the modal call has returned.
void Run(const std::wstring& dir, int n, int columns) {
  const std::wstring log = dir + L"bench_" + std::to_wstring(n) + L".log";
  if (!WriteLog(log, n)) {
    std::printf("could not write %d records\n", n);
    return;
  }
  Session session;
  kn::DeviceSession* s = session.s;
  auto t0 = Clock::now();
  if (!kn::LoadPositionLog(reinterpret_cast<const char16_t*>(log.c_str()), s)) return;
  auto t1 = Clock::now();
  // Must match the first word of the notification sent below, which names the link the new record
  // belongs to.
  s->linkId = 1;
  s->columnCount = columns;
  for (int i = 0; i < columns; ++i)
    s->columnIds[i] = uint8_t(columns == 4 ? (const int[]){4, 1, 2, 50}[i] : int(kn::PositionColumnTable[i].fieldId));
  for (int i : kn::FilterableRows())
    if (s->filters.count < 32) s->filters.Set(int32_t(kn::PositionColumnTable[i].fieldId), 4, 0, 255);
  g_console.CurrentSession = s;
  double fill = 0, live = 0, top = 0, bottom = 0, detail = 0, csv = 0, kml = 0, used = 0;
  Clock::time_point opened;
  DialogDriver driver;
  driver.Expect(IDD_POSITION, [&](DialogProbe& d) {
    // Read first in the handler, so that the opening time ends here and none of the later
    // measurements are counted in it.
    opened = Clock::now();
    used = UsedMb();  // records and the filled list
    HWND list = d.Item(IDC_POS_LIST);
    // The loaded records are numbered 0 to n - 1, so this one has both sequence and index n. It is
    // appended before the clock starts; only the viewer's handling of the notification is timed.
    std::vector<uint8_t> r = Record(uint16_t(n));
    kn::AppendPositionEntry(s, r.data(), nullptr);
    uint8_t note[8];
    kn::Put32(note, 1);
    kn::Put32(note + 4, uint32_t(n));
    auto a = Clock::now();
    d.Notify(kn::NotifyPositionReceived, note, 8);
    live = Ms(a, Clock::now());
    // Scrolling comes before the clock is read, so that the figure covers painting alone. The same
    // holds for the last row, n, which exists because of the insert above.
    ListView_EnsureVisible(list, 0, FALSE);
    a = Clock::now();
    Repaint(list);
    top = Ms(a, Clock::now());
    ListView_EnsureVisible(list, n, FALSE);
    a = Clock::now();
    Repaint(list);
    bottom = Ms(a, Clock::now());
    a = Clock::now();
    // A click on the first row fills the detail list, with the 32 filters set before the dialog
    // opened.
    kn_test::ListRowNotify(d, IDC_POS_LIST, NM_CLICK, 0);
    detail = Ms(a, Clock::now());
    std::vector<int> rows;
    for (int i = 0; i < 64; ++i) rows.push_back(i);
    const std::wstring csvPath = dir + L"bench.csv", kmlPath = dir + L"bench.kml";
    a = Clock::now();
    kn::ExportCsv(reinterpret_cast<const char16_t*>(csvPath.c_str()), s,
                  columns == 4 ? std::vector<int>{4, 1, 2, 6} : rows, kn::FieldSourceOf(s, &kn::LangString),
                  &kn::ToAnsi);
    csv = Ms(a, Clock::now());
    a = Clock::now();
    // As in the viewer's own figures, gathering the points and writing the file are timed
    // together. The inserted record is included, so n + 1 records are exported.
    std::vector<kn::KmlPoint> points = kn::BuildKmlPoints(s);
    kn::WriteKml(points.data(), int(points.size()), points.front().sequence, points.back().sequence,
                 reinterpret_cast<const char16_t*>(kmlPath.c_str()), 255, 0);
    kml = Ms(a, Clock::now());
    // Ends the modal dialog; RunPositionList doesn't return before this.
    d.Command(IDCANCEL);
  });
  auto t2 = Clock::now();
  kn::RunPositionList();
  fill = Ms(t2, opened);
  // The session is destroyed on leaving this function, so the global pointer has to be cleared
  // first.
  g_console.CurrentSession = nullptr;
  std::printf(
      "%6d records %2d columns: load %8.1f ms, open+fill %9.1f ms, live insert %6.2f ms, repaint top %6.2f ms, "
      "bottom %6.2f ms, detail(32 filters) %6.2f ms, csv %8.1f ms, kml %8.1f ms, memory %7.1f MB\n",
      n, columns, Ms(t0, t1), fill, live, top, bottom, detail, csv, kml, used);
  DeleteFileW(log.c_str());
}

// Opens the huge log from a viewer that already shows ten records. A correct refusal gives exactly
// one message and leaves ten rows; the outcome is printed for the reader and doesn't change the
// exit code.
void TooBig(const std::wstring& dir) {
  const int n = 200000;  // 1.3 GB: more than a 32-bit process can hold twice
  const std::wstring log = dir + L"too_big.log";
  if (!WriteLog(log, n)) {
    std::printf("could not write the big log\n");
    return;
  }
  Session session;
  for (int i = 0; i < 10; ++i) kn::AppendPositionEntry(session.s, Record(uint16_t(i)).data(), nullptr);
  session.s->columnCount = 4;
  const uint8_t ids[4] = {4, 1, 2, 50};
  std::memcpy(session.s->columnIds, ids, 4);
  g_console.CurrentSession = session.s;
  g_console.CurFunc = 0;
  bool refused = false;
  int rows = 0;
  double used = 0;
  DialogDriver driver;
  driver.Expect(IDD_POSITION, [&](DialogProbe& d) {
    d.Command(ID_POS_OPEN);
    // Sampled after the attempt, so it shows whether the memory taken for the failed load was
    // given back.
    used = UsedMb();
    refused = driver.Messages().size() == 1 && driver.Messages()[0].stringId == IDS_LOG_NOT_LOADED;
    rows = d.Rows(IDC_POS_LIST);
    d.Command(IDCANCEL);
  });
  // The file choice and the message must be queued before the dialog runs, because the open
  // command in the handler uses both.
  driver.ExpectFile(fw::FileKind::Open, log);
  driver.ExpectMessage(IDS_LOG_NOT_LOADED);
  auto a = Clock::now();
  kn::RunPositionList();
  std::printf("log of %d records: %s, %d rows kept (%.0f ms), memory afterwards %.1f MB\n", n,
              refused ? "refused with 678" : "NOT refused", rows, Ms(a, Clock::now()), used);
  g_console.CurrentSession = nullptr;
  DeleteFileW(log.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The list view class has to be registered before a dialog containing one can be created.
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  const std::wstring dir = kn_test::FreshFolder("console_positions/bench_wine");
  CopyFileW(kn_test::StageFile("LangEng.dll").c_str(), (dir + L"LangEng.dll").c_str(), FALSE);
  // Clears the state first, as the settings below would be lost otherwise. ProgramFolder must then
  // be set before the language library is loaded from it.
  kn::ClearConsoleState(g_console);
  lstrcpynW(g_console.ProgramFolder, dir.c_str(), 260);
  g_console.LanguagePresent[0] = 1;
  g_console.PosFocusLatest = 1;
  g_console.CurFunc = 4;
  if (kn::LoadLanguageLibrary() != 0) return 1;
  kn::InstallWindowNotifications();
  // Arguments: records and columns of one case; none runs every case and the big log.
  if (argc == 3) {
    Run(dir, _wtoi(argv[1]), _wtoi(argv[2]));
    return 0;
  }
  for (int n : {10000, 50000})
    for (int columns : {4, 64}) Run(dir, n, columns);
  // Runs last, so that its very large allocations can't disturb the figures of the four cases
  // before it.
  TooBig(dir);
  return 0;
}
