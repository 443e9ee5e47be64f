// End to end under Wine: the real library from a program folder of its own and a simulated
// legacy unit on a TCP server link and on a socat pty: a log downloaded part by part into the
// chosen file and opened in the viewer; live reports reloading the viewer with 1193 on and
// off, after a clearing; F5 reaching the unit; server busy turning the answers to NAK 'S'.
#include <gtest/gtest.h>
#include <winsock2.h>
// winsock2 before windows.h
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/poslog/win/load_pos_log_dlg.h"
#include "legacy/console/poslog/win/position_info_dlg.h"
#include "legacy/console/routing.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "sim/legacy_unit.h"
#include "sim/legacy_unit_files.h"
#include "sim/legacy_unit_poslog.h"
#include "sim/win/legacy_link.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// Waits for a condition while keeping this thread's messages moving. A plain sleep would starve
// the dialogs, which learn of new parts and reports through posted messages. The condition is
// tested first, so one that already holds returns without pumping; false means that the time ran
// out.
bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  const DWORD until = GetTickCount() + DWORD(ms);
  while (!done()) {
    if (GetTickCount() > until) return false;
    fw::PumpPending();
    Sleep(5);
  }
  return true;
}

// The COM port of the socat pair the serial harness makes for this test.
constexpr int kComPort = 47;

