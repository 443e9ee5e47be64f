/*
 * Runs the plug-in's self-test and shows it step by step. Opening the dialog fills the rows,
 * installs the host callbacks, calls BeginBenchRun and then starts the run; from there
 * OnUserNotify takes the reports, moves m_row down the list and feeds wakes and answers back.
 * BenchResultFlags[0] is set at opening and cleared when the run is done or stopped, while [1]
 * starts as 1 and a failed step clears it, so the verdict is read from [1].
 */
#include "console/bench/win/bench_testing_dlg.h"

#include <cwchar>
#include <vector>

#include "common/bytes.h"
#include "console/bench/bench_request.h"
#include "console/bench/bench_rules.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/text_win.h"
#include "console/core/window_registry.h"
#include "console/lang/ids_bench.h"
#include "console/lang/ids_main.h"
#include "console/sessions/sessions.h"
#include "framework/prompter.h"
#include "framework/strings.h"
#include "plugins/bench/bench_slots.h"
#include "plugins/protocol/records.h"

using kn::g_console;

namespace {
constexpr UINT_PTR kTimerStart = 1;  // a run still ending: try again
// A COLORREF holds red in its lowest byte and green in the next, so 0xFF is full red and 0xFF00
// full green.
constexpr COLORREF kGreen = 0xFF00, kRed = 0xFF;
constexpr int kMaxStepRows = 100;

BenchFeedFn Feed() { return kn::PluginFunction<BenchFeedFn>(kn::PluginBench, kn::BenchFeedSlot); }
BenchRunFn Run() { return kn::PluginFunction<BenchRunFn>(kn::PluginBench, kn::BenchRunSlot); }
// Copying unit by unit is enough because wchar_t is 16 bits on Windows, so surrogate pairs carry
// over unchanged.
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
}  // namespace

CBenchTesting::CBenchTesting() : CDialog(IDD_BENCH_TESTING) {
  // Keeps the link id rather than a session pointer, so OnInitDialog acquires the session afresh
  // and can close the dialog if it has gone.
  if (g_console.CurrentSession) m_link = g_console.CurrentSession->linkId;
}

CBenchTesting::~CBenchTesting() {
  if (m_registered) kn::UnregisterWindow(this, IDD_BENCH_TESTING);
}

BOOL CBenchTesting::OnInitDialog() {
  // Notifications are addressed to IDD_BENCH_TESTING, so the window is registered before Start
  // lets the plug-in send the first one.
  m_registered = kn::RegisterWindow(this, IDD_BENCH_TESTING) >= 0;
  BindSubclassed(m_list, IDC_BENCH_LIST);
  BindSubclassed(m_model, IDC_BENCH_MODEL);
  BindSubclassed(m_device, IDC_BENCH_DEVICE);
  BindSubclassed(m_verdict, IDC_BENCH_VERDICT);
  m_list.SetListFont(20, L"Consolas");
  m_list.InsertColumnString(IDS_BENCH_COL_ITEM, 0, LVCFMT_LEFT, 160);
  m_list.InsertColumnString(IDS_BENCH_COL_RESULT, 1, LVCFMT_CENTER, 100);
  m_list.InsertColumnString(IDS_BENCH_COL_REASON, 2, LVCFMT_LEFT, 480);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_model.SetFixedFont(240);
  m_model.m_textColour = kRed;
  m_device.SetFixedFont(160);
  m_verdict.SetFixedFont(480);
  kn::SessionRef s = kn::AcquireSession(m_link);
  // Without a session the dialog ends before the flags, the host or the run are touched.
  if (!s) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  wchar_t text[128];
  kn::FormatModelVariant(kn::Get32(s->deviceInfo) & 0xFF, s->deviceInfo[offsetof(kn::DeviceInfo, deviceType)], text,
                         128);
  m_model.SetWindowText(text);
  std::wstring id = fw::LoadResString(IDS_BENCH_DEVICE_ID);
  const size_t at = id.find(L"%u");
  // The number is put in by hand, so a translated text without %u is shown as it stands.
  if (at != std::wstring::npos) id.replace(at, 2, std::to_wstring(kn::Get32(s->deviceInfo + 4)));
  m_device.SetWindowText(id);
  s = kn::SessionRef();
  std::vector<kn::BenchItemRow> rows(kMaxStepRows);
  auto getRows = kn::PluginFunction<BenchGetRowsFn>(kn::PluginBench, kn::BenchGetRowsSlot);
  m_rows = getRows ? getRows(1, 0, rows.data()) : 0;
  // A count outside 0 to 100 becomes 0, which keeps the loop below inside the vector. The run
  // still starts; the m_row < m_rows tests then skip the list updates.
  if (m_rows < 0 || m_rows > kMaxStepRows) m_rows = 0;
  for (int i = 0; i < m_rows; ++i) m_list.InsertRowString(rows[size_t(i)].nameId, i);
  m_row = m_dots = 0;
  g_console.BenchResultFlags[0] = 1;
  g_console.BenchResultFlags[1] = 1;
  kn::BenchHost host;
  host.feed = Feed();
  host.authenticate = kn::PluginFunction<BluelinkAuthenticateFn>(kn::PluginBluetooth, kn::BluelinkAuthenticateSlot);
  // The callback captures nothing and names the dialog by its id, so it holds no pointer to this
  // object.
  host.notifyRunner = [](int32_t code, const void* data, int32_t n) {
    kn::NotifyWindow(IDD_BENCH_TESTING, code, data, n);
  };
  kn::InstallBenchHost(host);
  kn::BeginBenchRun(m_link);
  if (m_rows > 0) m_list.SetItemText(0, 1, fw::LoadResString(IDS_BENCH_TESTING));
  Start();
  return TRUE;
}

