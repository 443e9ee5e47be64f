// The self-test runner under Wine, from the English language library, on an offline session
// and a stand-in bench plug-in that records what the runner feeds it; the test thread's
// reports are posted as OnBenchRequest posts them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "console/bench/bench_request.h"
#include "console/bench/win/bench_testing_dlg.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/lang/ids_bench.h"
#include "console/lang/ids_main.h"
#include "console/lang/ids_shared.h"
#include "console_ops/portable/ops_fixture.h"
#include "framework/app.h"
#include "framework/strings.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "plugins/bench/bench_slots.h"
#include "support/paths.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;

// The test plays the test thread: it sends results, texts, questions and progress to the dialog
// and looks at the list after each. The runner's calls in the other direction end up in globals,
// g_runs for starts and stops and g_feeds for what is fed to the plug-in. SetUp clears both, and a
// test compares the whole sequence after RunBenchTesting returns, so an extra or missing call
// shows up as well as a wrong one.
std::vector<std::pair<int, uint32_t>> g_feeds;
std::vector<bool> g_runs;  // true: started, false: stopped
// Makes FakeRun return null for a start, as if an earlier run had not ended yet; stops are not
// affected.
bool g_refuseRun = false;
// Its address serves as the non-null handle of a started run; the value is not used.
int g_handle;

// Rows exist for kind 1 alone and carry just a name id, so the result and reason cells are filled
// by the notifications.
int KN_CDECL GetRows(int kind, int, kn::BenchItemRow* out) {
  if (kind != 1) return 0;
  const uint32_t names[3] = {IDS_BENCH_COL_ITEM, IDS_BENCH_COL_RESULT, IDS_BENCH_COL_REASON};
  for (int i = 0; i < 3; ++i) {
    out[i] = {};
    out[i].nameId = names[i];
  }
  return 3;
}
// One function both starts and stops: a callback means start, null means stop. A refused start
// returns before it is recorded, so g_runs lists the starts that succeeded and the stops.
void* KN_CDECL FakeRun(BenchRequestCallback cb) {
  if (cb && g_refuseRun) return nullptr;
  g_runs.push_back(cb != nullptr);
  return cb ? &g_handle : nullptr;
}
int KN_CDECL Feed(int type, const void* data) {
  // Data that is not null must hold at least four bytes, since a 32-bit value is read from it;
  // null is recorded as 0.
  g_feeds.push_back({type, data ? kn::Get32(static_cast<const uint8_t*>(data)) : 0});
  return 0;
}

class BenchTesting : public kn_ops_test::OpsTest {
 protected:
  void SetUp() override {
    kn::InstallWindowNotifications();
    g_console.WindowRegistry.elementSize = int32_t(sizeof(kn::WindowEntry));
    std::wstring folder = kn_test::Widen(kn_test::ScratchDir("console_bench_win")) + L"\\";
    CreateDirectoryW(kn_test::Widen(kn_test::ScratchDir("")).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(kn_test::StageFile("LangEng.dll").c_str(), (folder + L"LangEng.dll").c_str(), FALSE));
    lstrcpynW(g_console.ProgramFolder, folder.c_str(), 260);
    g_console.CurLanguage = 0;
    before = AfxGetResourceHandle();
    ASSERT_EQ(kn::LoadLanguageLibrary(), 0);
    OpsTest::SetUp();
    // The session exists once the base SetUp has run, so this cannot move above it. The pointer is
    // borrowed, and TearDown clears it before the base class ends the session.
    g_console.CurrentSession = session.get();
    kn::PluginModule& m = kn::g_plugins.plugins[kn::PluginBench];
    m.accepted = true;
    m.slots[kn::BenchGetRowsSlot] = reinterpret_cast<PluginSlot>(&GetRows);
    m.slots[kn::BenchRunSlot] = reinterpret_cast<PluginSlot>(&FakeRun);
    m.slots[kn::BenchFeedSlot] = reinterpret_cast<PluginSlot>(&Feed);
    g_feeds.clear();
    g_runs.clear();
    g_refuseRun = false;
  }
  void TearDown() override {
    kn::g_plugins.plugins[kn::PluginBench] = {};
    kn::InstallBenchHost({});
    g_console.CurrentSession = nullptr;
    OpsTest::TearDown();
    kn::FreePlugins();
    AfxSetResourceHandle(before);
  }
  // Sends the code as four bytes, the way the runner reads it: 0 shows as PASS, and 9 shows as
  // FAIL with a reason text.
  static void Result(DialogProbe& d, uint32_t code) {
    uint8_t b[4];
    kn::Put32(b, code);
    d.Notify(kn::NotifyBenchResult, b, 4);
  }
  static void Text(DialogProbe& d, const std::u16string& text) {
    // The length is in bytes and includes the terminator: "4120mv" has 6 characters, so (6 + 1) *
    // 2 = 14.
    d.Notify(kn::NotifyBenchText, text.c_str(), (text.size() + 1) * 2);
  }
  static void Question(DialogProbe& d, uint32_t step) {
    uint8_t b[4];
    kn::Put32(b, step);
    d.Notify(kn::NotifyBenchQuestion, b, 4);
  }
  HINSTANCE before = nullptr;
};

