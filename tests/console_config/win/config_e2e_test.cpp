// The configuration editor end to end: the program from a scratch folder with the real
// plug-ins, the main window's entry, and a simulated unit keeping its own configuration store
// on TCP loopback or on a socat pty pair (the serial harness gives this test its own Wine
// prefix and COM port). Edit, write, read back, compare; then the unit's defaults.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/bytes.h"
#include "console/config/win/config_dlg.h"
#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/startup.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/main/win/main_dlg.h"
#include "console/sessions/sessions.h"
#include "console/sessions/win/sessions_win.h"
#include "console/start/win/program.h"
#include "framework/strings.h"
#include "framework/test_driver/test_driver.h"
#include "support/console_e2e.h"
#include "support/dialog_test.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "support/program_folder.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/sim_ops.h"
#include "tests/sim/win/sim_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;
using Bytes = std::vector<uint8_t>;

// Writes the program's settings for one run: `name` gives each test its own subfolder, `curFunc`
// picks the link type and `port` matters to the TCP run, the serial test passing 0. The callers
// treat an empty result as failure.
std::wstring MakeFolder(const std::string& name, int curFunc, int port) {
  return kn_test::ConsoleFolder("console_config/" + name, "[FUNCTION]\r\nOffline=1\r\nUartCfg=1\r\nTcp=1\r\n", curFunc,
                                port);
}

using Steps = kn_test::ConsoleSteps;

// False means `ms` milliseconds passed without the condition coming true, so callers must check
// the result.
template <typename Pred>
bool PumpUntil(DialogProbe& d, Pred pred, int ms = 20000) {
  return kn_test::PumpUntil(d, pred, ms);
}

// Handler for the progress dialogs. It presses nothing and only pumps messages until the dialog
// closes by itself, which happens when the exchange with the unit is over.
void WaitForEnd(DialogProbe& p) {
  EXPECT_TRUE(PumpUntil(p, [&] { return p.Closed(); })) << "the unit answered";
}

// Builds by hand the notification a list view sends its parent, since no real mouse is involved.
// The row is selected first, so the selection and `iItem` agree whichever one the dialog reads.
void DoubleClick(DialogProbe& d, int row) {
  d.Select(IDC_CONFIG_LIST, row);
  NMITEMACTIVATE nm{};
  nm.hdr.hwndFrom = d.Item(IDC_CONFIG_LIST);
  nm.hdr.idFrom = IDC_CONFIG_LIST;
  nm.hdr.code = NM_DBLCLK;
  nm.iItem = row;
  SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_CONFIG_LIST, LPARAM(&nm));
  d.Pump();
}

// TabCtrl_SetCurSel changes the tab without sending any notification, so both are sent here in the
// order a user's click gives: TCN_SELCHANGING while the old page is current, TCN_SELCHANGE once
// the new one is.
void ChooseTab(DialogProbe& d, int index) {
  NMHDR nm{d.Item(IDC_CONFIG_TABS), IDC_CONFIG_TABS, UINT(TCN_SELCHANGING)};
  SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_CONFIG_TABS, LPARAM(&nm));
  TabCtrl_SetCurSel(d.Item(IDC_CONFIG_TABS), index);
  nm.code = UINT(TCN_SELCHANGE);
  SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_CONFIG_TABS, LPARAM(&nm));
  d.Pump();
}

// The double click opens the in-place edit box over the row, and Return commits the text. Nothing
// goes to the unit until IDC_CONFIG_WRITE is clicked.
void Edit(DialogProbe& d, int row, const std::wstring& text) {
  DoubleClick(d, row);
  d.Type(IDC_CONFIG_EDIT, text);
  d.Key(IDC_CONFIG_EDIT, VK_RETURN);
}

// Tab 0 lists 4-10, 93, 11-15 first; tab 11 lists 82, 0-2, 94 first.
constexpr int kRowParam5 = 1, kRowParam15 = 12, kTabPasswords = 11, kRowKey = 4;
// 32 hex digits make 16 bytes, the first 0xC0 and the second 0xFF; the checks after the write look
// for one in the store and the other in the unit's live key.
const wchar_t kNewKey[] = L"c0ffee00112233445566778899aabbcc";
// The unit answers after the progress dialog is up, so the driver sees every one.
constexpr int kAnswerDelayMs = 250;

