// The list viewer against a simulated unit over TCP on loopback, with the real plug-ins
// loaded by the console's own start-up and the real progress and accessory-port dialogs:
// live rows, a requested report, refused reports, the accessory-port data, the unit's store
// cleared, and a download across the end of the unit's ring into its file, opened in the
// detail view. The test thread plays the main window.
#include <gtest/gtest.h>
#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include <chrono>
#include <memory>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/startup.h"
#include "console/lang/lang_ids.h"
#include "console/ops/op_rules.h"
#include "console/ops/win/ops.h"
#include "console/positions/win/positions_win.h"
#include "console/sessions/position_log_file.h"
#include "console/sessions/protocol_events.h"
#include "console/sessions/win/sessions_win.h"
#include "framework/notify.h"
#include "framework/test_driver/test_driver.h"
#include "support/dialog_test.h"
#include "support/free_port.h"
#include "support/probe_ext.h"
#include "support/program_folder.h"
#include "tests/sim/sim_positions.h"
#include "tests/sim/win/sim_link.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;

namespace {

int FreePort() { return kn_test::FreeLoopbackPort(); }

bool WriteText(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(h);
  return ok;
}

// The main window's part: identity on link-up.
class UnitWindow {
 public:
  UnitWindow() {
    hwnd_ =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    wnd_.Attach(hwnd_);
    for (int id : ids_) kn::RegisterWindow(&wnd_, id);
  }
  ~UnitWindow() {
    for (int id : ids_) kn::UnregisterWindow(&wnd_, id);
    wnd_.Detach();
    DestroyWindow(hwnd_);
  }
  // Takes the notifications meant for this window; other messages are dispatched.
  void PumpOnce() {
    MSG msg;
    while (PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE)) {
      if (msg.message == fw::kNotifyMessage) {
        Handle(int(msg.wParam), reinterpret_cast<const uint8_t*>(msg.lParam));
        fw::FreeNotifyData(msg.lParam);
      } else {
        DispatchMessageW(&msg);
      }
    }
  }
  template <typename Pred>
  bool Until(Pred pred, int ms = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      PumpOnce();
      fw::PumpPending();
      Sleep(2);
    }
    return true;
  }
  int32_t link = -1;
  bool identified = false;
  int identityTimeouts = 0;

 private:
  void Handle(int code, const uint8_t* data) {
    const int32_t id = data ? int32_t(kn::Get32(data)) : -1;
    kn::SessionRef s = kn::AcquireSession(id);
    if (code == kn::NotifySessionOpened && s) {
      link = id;
      kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr);
    } else if (code == kn::NotifyDeviceInfoTimedOut && s) {
      ++identityTimeouts;  // as the main window does on network links: ask again
      kn::QueueCommand(s.get(), CmdReadDeviceInfo, nullptr);
    } else if (code == kn::NotifyDeviceInfo && s) {
      kn::Services().protocol.setKey(s->protocolContext, s->deviceInfo + 220);
      s->verified = 1;
      identified = true;
    }
  }
  HWND hwnd_ = nullptr;
  CWnd wnd_;
  const int ids_[1] = {kn::DlgMain};
};

class PositionsEndToEnd : public kn_test::DialogTest {
 protected:
  void SetUp() override {
    port = FreePort();
    ASSERT_NE(port, 0);
    kn_test::FolderFiles files;
    for (const char* f : {"cipher.dll", "protocol.dll", "net.dll", "LangEng.dll", "res_ang.dll"})
      files.push_back({kn_test::Widen(f), kn_test::StageFile(f)});
    folder = kn_test::MakeProgramFolder("console_positions/e2e", files);
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(WriteText(folder + L"func.ini", "[FUNCTION]\r\nTcp=1\r\nAutoLog=1\r\n"));
    ASSERT_TRUE(
        WriteText(folder + L"ksq.ini", "[CONFIG]\r\nGroup=1\r\nCurFunc=4\r\nSvrPort=" + std::to_string(port) + "\r\n"));
    kn::InstallWindowNotifications();
    ASSERT_EQ(kn::StartUpIn(folder), 0);
    kn::InstallConsoleSessions();
    window = std::make_unique<UnitWindow>();
    ASSERT_EQ(kn::OpenTransport(kn::LinkTcpServer), 0);
  }
  void TearDown() override {
    store.Open();  // a held answer must not keep the link's thread
    if (link) link->Stop();
    g_console.CurrentSession = nullptr;
    kn::CloseTransport(g_console.CurFunc);
    window.reset();
    kn::FreePlugins();
  }
  int port = 0;
  std::wstring folder;
  std::unique_ptr<UnitWindow> window;
  // The unit outlives its link's thread.
  kn_sim::SimUnit unit;
  kn_sim::SimPositionStore store{65530, 10};
  std::unique_ptr<kn_sim::SimLink> link;
};