TEST_F(BenchTesting, TemplateHoldsEveryControlTheRunnerUses) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(AfxGetResourceHandle(), IDD_BENCH_TESTING,
                                               {IDC_BENCH_LIST, IDC_BENCH_DEVICE, IDC_BENCH_MODEL, IDC_BENCH_VERDICT}));
}

TEST_F(BenchTesting, ARunWithAFailedStep) {
  // The number has to be in the session's device info before the dialog opens, as the device label
  // is built from it.
  kn::Put32(session->deviceInfo + 4, 4711);
  DialogDriver driver;
  driver.Expect(IDD_BENCH_TESTING, [&](DialogProbe& d) {
    EXPECT_EQ(g_runs, std::vector<bool>{true});
    ASSERT_EQ(d.Rows(IDC_BENCH_LIST), 3);
    EXPECT_EQ(d.Text(IDC_BENCH_DEVICE), L"Device id: 4711");
    EXPECT_EQ(d.Cell(IDC_BENCH_LIST, 0, 1), fw::LoadResString(IDS_BENCH_TESTING));
    // Twelve reports leave two dots, so the dots start over on the way and do not grow with each
    // report.
    for (int i = 0; i < 12; ++i) d.Notify(kn::NotifyBenchProgress);
    EXPECT_EQ(d.Cell(IDC_BENCH_LIST, 0, 2), L"..");
    Result(d, 0);
    EXPECT_EQ(d.Cell(IDC_BENCH_LIST, 0, 1), L"PASS");
    // The result also has to wipe the progress dots from the reason column.
    EXPECT_EQ(d.Cell(IDC_BENCH_LIST, 0, 2), L"");
    Text(d, u"4120mv");
    EXPECT_EQ(d.Cell(IDC_BENCH_LIST, 1, 2), L"4120mv");
    Question(d, 8);
    Question(d, 4);  // no question for this step
    Result(d, 9);
    EXPECT_EQ(d.Cell(IDC_BENCH_LIST, 2, 1), L"FAIL");
    EXPECT_EQ(d.Cell(IDC_BENCH_LIST, 2, 2), fw::LoadResString(IDS_FILE_OTHER_MODEL));
    // One failed step is enough to keep this at 0, although the first step passed.
    EXPECT_EQ(kn::g_benchPassed.load(), 0);
    d.Notify(kn::NotifyBenchDone);
    EXPECT_EQ(d.Text(IDC_BENCH_VERDICT), L"FAIL");
    EXPECT_EQ(d.Cell(IDC_BENCH_LIST, 2, 1), L"PASS") << "the finish row ends in a pass";
    EXPECT_EQ(g_console.BenchResultFlags[0], 0);
    // Neither key may end the runner; it takes WM_CLOSE to close it.
    d.Key(IDC_BENCH_LIST, VK_ESCAPE);
    d.Key(IDC_BENCH_LIST, VK_RETURN);
    EXPECT_FALSE(d.Closed());
    SendMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  // The No given here is what reaches the plug-in as the answer 7 in the list below.
  driver.ExpectMessage(IDS_BENCH_ASK_LED, IDNO);
  kn::RunBenchTesting();
  EXPECT_EQ(driver.Pending(), 0u);
  const std::vector<std::pair<int, uint32_t>> want = {
      {kn::FeedWake, 0}, {kn::FeedWake, 0}, {kn::FeedAnswer, 7}, {kn::FeedWake, 0}};
  EXPECT_EQ(g_feeds, want);
  EXPECT_EQ(g_runs, std::vector<bool>{true}) << "an ended run is not stopped again";
}

TEST_F(BenchTesting, LinkLossAndCloseStopTheRun) {
  for (bool lost : {true, false}) {
    // The fixture clears the record once per test, so the second pass has to do it again. Both
    // ways out must give one start followed by one stop.
    g_runs.clear();
    DialogDriver driver;
    driver.Expect(IDD_BENCH_TESTING, [&](DialogProbe& d) {
      if (lost)
        d.Notify(kn::NotifyLinkGone);
      else
        SendMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
      d.Pump();
      EXPECT_TRUE(d.Closed());
    });
    kn::RunBenchTesting();
    EXPECT_EQ(g_runs, (std::vector<bool>{true, false})) << lost;
  }
}

TEST_F(BenchTesting, ARunStillEndingIsWaitedFor) {
  g_refuseRun = true;
  DialogDriver driver;
  // The start is refused when the dialog opens and again on the first tick of timer 1. Once the
  // flag is cleared, the next tick starts the run, so g_runs holds a single start.
  driver.Expect(IDD_BENCH_TESTING, [&](DialogProbe& d) {
    EXPECT_FALSE(static_cast<CBenchTesting&>(d.Dialog()).Started());
    d.Timer(1);
    EXPECT_FALSE(static_cast<CBenchTesting&>(d.Dialog()).Started());
    g_refuseRun = false;
    d.Timer(1);
    EXPECT_TRUE(static_cast<CBenchTesting&>(d.Dialog()).Started());
    SendMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  kn::RunBenchTesting();
  EXPECT_EQ(g_runs, (std::vector<bool>{true, false}));
}

}  // namespace