// Runs each test once per link kind. The library, its exports, the resources and the main window
// are shared by the suite, while the simulated unit and its link are made anew for each test.
class PosLogE2e : public ::testing::TestWithParam<int32_t> {
 protected:
  static void SetUpTestSuite() {
    folder = kn_test::MakeProgramFolder("konsol_poslog_e2e",
                                        {{L"qlp_protocol.dll", kn_test::StageFile("qlp_protocol.dll")}});
    ASSERT_FALSE(folder.empty());
    module = LoadProtocolLibrary(folder);
    ASSERT_NE(module, nullptr);
    // Kept aside so that SetUp can bind the same exports again before each test.
    exports = BoundExports();
    resources = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(resources, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"konsol_poslog_main";
    RegisterClassW(&wc);
    // A message-only window: it has a handle that can be posted to, but is not shown on the
    // desktop.
    main = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }
  static void TearDownTestSuite() {
    SetRoutingServices({});
    // The bound pointers lead into the library, so they are dropped before it is unloaded.
    SetBoundExports({});
    if (main) DestroyWindow(main);
    if (module) FreeLibrary(module);
  }
  void SetUp() override {
    // A failed assertion in SetUpTestSuite does not keep the tests from running, so the module is
    // checked again here.
    ASSERT_NE(module, nullptr);
    SetBoundExports(exports);
    InstallRoutingServices();
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(resources);
    SetSessionPaths(std::u16string(folder.begin(), folder.end()), "20261226_120000");
    PositionProcess() = {};
    {
      UnitStateGuard s;
      ResetUnitState(*s);
      ClearForMainWindow(*s);
      s->mainWindow = main;
      s->modelIndex = 5;
    }
    // Makes the library file incoming reports at the very path the viewer reads as the live log.
    // Without it the reports would be answered but no rows could appear.
    ASSERT_EQ(
        exports.posFileOperate(kn::POSOP_SET_RECORD_FILE, const_cast<char16_t*>(SessionLogPath().c_str()), nullptr), 0);
    if (GetParam() == kLinkUart) {
      const char* dir = std::getenv("KN_SERIAL_DIR");
      if (!dir) GTEST_SKIP() << "needs the serial harness (ctest runs it)";
      // The unit takes its end of the pair, "unit47" in the harness folder, before the library
      // opens COM port 47.
      link = kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit" + std::to_string(kComPort)));
      ASSERT_NE(link, nullptr);
      ASSERT_EQ(OpenServerLink(kLinkUart, kComPort, 115200), 0);
    } else {
      const int port = kn_test::FreeLoopbackPort();
      // The library is the server here, so it has to be listening before the simulated unit
      // connects.
      ASSERT_EQ(OpenServerLink(kLinkTcpServer, port, 0), 0);
      link = kn_sim::LegacyLink::TcpClient(&unit, port);
      ASSERT_NE(link, nullptr);
      // The connection is complete for the program once the peer's address has been copied into
      // the unit state; a report sent earlier could come too soon.
      ASSERT_TRUE(PumpUntil([&] {
        UnitStateGuard s;
        return s->linkPeerCopy.address[0] != 0;
      }));
    }
    opened = true;
  }
  void TearDown() override {
    // The library lets go of the link first, then the simulated unit's side is dropped.
    if (opened) exports.close();
    link.reset();
    AfxSetResourceHandle(old_);
  }

  static std::wstring folder;
  static HMODULE module, resources;
  static ProtocolExports exports;
  static HWND main;
  HINSTANCE old_ = nullptr;
  // Declared ahead of files and link, which both refer to it. Members are destroyed in reverse
  // order, so the unit outlives them.
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyFileUnit files{unit};
  std::unique_ptr<kn_sim::LegacyLink> link;
  // Set at the end of SetUp, so a test skipped for want of the serial harness does not close a
  // link that was never opened.
  bool opened = false;
};
std::wstring PosLogE2e::folder;
HMODULE PosLogE2e::module = nullptr;
HMODULE PosLogE2e::resources = nullptr;
ProtocolExports PosLogE2e::exports;
HWND PosLogE2e::main = nullptr;

TEST_P(PosLogE2e, LogPartsAreSavedToTheChosenFileAndOpened) {
  files.SetLogParts(kn_sim::LogParts({21, 22, 23, 24}));
  // Has no extension, so the download dialog adds ".log", and the viewer below opens that name.
  const std::wstring chosen = folder + L"unit log";
  DialogDriver driver;
  driver
      .Expect(IDD_LOAD_POS_LOG,
              [&](DialogProbe& d) {
                d.Click(IDC_LOAD_POS_LOG_BTN_SALVAR_LOG);
                d.Click(IDC_LOAD_POS_LOG_BTN_ABRIR);
                EXPECT_TRUE(PumpUntil([&] { return d.Text(IDC_LOAD_POS_LOG_EDIT2) == L"4/4"; }));
                // The button changes back when the download ends. Closing sooner could count as a
                // cancel.
                EXPECT_TRUE(PumpUntil([&] { return d.Text(IDC_LOAD_POS_LOG_BTN_ABRIR) == L"Carregar"; }));
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectFile(fw::FileKind::Save, chosen)
      .ExpectMessage(227);
  CLoadPosLog().DoModal();
  EXPECT_EQ(unit.Count('<'), 5u);  // the header, then one read per part

  DialogDriver viewer;
  viewer
      .Expect(IDD_POSITION_INFO,
              [&](DialogProbe& d) {
                d.Command(ID_POS_ABRIR);
                EXPECT_EQ(d.Title(), chosen + L".log");
                const auto items = d.Items(IDC_POSITION_INFO_LIST10);
                ASSERT_EQ(items.size(), 4u);
                // The parts arrived as 21 to 24 and the viewer lists the newest first.
                EXPECT_EQ(items[0].rfind(L"Posição 24 de ", 0), 0u);
                EXPECT_EQ(items[3].rfind(L"Posição 21 de ", 0), 0u);
                EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST2, 4, 1), L"-23.000024");
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectFile(fw::FileKind::Open, chosen + L".log");
  CPositionInfo().DoModal();
}

TEST_P(PosLogE2e, LiveReportsReloadTheViewerAndServerBusyRefusesThem) {
  DialogDriver driver;
  driver.Expect(IDD_POSITION_INFO, [&](DialogProbe& d) {
    auto items = [&] { return d.Items(IDC_POSITION_INFO_LIST10).size(); };
    EXPECT_EQ(items(), 0u);
    kn_sim::SendPositionReport(unit, 1);
    // Waiting for the row before the next report keeps the two reloads apart, so each is proved
    // separately.
    ASSERT_TRUE(PumpUntil([&] { return items() == 1; }));
    kn_sim::SendPositionReport(unit, 2);
    ASSERT_TRUE(PumpUntil([&] { return items() == 2; }));
    EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"1 / 2");  // 1193 on: the newest
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 2, 1), L"2");
    d.Click(IDC_POSITION_INFO_CHK_SEMPRE_FOCAR_NA);
    // The rows are 2 and 1, so index 1 is counter 1. The next report pushes it to the third row.
    d.Select(IDC_POSITION_INFO_LIST10, 1);
    kn_sim::SendPositionReport(unit, 3);
    ASSERT_TRUE(PumpUntil([&] { return items() == 3; }));
    EXPECT_EQ(d.Text(IDC_POSITION_INFO_TEXT1), L"3 / 3");  // off: the same record
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 2, 1), L"1");