TEST_F(PositionsEndToEnd, LiveRowsRequestsRefusalsClearingAndAWrappingDownload) {
  unit.SetExtension(&store);
  kn_sim::ReportContent withExtra;
  withExtra.extra = "TEMP=21.5;DOOR=0";
  withExtra.cells = 2;
  withExtra.blocks = true;
  store.SetLiveContent(withExtra);
  link = kn_sim::SimLink::Tcp(&unit, port);
  ASSERT_TRUE(link);
  ASSERT_TRUE(window->Until([&] { return window->identified; }, 40000))
      << "identity not read: link " << window->link << ", " << unit.Frames().size() << " frames seen, closed "
      << link->Closed() << ", " << window->identityTimeouts << " time-outs";
  kn::SessionRef s = kn::AcquireSession(window->link);
  ASSERT_TRUE(s);
  g_console.CurrentSession = s.get();
  kn::InstallPositionViewers();

  DialogDriver driver;
  driver.Expect(IDD_POSITION, [&](DialogProbe& d) {
    EXPECT_EQ(d.Rows(IDC_POS_LIST), 0);
    for (uint16_t i = 1; i <= 3; ++i) unit.SendLiveReport(i);
    ASSERT_TRUE(window->Until([&] { return d.Rows(IDC_POS_LIST) == 3; }));
    EXPECT_EQ(d.Cell(IDC_POS_LIST, 0, 0), L"3");
    EXPECT_EQ(d.Title(), L"Positions - 3 positions");
    // F5 asks the unit, whose live report (with its accessory-port data) comes on top.
    d.Key(IDC_POS_LIST, VK_F5);
    ASSERT_TRUE(window->Until([&] { return d.Rows(IDC_POS_LIST) == 4; }));
    EXPECT_EQ(store.Requests(), 1u);
    EXPECT_EQ(d.Cell(IDC_POS_LIST, 0, 0), L"500");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->rs232Data), size_t(s->rs232Length)), withExtra.extra);
    EXPECT_EQ(s->rs232Sequence, 500);
    EXPECT_TRUE(kn_test::MenuEnabled(d, ID_POS_CELLS));  // its cell block
    // Field 62's row opens the extra block in the pop-up.
    int extraRow = -1;
    for (int r = 0; r < d.Rows(IDC_POS_DETAIL); ++r)
      if (d.Cell(IDC_POS_DETAIL, r, 0) == L"Extra data") extraRow = r;
    ASSERT_GE(extraRow, 0);
    kn_test::ListRowNotify(d, IDC_POS_DETAIL, NM_DBLCLK, extraRow);
    EXPECT_TRUE(d.Visible(IDC_POS_POPUP));
    EXPECT_EQ(d.Text(IDC_POS_POPUP), L"TEMP=21.5;DOOR=0");
    // Refusing: the next report is answered with a refusal.
    d.Command(ID_POS_REFUSE);
    unit.SendLiveReport(4);
    ASSERT_TRUE(window->Until([&] { return unit.LiveRefused() == 1; }));
    d.Command(ID_POS_REFUSE);
    // The accessory-port data dialog shows the block.
    d.Command(ID_POS_RS232);
    // Clearing the unit's store through the progress dialog.
    store.Hold();
    d.Command(ID_POS_CLEAR_STORE);
    EXPECT_EQ(store.Clears(), 1u);
    EXPECT_EQ(store.First(), store.End());
    d.Command(IDCANCEL);
  });
  driver.Expect(IDD_RS232, [&](DialogProbe& d) {
    EXPECT_EQ(d.Text(IDC_VALUE), L"TEMP=21.5;DOOR=0");
    d.Click(IDCANCEL);
  });
  auto untilClosed = [&](DialogProbe& d) {
    store.Open();
    ASSERT_TRUE(window->Until([&] { return d.Closed(); })) << "the operation did not end";
  };
  driver.Expect(IDD_PROCESSING, untilClosed);
  driver.ExpectMessage(IDS_DONE);
  kn::RunPositionList();

  // A download across the end of the ring: 65533 .. 5.
  store.SetRing(65530, 10);
  s->downloadFirst = 65530;
  s->downloadLast = 10;
  const std::wstring target = folder + L"download.log";
  driver.Expect(IDD_LOAD_OLD_POS, [&](DialogProbe& d) {
    d.Type(IDC_OLD_FIRST, L"65533");
    d.Type(IDC_OLD_LAST, L"5");
    d.Click(IDOK);
  });
  driver.ExpectFile(fw::FileKind::Save, target);
  ASSERT_TRUE(kn::RunLoadOldPos());
  EXPECT_EQ(s->downloadTarget, 9);
  driver.Expect(IDD_PROCESSING, untilClosed);
  driver.ExpectMessage(IDS_DONE);
  store.Hold();
  ASSERT_TRUE(kn::RunDeviceOperation(kn::OpReadStoredPositions));
  EXPECT_EQ(s->downloadCount, 9);
  kn::PositionLogMeta meta;
  std::vector<kn::LoadedPosition> got;
  ASSERT_TRUE(kn::ReadPositionLogFile(std::string(target.begin(), target.end()), &meta, &got));
  std::vector<unsigned> seqs;
  for (const kn::LoadedPosition& p : got) seqs.push_back(kn::Get16(p.record.data() + 44));
  EXPECT_EQ(seqs, (std::vector<unsigned>{65533, 65534, 65535, 0, 1, 2, 3, 4, 5}));
  // The file opens in the detail view (offline), newest first.
  g_console.CurFunc = kn::LinkOffline;
  driver.Expect(IDD_POSITION_NOR, [&](DialogProbe& d) {
    d.Command(ID_POS_OPEN);
    ASSERT_EQ(d.Items(IDC_NOR_RECORDS).size(), 9u);
    EXPECT_EQ(d.Items(IDC_NOR_RECORDS)[0].substr(0, 5), L"00005");
    EXPECT_EQ(d.Items(IDC_NOR_RECORDS)[8].substr(0, 5), L"65533");
    d.Command(IDCANCEL);
  });
  driver.ExpectFile(fw::FileKind::Open, target);
  kn::RunPositionView();
  g_console.CurFunc = kn::LinkTcpServer;
}

}  // namespace