class ConfigEndToEnd : public kn_test::DialogTest {
 protected:
  void SetUp() override {
    kn::InstallWindowNotifications();
    kn::InstallMainWindow();
    kn::Features().configEditor = kn::RunConfigEditor;
  }
  // The runners are global, so they are put back to empty for whichever test comes next.
  void TearDown() override { kn::Features() = kn::FeatureRunners(); }

  // The whole exchange with a unit already linked and selected in the main window.
  void Exercise(DialogProbe& main, DialogDriver& driver, kn_sim::SimUnit& unit, kn_sim::SimConfig& store) {
    // The handlers below only get queued here; they run later, inside the `main.Command` calls,
    // and fill this by reference. Expectations are queued in the order the windows appear, so an
    // editor comes before the progress dialogs and messages it raises.
    double firstRowsMs = 0;
    driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
      auto start = std::chrono::steady_clock::now();
      // Fires the opening timer directly, which starts the read.
      d.Timer(kn::kTimerOpen);
      ASSERT_TRUE(PumpUntil(d, [&] { return d.Rows(IDC_CONFIG_LIST) > 0; })) << "the configuration was read";
      firstRowsMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      EXPECT_EQ(d.Rows(IDC_CONFIG_LIST), 15);
      EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, kRowParam15, 1), std::to_wstring(unit.Config().param7));
      EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, kRowParam5, 1), L"apn.default");
      Edit(d, kRowParam15, L"1234");
      Edit(d, kRowParam5, L"apn.e2e");
      ChooseTab(d, kTabPasswords);
      Edit(d, kRowKey, kNewKey);
      d.Click(IDC_CONFIG_WRITE);
      // Three edits give three ids, so untouched parameters were not sent.
      EXPECT_EQ(store.LastWriteIds(), (std::vector<int>{5, 7, 116}));
      Bytes s = store.Store();
      EXPECT_EQ(kn::Get16(s.data() + 936), 1234);
      // Building the string from a char pointer stops at the first zero byte, so this also proves
      // the shorter text was terminated in its field.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data() + 476)), "apn.e2e");
      EXPECT_EQ(s[192], 0xC0);
      EXPECT_EQ(unit.Config().key[1], 0xFF) << "the unit took the key";
      EXPECT_EQ(d.Text(IDC_CONFIG_STATUS), fw::LoadResString(IDS_CONFIG_WRITTEN));
      d.Click(IDCANCEL);
    });
    driver.Expect(IDD_PROCESSING, WaitForEnd);  // read
    driver.Expect(IDD_PROCESSING, WaitForEnd);  // write
    driver.ExpectMessage(IDS_DONE);
    // Read back over frames under the new key, then the unit's defaults.
    driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
      d.Timer(kn::kTimerOpen);
      ASSERT_TRUE(PumpUntil(d, [&] { return d.Rows(IDC_CONFIG_LIST) > 0; })) << "read back under the new key";
      EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, kRowParam15, 1), L"1234");
      EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, kRowParam5, 1), L"apn.e2e");
      d.Command(IDM_CONFIG_DEFAULTS);
      EXPECT_EQ(store.DefaultsRestored(), 1u);
      // The defaults are read back in a further exchange, so the rows are polled until the edited
      // 1234 has become 0.
      EXPECT_TRUE(PumpUntil(d, [&] { return d.Cell(IDC_CONFIG_LIST, kRowParam15, 1) == L"0"; }));
      EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, kRowParam5, 1), L"apn.default");
      d.Click(IDCANCEL);
    });
    driver.Expect(IDD_PROCESSING, WaitForEnd);  // read back
    driver.ExpectMessage(IDS_CONFIG_DEFAULTS_ASK, IDYES);
    driver.Expect(IDD_PROCESSING, WaitForEnd);  // defaults
    driver.ExpectMessage(IDS_DONE);
    driver.Expect(IDD_PROCESSING, WaitForEnd);  // the new configuration

    main.Select(IDC_DEVICE_LIST, 0);
    // Returns only after the first editor has closed, so the session can be touched next without
    // the editor using it.
    main.Command(IDM_CONFIG_ALL);
    kn::SessionRef s = kn::AcquireSession(int32_t(main.ItemData(IDC_DEVICE_LIST)[0]));
    ASSERT_TRUE(s);
    s->imageValid = 0;  // a network unit keeps what was read: read it again
    // Drops this test's reference before the editor opens again.
    s = kn::SessionRef();
    main.Command(IDM_CONFIG_ALL);
    // Zero means each queued dialog and message really appeared, the main window's own entry
    // having been taken off before its handler ran.
    EXPECT_EQ(driver.Pending(), 0u);
    // The time is printed for information and no limit is tested.
    std::printf("[ figures  ] opening to first rows: %.1f ms, of which the unit waited %d ms\n", firstRowsMs,
                kAnswerDelayMs);
  }
};