// Makes one attempt. If the plug-in returns null, OnTimer calls this again after 100 ms, and so on
// until a run starts or Stop kills the timer. With no run function there is no retry.
void CBenchTesting::Start() {
  BenchRunFn run = Run();
  // The last run has not ended yet: its thread is still going. Wait for it, never for long
  // on the user-interface thread.
  m_started = run && run(&kn::OnBenchRequest) != nullptr;
  if (!m_started && run) SetTimer(kTimerStart, 100);
}

void CBenchTesting::OnTimer(UINT_PTR id) {
  if (id != kTimerStart) return;
  // Windows timers repeat, so this one is killed at each tick; Start sets it again if the plug-in
  // still refuses.
  KillTimer(id);
  if (!m_started) Start();
}

// Closes the current row and opens the next. With three rows, m_row at 1 and a nonzero code, row 1
// turns red with the code's text as its reason, m_row becomes 2 and row 2 shows the testing text.
// A failure marks the whole run as failed but does not stop it here.
void CBenchTesting::StepEnded(uint32_t code, const std::wstring& text) {
  if (m_row < m_rows) {
    m_list.SetItemText(m_row, 1, fw::LoadResString(code == 0 ? IDS_BENCH_PASS : IDS_BENCH_FAIL));
    m_list.SetCellBackground(1, m_row, code == 0 ? kGreen : kRed);
    m_list.SetItemText(m_row, 2, code == 0 ? text : fw::LoadResString(kn::BenchCodeText(code)));
  }
  if (code != 0) {
    g_console.BenchResultFlags[1] = 0;
    kn::g_benchPassed = 0;
  }
  ++m_row;
  if (m_row < m_rows) m_list.SetItemText(m_row, 1, fw::LoadResString(IDS_BENCH_TESTING));
  Sleep(100);
  m_dots = 0;
  // The wake goes out last, when m_row has already moved on, so what the plug-in reports next
  // lands on the new row.
  if (BenchFeedFn feed = Feed()) feed(kn::FeedWake, nullptr);
}

// Kills the timer first so that no waiting retry can start a run afterwards. The null argument
// tells the plug-in to end, and is sent only if a run was started, so a second call sends nothing.
void CBenchTesting::Stop() {
  KillTimer(kTimerStart);
  if (BenchRunFn run = Run(); run && m_started) run(nullptr);
  m_started = false;
  g_console.BenchResultFlags[0] = 0;
  kn::g_benchRunning = 0;
}

void CBenchTesting::OnCancel() {
  Stop();
  EndDialog(IDCANCEL);
}

bool CBenchTesting::PreTranslateMessage(MSG* msg) {
  return msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE);
}

void CBenchTesting::OnUserNotify(WPARAM code, LPARAM data) {
  // A notification may still arrive after EndDialog, and is dropped here.
  if (HasEnded()) return;
  const uint8_t* d = reinterpret_cast<const uint8_t*>(data);
  switch (code) {
    case kn::NotifyBenchProgress:
      m_dots = kn::NextBenchDots(m_dots);
      if (m_row < m_rows) m_list.SetItemText(m_row, 2, std::wstring(size_t(m_dots), L'.'));
      break;
    case kn::NotifyBenchResult:
      StepEnded(d ? kn::Get32(d) : 0, L"");
      break;
    case kn::NotifyBenchText: {
      // A text report counts as a pass, with the text shown as its reason; null data gives an
      // empty text.
      std::u16string text;
      for (const char16_t* p = d ? reinterpret_cast<const char16_t*>(d) : u""; *p; ++p) text += *p;
      StepEnded(0, W(text));
      break;
    }
    case kn::NotifyBenchQuestion: {
      const uint32_t step = d ? kn::Get32(d) : 0;
      // Steps 1 and 8 have a question to show. For other steps nothing is asked and no answer is
      // fed back.
      const UINT question = step == 1 ? IDS_BENCH_ASK_VERSION : step == 8 ? IDS_BENCH_ASK_LED : 0;
      if (!question) break;
      const uint32_t answer =
          fw::MessageBoxById(question, MB_YESNO | MB_ICONQUESTION, m_hWnd) == IDYES ? kn::kAnswerYes : 7;
      if (BenchFeedFn feed = Feed()) feed(kn::FeedAnswer, &answer);
      break;
    }
    case kn::NotifyBenchDone: {
      g_console.BenchResultFlags[0] = 0;
      kn::g_benchRunning = 0;
      // The run ended by itself, so closing the dialog later must not send the plug-in another
      // stop.
      m_started = false;
      const bool passed = g_console.BenchResultFlags[1] == 1;
      m_verdict.SetBackground(passed ? kGreen : kRed);
      m_verdict.SetWindowText(fw::LoadResString(passed ? IDS_BENCH_PASS : IDS_BENCH_FAIL));
      if (m_rows > 0) {
        m_list.SetItemText(m_rows - 1, 1, fw::LoadResString(IDS_BENCH_PASS));
        m_list.SetCellBackground(1, m_rows - 1, kGreen);
      }
      break;
    }
    case kn::NotifyLinkGone:
      Stop();
      EndDialog(IDCANCEL);
      break;
    default:
      break;
  }
}

namespace kn {
void RunBenchTesting() {
  CBenchTesting dlg;
  dlg.DoModal();
}
}  // namespace kn