    d.Key(IDC_POSITION_INFO_LIST10, VK_F5);
    EXPECT_TRUE(PumpUntil([&] { return unit.Count('1') == 1; }));

    d.Command(ID_POS_SERVIDOR_OCUPADO);
    // Marks the frames the unit has so far, so that answers to earlier reports are not taken for
    // the one to this report.
    size_t from = unit.Frames().size();
    kn_sim::SendPositionReport(unit, 4);
    ASSERT_TRUE(PumpUntil([&] { return !kn_sim::AnswersSince(unit, from).empty(); }));
    // 0x53 is the letter S.
    EXPECT_EQ(kn_sim::AnswersSince(unit, from), std::vector<uint8_t>{0x53});
    ASSERT_TRUE(PumpUntil([&] { return items() == 4; }));  // kept all the same
    d.Command(ID_POS_SERVIDOR_OCUPADO);
    from = unit.Frames().size();
    kn_sim::SendPositionReport(unit, 5);
    ASSERT_TRUE(PumpUntil([&] { return !kn_sim::AnswersSince(unit, from).empty(); }));
    // With busy switched off again the report gets the ordinary answer, 0.
    EXPECT_EQ(kn_sim::AnswersSince(unit, from), std::vector<uint8_t>{0});

    // The fifth row must be in before the clearing. If it came later it would count as new, and
    // the check for a single row would fail.
    ASSERT_TRUE(PumpUntil([&] { return items() == 5; }));
    d.Click(IDC_POSITION_INFO_BTN_LIMPAR_FORMULARIO);
    EXPECT_EQ(items(), 0u);
    kn_sim::SendPositionReport(unit, 6);
    ASSERT_TRUE(PumpUntil([&] { return items() == 1; }));  // only what came after
    EXPECT_EQ(d.Cell(IDC_POSITION_INFO_LIST1, 2, 1), L"6");
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  CPositionInfo().DoModal();
}

TEST_P(PosLogE2e, AReportDuringTheKmlExportReloadsAfterIt) {
  HWND viewer = nullptr;
  // Reads the viewer through its handle, because it is also called from the KML dialog's handler.
  auto items = [&] { return SendMessageW(GetDlgItem(viewer, IDC_POSITION_INFO_LIST10), LB_GETCOUNT, 0, 0); };
  const std::wstring kml = folder + L"during.kml";
  DialogDriver driver;
  driver.Expect(IDD_POSITION_INFO, [&](DialogProbe& d) {
    viewer = d.Hwnd();
    for (uint16_t c : {1, 2}) kn_sim::SendPositionReport(unit, c);
    ASSERT_TRUE(PumpUntil([&] { return items() == 2; }));
    d.Command(ID_POS_EXPORTAR_KML);
    // The reload was held back during the export, so it is waited for here rather than expected at
    // once.
    EXPECT_TRUE(PumpUntil([&] { return items() == 3; }));
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  driver.ExpectFile(fw::FileKind::Save, kml).ExpectColour(RGB(200, 0, 0));
  driver.Expect(IDD_KML_PARAM, [&](DialogProbe& d) {
    const size_t before = unit.Frames().size();
    kn_sim::SendPositionReport(unit, 3);
    // The library has filed it once it answered; the viewer's rows stay as they are.
    EXPECT_TRUE(PumpUntil([&] { return !kn_sim::AnswersSince(unit, before).empty(); }));
    // The condition can never hold, so this simply pumps for 200 ms. It gives a wrong reload time
    // to happen, which the next check would then catch.
    PumpUntil([] { return false; }, 200);  // its notice has come by now
    EXPECT_EQ(items(), 2);
    d.Click(IDOK);
  });
  driver.ExpectMessage(599);
  CPositionInfo().DoModal();
  // Opening the file for reading succeeds only if the export really wrote it.
  std::FILE* f = _wfopen(kml.c_str(), L"rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// The names end the test names, so a failure shows which link it happened on.
INSTANTIATE_TEST_SUITE_P(Links, PosLogE2e, ::testing::Values(kLinkTcpServer, kLinkUart),
                         [](const auto& info) { return info.param == kLinkUart ? "Uart" : "Tcp"; });

}  // namespace
}  // namespace konsol