TEST_F(ConfigEndToEnd, UnitOnTcpLoopback) {
  const int port = kn_test::FreeLoopbackPort();
  std::wstring folder = MakeFolder("tcp", kn::LinkTcpServer, port);
  ASSERT_FALSE(folder.empty());
  kn_sim::SimUnit unit;
  kn_sim::SimOps ops;
  kn_sim::SimConfig store(unit.Config(), &ops);
  store.answerDelayMs = kAnswerDelayMs;
  unit.SetExtension(&store);
  DialogDriver driver;
  driver.Expect(IDD_LOGIN, [](DialogProbe& d) { d.Click(IDOK); });
  // The unit connects from inside this handler because the console is the TCP server here: its
  // main window has to be up before there is anything to connect to.
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    std::unique_ptr<kn_sim::SimLink> link = kn_sim::SimLink::Tcp(&unit, port);
    ASSERT_TRUE(link);
    const std::wstring id = std::to_wstring(unit.Config().deviceId);
    // The row appears only after the unit has made itself known, and its first column is the
    // device id in decimal.
    ASSERT_TRUE(PumpUntil(d, [&] { return d.Rows(IDC_DEVICE_LIST) > 0 && d.Cell(IDC_DEVICE_LIST, 0, 0) == id; }))
        << d.Rows(IDC_DEVICE_LIST) << " rows; frames seen " << unit.Frames().size() << "; sessions "
        << g_console.SessionList.count << "; link closed " << link->Closed();
    Exercise(d, driver, unit, store);
    link->Stop();
    // Closes the main window, which lets `RunProgram` return.
    d.Command(IDCANCEL);
  });
  Steps steps(folder);
  // Runs the whole program; all the handlers above execute within this call, so the unit, store
  // and driver must outlive it.
  kn::RunProgram(steps);
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(ConfigEndToEnd, UnitOnSerialPty) {
  // The harness sets this to the folder holding the pty ends; without it the test is skipped, not
  // failed.
  const char* dir = std::getenv("KN_SERIAL_DIR");
  if (!dir) GTEST_SKIP() << "needs the serial harness";
  std::wstring folder = MakeFolder("uart", kn::LinkUart, 0);
  ASSERT_FALSE(folder.empty());
  kn_sim::UnitConfig uc;
  uc.serial = true;
  // Shown in the device list as 12648430, the decimal form the wait below compares with.
  uc.deviceId = 0x00C0FFEE;
  kn_sim::SimUnit unit(uc);
  kn_sim::SimOps ops;
  kn_sim::SimConfig store(unit.Config(), &ops);
  store.answerDelayMs = kAnswerDelayMs;
  unit.SetExtension(&store);
  DialogDriver driver;
  driver.Expect(IDD_LOGIN, [](DialogProbe& d) { d.Click(IDOK); });
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    // The simulated unit opens its end of the pair by a Unix path turned into one Wine accepts,
    // while the program uses the COM port.
    std::unique_ptr<kn_sim::SimLink> link =
        kn_sim::SimLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit33"));
    ASSERT_TRUE(link);
    const std::wstring id = std::to_wstring(uc.deviceId);
    ASSERT_TRUE(PumpUntil(d, [&] { return d.Rows(IDC_DEVICE_LIST) > 0 && d.Cell(IDC_DEVICE_LIST, 0, 0) == id; }));
    Exercise(d, driver, unit, store);
    link->Stop();
    d.Command(IDCANCEL);
  });
  Steps steps(folder);
  kn::RunProgram(steps);
  EXPECT_EQ(driver.Pending(), 0u);
}

}  // namespace
