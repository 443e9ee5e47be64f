// The main window under Wine, from the English language library, on the recording protocol
// plug-in and a fake transport; units link as the transports report them and the window's
// notifications are posted as the sessions post them.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commdlg.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/lang/ids_main.h"
#include "console/lang/ids_ops.h"
#include "console/lang/ids_start.h"
#include "console/main/feature_runners.h"
#include "console/main/main_rules.h"
#include "console/main/win/main_dlg.h"
#include "console/start/win/link_dialogs.h"
#include "console_ops/portable/ops_fixture.h"
#include "framework/app.h"
#include "framework/strings.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "plugins/protocol/commands.h"
#include "plugins/protocol/protocol.h"
#include "support/dialog_test.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;

// Written by the fakes and read by the tests. They outlive a single test, so SetUp zeroes the
// start and stop counts, the closed links and the key before the window opens.
int g_netStarts = 0, g_netStops = 0;
std::vector<int> g_closed;
// The comma operator counts the call and still yields 0 as the result.
int KN_CDECL FakeNetStart(TransportEventCallback, int, int) { return ++g_netStarts, 0; }
void KN_CDECL FakeNetStop() { ++g_netStops; }
int KN_CDECL FakeSend(int, const uint8_t*, int n) { return n; }
int KN_CDECL FakeClose(int client) { return g_closed.push_back(client), 0; }
int KN_CDECL FakeUartStart(int, int, TransportEventCallback) { return 0; }
void KN_CDECL FakeUartStop() {}
int g_watches = 0, g_watchBusy = 0;
// With g_watchBusy at 2 the first two calls answer kBluetoothBusy and the third answers 0. The
// count goes on falling below zero, which still means not busy.
int KN_CDECL FakeWatch(TransportEventCallback) { return ++g_watches, g_watchBusy-- > 0 ? kn::kBluetoothBusy : 0; }
void KN_CDECL FakeBlStop() {}
uint8_t g_key[16];
void KN_CDECL FakeSetKey(ProtocolContext*, const uint8_t* key) { std::memcpy(g_key, key, 16); }

// DoModal does not return until the window closes, so a test registers its script with the driver
// first and makes its checks inside the scripted callbacks while the dialog is running. Dialogs,
// file choices and messages that the window brings up on the way are scripted in the same manner
// before DoModal.
class MainWindow : public kn_ops_test::OpsTest {
 protected:
  // The row counts below rely on the tests making their own sessions, by CreateSession or by the
  // offline link.
  MainWindow() { makeSession = false; }
  void SetUp() override {
    kn::InstallWindowNotifications();
    folder = kn_test::FreshFolder("console_main/window");
    ASSERT_TRUE(CopyFileW(kn_test::StageFile("LangEng.dll").c_str(), (folder + L"LangEng.dll").c_str(), FALSE));
    // The English library under the Portuguese name gives a switch to language 1 a file to load;
    // the texts themselves stay English.
    ASSERT_TRUE(CopyFileW(kn_test::StageFile("LangEng.dll").c_str(), (folder + L"LangPor.dll").c_str(), FALSE));
    // Clearing has to come before the assignments below, which it would otherwise wipe out.
    kn::ClearConsoleState(g_console);
    g_console.WindowRegistry.elementSize = int32_t(sizeof(kn::WindowEntry));
    lstrcpynW(g_console.ProgramFolder, folder.c_str(), 260);
    lstrcpynW(g_console.WindowTitle, L"VEK Konsol  - V4.20", 80);
    for (int i = 0; i < kn::kFunctionCount; ++i) g_console.FunctionFlags[i] = 1;
    g_console.LanguagePresent[0] = g_console.LanguagePresent[1] = 1;
    g_console.Group = 1;
    // Read before the language library is loaded, so that TearDown restores the handle from
    // outside the test.
    before = AfxGetResourceHandle();
    ASSERT_EQ(kn::LoadLanguageLibrary(), 0);
    OpsTest::SetUp();
    services.transport.netStart = FakeNetStart;
    services.transport.netStop = FakeNetStop;
    services.transport.netSend = FakeSend;
    services.transport.netCloseClient = FakeClose;
    services.transport.uartStart = FakeUartStart;
    services.transport.uartStop = FakeUartStop;
    services.transport.uartSend = FakeSend;
    services.protocol.setKey = FakeSetKey;
    // Session notifications take the real way into the window, so the tests see the same handling
    // as a running console.
    services.notify = [](int32_t dialog, int32_t code, const void* data, int32_t n) {
      kn::NotifyWindow(dialog, code, data, n);
    };
    services.broadcast = [] { kn::BroadcastNotify(); };
    services.deviceTimeNow = [] { return uint32_t(0x11223344); };
    // Installed once the fakes are in place. A test that changes services afterwards has to
    // install them again, as the Bluetooth test does.
    kn::InstallSessionServices(services);
    g_netStarts = g_netStops = 0;
    g_closed.clear();
    std::memset(g_key, 0, 16);
    // An empty set means that no feature has a runner, and the window greys menu items for that
    // reason. A test registers just the runners it needs.
    kn::Features() = kn::FeatureRunners();
  }
  void TearDown() override {
    kn::Features() = kn::FeatureRunners();
    // The global pointer is dropped before the base fixture goes, so it cannot outlast the session
    // it named.
    g_console.CurrentSession = nullptr;
    OpsTest::TearDown();
    kn::FreePlugins();
    AfxSetResourceHandle(before);
  }

  // A unit's identity arriving for a link.
  static void Identity(int32_t link, uint32_t deviceId, uint8_t passwordFlag = 0) {
    // Plays a unit's answer: the identity is written into the session first and the window is told
    // afterwards, because the notification carries nothing but the link id and the window reads
    // the rest from the session. The caller has to pump before the effect shows.
    kn::SessionRef s = kn::AcquireSession(link);
    // A failed assertion leaves this helper alone; the calling test runs on.
    ASSERT_TRUE(s);
    uint8_t* d = s->deviceInfo;
    std::memset(d, 0, 276);
    kn::Put32(d, 1);
    kn::Put32(d + 4, deviceId);
    // Seven bytes, so that the terminating zero goes along with the six characters.
    std::memcpy(d + 8, "VEK542", 7);
    d[216] = 42;
    d[217] = 1;
    d[219] = passwordFlag;
    // Bytes 220 to 235 become 0x40 to 0x4F, the key the network test finds again in g_key.
    for (int i = 0; i < 16; ++i) d[220 + i] = uint8_t(0x40 + i);
    kn::Put32(d + 248, 2);  // two outputs
    d[248 + 4] = 1;         // panic
    d[248 + 6] = 1;         // hour meter
    uint8_t data[4];
    kn::Put32(data, uint32_t(link));
    kn::NotifyWindow(IDD_MAIN, kn::NotifyDeviceInfo, data, 4);
  }
  // The notification is posted, so nothing changes in the window until the test pumps.
  static void Post(int code, int32_t link) {
    uint8_t data[4];
    kn::Put32(data, uint32_t(link));
    kn::NotifyWindow(IDD_MAIN, code, data, 4);
  }
  // Windows answers -1 for an id that is not in the menu, which is how the tests tell a removed
  // item from a greyed one.
  static UINT MenuState(DialogProbe& d, UINT id) { return GetMenuState(GetMenu(d.Hwnd()), id, MF_BYCOMMAND); }
  // The bits of -1 are all set, so a removed item counts as grey here too.
  static bool Grey(DialogProbe& d, UINT id) { return (MenuState(d, id) & MF_GRAYED) != 0; }
  // Take empties the recording, so a call returns just the commands built since the last one.
  std::vector<int> Commands() {
    std::vector<int> out;
    for (const kn_ops_test::Built& b : Take()) out.push_back(b.command);
    return out;
  }

  std::wstring folder;
  HINSTANCE before = nullptr;
};

TEST_F(MainWindow, TemplateAndMenuHoldEverythingTheWindowUses) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(AfxGetResourceHandle(), IDD_MAIN,
                                               {IDC_DEVICE_LIST, IDC_INFO_LIST, IDC_SAVE_INFO}));
  HMENU menu = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAIN_MENU));
  ASSERT_NE(menu, nullptr);
  // Six in the resource; the window takes one away when it opens, as the next test shows.
  EXPECT_EQ(GetMenuItemCount(menu), 6);
  std::vector<UINT> ids;
  // Walks the ids as one unbroken range, so a new id between the two ends needs a menu item as
  // well.
  for (UINT id = IDM_LINK_FIRST; id <= IDM_ABOUT; ++id) ids.push_back(id);
  // Zero entries in the table stand for no command and are left out.
  for (uint32_t id : kn::kDeviceMenuCommands)
    if (id) ids.push_back(id);
  for (UINT id : ids) {
    if (id == 32779) continue;  // no command of that number
    EXPECT_NE(GetMenuState(menu, id, MF_BYCOMMAND), UINT(-1)) << id;
  }
  // The link menu comes first.
  EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 0), 0), UINT(IDM_LINK_OFFLINE));
  // This menu belongs to no window, so Windows will not free it by itself.
  DestroyMenu(menu);
}

TEST_F(MainWindow, OfflineInitAndMenus) {
  g_console.CurFunc = kn::LinkOffline;
  // The same flag works in two ways: without it the USB bench link and the help item leave the
  // menu, while the UDP link stays and is greyed.
  g_console.FunctionFlags[kn::LinkUsbBench] = 0;
  g_console.FunctionFlags[kn::LinkUdpServer] = 0;
  g_console.FunctionFlags[kn::FuncHelp] = 0;
  g_console.LanguagePresent[1] = 0;  // LangPor is there but was not at start-up: stays grey
  // With this runner registered the basic configuration is open even offline; the position list
  // and the waypoints have none and stay grey.
  kn::Features().configEditor = [](int) { return true; };
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    EXPECT_EQ(d.Title(), L"VEK Konsol  - V4.20");
    HMENU menu = GetMenu(d.Hwnd());
    EXPECT_EQ(GetMenuItemCount(menu), 5) << "the fifth menu is removed";
    EXPECT_EQ(MenuState(d, IDM_LINK_USB_BENCH), UINT(-1));
    EXPECT_NE(MenuState(d, IDM_LINK_UART_BENCH), UINT(-1));
    EXPECT_EQ(MenuState(d, IDM_HELP), UINT(-1));
    EXPECT_TRUE(Grey(d, IDM_LINK_UDP));
    EXPECT_FALSE(Grey(d, IDM_LINK_TCP));
    EXPECT_TRUE(MenuState(d, IDM_LINK_OFFLINE) & MF_CHECKED);
    EXPECT_TRUE(Grey(d, IDM_LANGUAGE_FIRST + 1));
    // SetUp marks languages 0 and 1 as present, so the third is grey from the start.
    EXPECT_TRUE(Grey(d, IDM_LANGUAGE_FIRST + 2));
    HMENU sys = GetSystemMenu(d.Hwnd(), FALSE);
    EXPECT_NE(GetMenuState(sys, IDM_ABOUT_SYS, MF_BYCOMMAND), UINT(-1));
    EXPECT_EQ(d.ColumnTitle(IDC_DEVICE_LIST, 0), L"Device id");
    ASSERT_EQ(d.Rows(IDC_INFO_LIST), 11);
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 0, 0), L"Model");
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 10, 0), L"Link");
    // The offline session is listed and selected.
    ASSERT_EQ(d.Rows(IDC_DEVICE_LIST), 1);
    EXPECT_EQ(d.Cell(IDC_DEVICE_LIST, 0, 0), L"---");
    EXPECT_EQ(d.Selected(IDC_DEVICE_LIST), 0);
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 0, 1), L"---");
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 10, 1), L"Offline");
    EXPECT_FALSE(d.Enabled(IDC_SAVE_INFO));
    EXPECT_FALSE(Grey(d, IDM_CONFIG_BASIC));
    EXPECT_TRUE(Grey(d, IDM_POSITION_LIST)) << "no runner registered";
    EXPECT_TRUE(Grey(d, IDM_WAYPOINTS)) << "no runner registered";
    EXPECT_TRUE(Grey(d, IDM_STORED_POSITIONS));
    EXPECT_TRUE(Grey(d, IDM_DISCONNECT));
    EXPECT_TRUE(Commands().empty()) << "nothing is asked of an offline session";
    d.Command(IDCANCEL);
  });
  CVekKonsolDlg dlg;
  // The result is the id of the command that closed the window.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(MainWindow, NetworkUnitLinksIsReadyAndIsDisconnected) {
  g_console.CurFunc = kn::LinkTcpServer;
  // Asks for the unit's clock to be set, which the test later sees as one CmdSetDeviceTime.
  g_console.SyncDateTime = 1;
  std::wstring saved = folder + L"info.txt";
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    EXPECT_EQ(g_netStarts, 1);
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 10, 1), L"TCP");
    // The link ids 3 and 4 become the item data of the rows, and that is how a notification finds
    // its row.
    kn::CreateSession(u"127.0.0.1", 3, 0);  // the first client
    kn::CreateSession(u"127.0.0.2", 4, 0);  // and a second
    d.Pump();
    ASSERT_EQ(d.Rows(IDC_DEVICE_LIST), 2);
    EXPECT_EQ(d.ItemData(IDC_DEVICE_LIST), (std::vector<DWORD_PTR>{3, 4}));
    EXPECT_EQ(d.Selected(IDC_DEVICE_LIST), 0) << "only the first unit is selected";
    // One identity request for each new link, built without the user doing anything.
    EXPECT_EQ(Commands(), (std::vector<int>{CmdReadDeviceInfo, CmdReadDeviceInfo}));
    // On a serial link the same notification drops the unit instead; see NotificationsByLinkType.
    Post(kn::NotifyDeviceInfoTimedOut, 4);  // asked again on a network link
    d.Pump();
    EXPECT_EQ(Commands(), (std::vector<int>{CmdReadDeviceInfo}));
    // The id lies above 2147483647, so a signed conversion would show it as a negative number.
    Identity(3, 4000000001u);
    d.Pump();
    EXPECT_EQ(d.Cell(IDC_DEVICE_LIST, 0, 0), L"4000000001");
    EXPECT_EQ(g_key[0], 0x40);
    EXPECT_EQ(g_key[15], 0x4F);
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 1, 1), L"4000000001");
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 2, 1), L"P4.2");
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 3, 1), L"VEK542");
    EXPECT_TRUE(d.Enabled(IDC_SAVE_INFO));
    {
      kn::SessionRef s = kn::AcquireSession(3);
      ASSERT_TRUE(s);
      EXPECT_EQ(s->verified, 1);
    }
    std::vector<kn_ops_test::Built> b = Take();
    ASSERT_EQ(b.size(), 1u) << "the clock is set when the unit is ready";
    EXPECT_EQ(b[0].command, CmdSetDeviceTime);
    EXPECT_FALSE(Grey(d, IDM_DISCONNECT));
    // Identity reports a panic output but no parking, and the menu follows what the unit reports.
    EXPECT_FALSE(Grey(d, IDM_PANIC_ON));
    EXPECT_TRUE(Grey(d, IDM_PARKING_ON));
    EXPECT_TRUE(Grey(d, IDM_FIRMWARE));
    // The same identity again (asked again by a feature) sets the clock no second time.
    Identity(3, 4000000001u);
    d.Pump();
    EXPECT_TRUE(Commands().empty());

    // The two clicks use up the two scripted file names in order: the first save works, the second
    // ends in the failure message.
    d.Click(IDC_SAVE_INFO);
    d.Click(IDC_SAVE_INFO);  // into a folder that is not there
    // A lost network link keeps its row, now marked Offline, until the user disconnects it.
    Post(kn::NotifyNetLinkLost, 3);
    d.Pump();
    EXPECT_EQ(d.Cell(IDC_DEVICE_LIST, 0, 0), L"Offline");
    d.Command(IDM_DISCONNECT);
    EXPECT_EQ(d.Rows(IDC_DEVICE_LIST), 1);
    // Disconnecting closes the client by its link id and releases the session; the row of unit 4
    // stays.
    EXPECT_EQ(g_closed, std::vector<int>{3});
    EXPECT_FALSE(kn::AcquireSession(3));
    EXPECT_EQ(g_console.CurrentSession, nullptr);
    d.Command(IDCANCEL);
  });
  driver.ExpectFile(fw::FileKind::Save, saved);
  const std::wstring nowhere = folder + L"no such folder\\info.txt";
  driver.ExpectFile(fw::FileKind::Save, nowhere).ExpectMessage(IDS_SAVE_INFO_FAILED);
  CVekKonsolDlg dlg;
  dlg.DoModal();
  // The failed save leaves no file behind.
  EXPECT_EQ(GetFileAttributesW(nowhere.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(driver.Files().size(), 2u);
  EXPECT_EQ(driver.Files()[0].filter, L"TXT FILES (*.txt)|*.txt||");
  // Ten digits of the device id and the underscore make 11 characters; the rest of the name is not
  // compared.
  EXPECT_EQ(driver.Files()[0].initialName.substr(0, 11), L"4000000001_");
  EXPECT_TRUE(driver.Files()[0].flags & OFN_OVERWRITEPROMPT);
  // The path is narrowed character by character, which holds as long as it is plain ASCII.
  std::ifstream f(std::string(saved.begin(), saved.end()), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16.
  EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
  EXPECT_EQ(uint8_t(bytes[1]), 0xFE);
  // Skips the two bytes of the mark and halves the remaining count, since wchar_t has two bytes on
  // Windows.
  std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
  // 6 characters of label, 4 tabs, 13 of text and the line end make 25.
  EXPECT_EQ(text.substr(0, 25), L"Model:\t\t\t\tVEK542 Model1\r\n");
  EXPECT_NE(text.find(L"Link:\t\t\t\tTCP\r\n"), std::wstring::npos);
}

TEST_F(MainWindow, PasswordStepOneAtATime) {
  g_console.CurFunc = kn::LinkUart;
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    kn::CreateSession(nullptr, 5, 5);
    kn::CreateSession(nullptr, 6, 6);
    d.Pump();
    // Throws away the identity requests of the two new links.
    Take();
    Identity(5, 100, 1);
    d.Pump();  // the password dialog of unit 5 ran (scripted below)
    // Both are verified although just unit 5 was announced here: the script of its password dialog
    // announces unit 6, whose own dialog follows once the first has closed.
    kn::SessionRef s5 = kn::AcquireSession(5), s6 = kn::AcquireSession(6);
    EXPECT_EQ(s5->verified, 1);
    EXPECT_EQ(s6->verified, 1);
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 10, 1), L"UART COM5");
    d.Command(IDCANCEL);
  });
  // The scripts are used in the order they are registered, so this one serves unit 5 and the next
  // one unit 6.
  driver.Expect(IDD_PWD_VERIFY, [&](DialogProbe& p) {
    // The second unit's identity meanwhile: no second password dialog inside this one.
    Identity(6, 200, 1);
    // Lets the main window receive the identity of unit 6 while this dialog is still open. Opening
    // a second dialog at this point would run the next script inside this one.
    p.Pump();
    p.Type(IDC_VALUE, L"1234");
    p.Click(IDOK);
    uint8_t data[4];
    kn::Put32(data, 5);
    // The acceptance names link 5, the unit this dialog is asking about.
    p.Notify(kn::NotifyAccepted, data, 4);
  });
  driver.Expect(IDD_PWD_VERIFY, [&](DialogProbe& p) {
    p.Type(IDC_VALUE, L"9999");
    p.Click(IDOK);
    uint8_t data[4];
    kn::Put32(data, 6);
    p.Notify(kn::NotifyAccepted, data, 4);
  });
  CVekKonsolDlg dlg;
  dlg.DoModal();
}

TEST_F(MainWindow, FeatureCommandsAndLinkLoss) {
  g_console.CurFunc = kn::LinkTcpServer;
  // Static, so that the runner can reach them without a capture.
  static kn::DeviceSession* seen = nullptr;
  static int configMode = -1;
  kn::Features().configEditor = [](int mode) {
    seen = g_console.CurrentSession;
    configMode = mode;
    return true;
  };
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    // Link id 0 is an ordinary id and must not be taken for "no link".
    kn::CreateSession(u"10.0.0.1", 0, 0);
    d.Pump();
    Identity(0, 77);
    d.Pump();
    Take();
    d.Command(IDM_CONFIG_ALL);
    EXPECT_EQ(configMode, 1);
    // The window sets CurrentSession for the time the runner works and clears it on return, so a
    // runner must not count on it later.
    EXPECT_EQ(seen, kn::AcquireSession(0).get());
    EXPECT_EQ(g_console.CurrentSession, nullptr);
    d.Command(IDM_PANIC_ON);  // progress dialog scripted below
    // No loss is posted here: the accepted reset alone marks the row Offline, and the session
    // stays usable for the next command.
    d.Command(IDM_RESET);     // ends with the link marked lost
    d.Pump();
    EXPECT_EQ(d.Cell(IDC_DEVICE_LIST, 0, 0), L"Offline");
    d.Command(IDM_HOURMETER);  // value, then op 9
    // The typed value passes through the session, from which the operation then builds its
    // argument.
    EXPECT_EQ(kn::AcquireSession(0)->hourMeterValue, 42u);
    // Unlike NotifyNetLinkLost in the network test, this removes the row and the session.
    Post(kn::NotifyLinkLost, 0);
    d.Pump();
    EXPECT_EQ(d.Rows(IDC_DEVICE_LIST), 0);
    EXPECT_FALSE(kn::AcquireSession(0));
    EXPECT_EQ(d.Cell(IDC_INFO_LIST, 0, 1), L"");
    d.Command(IDCANCEL);
  });
  // Four zero bytes are link id 0, the unit of this test.
  auto accept = [](DialogProbe& p) {
    uint8_t data[4] = {0, 0, 0, 0};
    p.Notify(kn::NotifyAccepted, data, 4);
  };
  // The three progress dialogs come in the order of the commands above: panic on, reset, hour
  // meter. An accepted operation closes its dialog and then shows the done message.
  driver.Expect(IDD_PROCESSING, accept).ExpectMessage(IDS_DONE);
  driver.Expect(IDD_PROCESSING, accept).ExpectMessage(IDS_DONE);
  driver.Expect(IDD_HOURMETER, [](DialogProbe& p) {
    p.Type(IDC_VALUE, L"42");
    p.Click(IDOK);
  });
  driver.Expect(IDD_PROCESSING, accept).ExpectMessage(IDS_DONE);
  CVekKonsolDlg dlg;
  dlg.DoModal();
  std::vector<kn_ops_test::Built> b = Take();
  // The identity request was taken inside the script, so the three operations are what is left.
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].command, CmdPanicOn);
  EXPECT_EQ(b[1].command, CmdResetUnit);
  EXPECT_EQ(b[2].command, CmdSetHourMeter);
  // 42 as four bytes, lowest first.
  EXPECT_EQ(b[2].arg, (std::vector<uint8_t>{42, 0, 0, 0}));
}

// The unit goes while its progress dialog is open: the dialog ends, the window drops the
// row, and the link id kept from before the dialog is what the window names afterwards.
TEST_F(MainWindow, UnitLostDuringAnOperation) {
  g_console.CurFunc = kn::LinkTcpServer;
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    kn::CreateSession(u"10.0.0.1", 2, 0);
    d.Pump();
    Identity(2, 78);
    d.Pump();
    d.Command(IDM_POWER_OFF);
    EXPECT_EQ(d.Rows(IDC_DEVICE_LIST), 0);
    d.Command(IDCANCEL);
  });
  // No answer is given to the dialog itself. Pumping inside it delivers the loss to the main
  // window, and that must be enough to end it.
  driver.Expect(IDD_PROCESSING, [&](DialogProbe& p) {
    Post(kn::NotifyLinkLost, 2);
    p.Pump();
  });
  CVekKonsolDlg dlg;
  dlg.DoModal();
  // An operation cut short by the loss shows neither a success nor a failure text.
  EXPECT_TRUE(driver.Messages().empty());
}

TEST_F(MainWindow, LinkAndLanguageSwitches) {
  g_console.CurFunc = kn::LinkOffline;
  g_console.CurLanguage = 0;
  g_console.SvrPort = 5000;
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    ASSERT_EQ(d.Rows(IDC_DEVICE_LIST), 1);
    d.Command(IDM_LINK_TCP);  // server port dialog below
    EXPECT_EQ(g_console.CurFunc, kn::LinkTcpServer);
    EXPECT_EQ(g_console.SvrPort, 6000);
    EXPECT_EQ(g_netStarts, 1);
    EXPECT_EQ(d.Rows(IDC_DEVICE_LIST), 0);
    EXPECT_TRUE(MenuState(d, IDM_LINK_TCP) & MF_CHECKED);
    EXPECT_FALSE(MenuState(d, IDM_LINK_OFFLINE) & MF_CHECKED);
    // The first switch came from Offline and had no server to stop; this one stops the running
    // server and starts it again, which gives one stop and two starts.
    d.Command(IDM_LINK_TCP);  // the same type again reopens with the new port
    EXPECT_EQ(g_netStops, 1);
    EXPECT_EQ(g_netStarts, 2);
    kn::CreateSession(u"10.0.0.9", 1, 0);
    d.Pump();
    // Ends the window without closing the link, so the session of client 1 is still there for the
    // next window.
    d.Command(IDM_LANGUAGE_FIRST + 1);  // rebuilt in Portuguese
  });
  driver.Expect(IDD_SERVER_PORT, [](DialogProbe& p) {
    p.Type(1004, L"6000");
    p.Click(IDOK);
  });
  // Nothing is typed, so the port offered by the dialog is accepted as it stands.
  driver.Expect(IDD_SERVER_PORT, [](DialogProbe& p) { p.Click(IDOK); });
  {
    // The scope destroys the first window object before the second one is made.
    CVekKonsolDlg dlg;
    // IDOK, together with ShowStartAgain, tells a language change from a real exit, which returns
    // IDCANCEL.
    EXPECT_EQ(dlg.DoModal(), IDOK);
  }
  EXPECT_EQ(g_console.CurLanguage, 1);
  EXPECT_EQ(g_console.ShowStartAgain, 1);
  // The rebuilt window lists the session that stayed open.
  DialogDriver again;
  again.Expect(IDD_MAIN, [&](DialogProbe& d) {
    EXPECT_EQ(d.ItemData(IDC_DEVICE_LIST), std::vector<DWORD_PTR>{1});
    // Leaving TCP drops its client; the one row left is the offline session with link id 0.
    d.Command(IDM_LINK_OFFLINE);
    EXPECT_EQ(g_console.CurFunc, kn::LinkOffline);
    EXPECT_EQ(d.Rows(IDC_DEVICE_LIST), 1);
    EXPECT_EQ(d.ItemData(IDC_DEVICE_LIST), std::vector<DWORD_PTR>{0});
    d.Command(IDCANCEL);
  });
  CVekKonsolDlg dlg;
  dlg.DoModal();
}

TEST_F(MainWindow, NotificationsByLinkType) {
  // The identity request timing out drops a serial unit; the end of an upload drops any unit;
  // a password reset is told.
  g_console.CurFunc = kn::LinkUsb;
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    kn::CreateSession(nullptr, 8, 8);
    kn::CreateSession(nullptr, 9, 9);
    d.Pump();
    ASSERT_EQ(d.Rows(IDC_DEVICE_LIST), 2);
    // USB counts as a serial link here, so the unit is dropped at once where a network unit would
    // be asked again.
    Post(kn::NotifyDeviceInfoTimedOut, 8);
    d.Pump();
    EXPECT_EQ(d.ItemData(IDC_DEVICE_LIST), std::vector<DWORD_PTR>{9});
    EXPECT_FALSE(kn::AcquireSession(8));
    Post(kn::NotifyNetLinkLost, 9);  // not a network link: nothing
    d.Pump();
    // No identity has arrived for unit 9, hence the dashes; a handled loss would show Offline.
    EXPECT_EQ(d.Cell(IDC_DEVICE_LIST, 0, 0), L"---");
    Post(kn::NotifyPasswordReset, 9);
    d.Pump();
    Post(kn::NotifyUploadDone, 9);
    d.Pump();
    EXPECT_EQ(d.Rows(IDC_DEVICE_LIST), 0);
    EXPECT_FALSE(kn::AcquireSession(9));
    // This notification concerns the link type and not a unit, so it comes without a link id.
    kn::NotifyWindow(IDD_MAIN, kn::NotifyBluetoothLost, nullptr, 0);  // not on Bluetooth: nothing
    d.Pump();
    EXPECT_EQ(g_console.CurFunc, kn::LinkUsb);
    d.Command(IDCANCEL);
  });
  driver.ExpectMessage(IDS_PASSWORD_RESET);
  CVekKonsolDlg dlg;
  dlg.DoModal();
}

TEST_F(MainWindow, SelfTestUnitOfTheProjectsModel) {
  g_console.CurFunc = kn::LinkUartBench;
  // The test relies on the identity that the helper fills in counting as this model and type.
  g_console.BenchModelCode = 1;
  g_console.BenchDeviceType = 1;
  static int runs = 0;
  // The initializer of a static runs once per process, so a repeated run of the test needs this
  // reset.
  runs = 0;
  kn::Features().benchSettings = [] { return true; };
  kn::Features().benchRunner = [] { ++runs; };
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    kn::CreateSession(nullptr, 3, 3);
    kn::CreateSession(nullptr, 4, 4);
    d.Pump();
    Identity(3, 500);  // the first session: the project's model
    d.Pump();
    EXPECT_EQ(d.Cell(IDC_DEVICE_LIST, 0, 0), L"Testing");
    EXPECT_EQ(g_console.BenchUnitRow, 0);
    EXPECT_TRUE(Grey(d, IDM_CONFIG_BASIC)) << "no device menus on a self-test link";
    // Fires the timer by hand, so the test does not depend on waiting.
    d.Timer(5);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(g_console.CurrentSession, nullptr);
    Post(kn::NotifyLinkLost, 3);  // the row stays, its link id is forgotten
    d.Pump();
    // The row is kept with -1 as its link id, so the row numbers, BenchUnitRow among them, do not
    // shift while unit 4 stays linked.
    EXPECT_EQ(d.ItemData(IDC_DEVICE_LIST), (std::vector<DWORD_PTR>{DWORD_PTR(-1), 4}));
    d.Command(IDCANCEL);
  });
  CVekKonsolDlg dlg;
  dlg.DoModal();
}

TEST_F(MainWindow, LanguageLibraryGoneSinceStartUp) {
  g_console.CurFunc = kn::LinkOffline;
  g_console.LanguagePresent[2] = 1;  // LangChn was seen at start-up but is gone now
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    // SetUp copies no library for language 2, so loading it fails and the window has to go back to
    // the one it had.
    d.Command(IDM_LANGUAGE_FIRST + 2);
    EXPECT_FALSE(d.Closed()) << "the window stays, in the language that works";
    EXPECT_EQ(g_console.CurLanguage, 0);
    EXPECT_TRUE(Grey(d, IDM_LANGUAGE_FIRST + 2));
    // A text that still loads shows that the resources in use were not lost in the failed switch.
    EXPECT_EQ(fw::LoadResString(IDS_INFO_MODEL), L"Model");
    d.Command(IDCANCEL);
  });
  CVekKonsolDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(MainWindow, StartUpScanWithoutRunnerCountsAsCancelled) {
  g_console.CurFunc = kn::LinkBluetooth;
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    // No bluetoothScan runner is registered, so the window falls back to Offline by itself.
    EXPECT_EQ(g_console.CurFunc, kn::LinkOffline);
    d.Command(IDCANCEL);
  });
  CVekKonsolDlg dlg;
  dlg.DoModal();
  // Without Offline the window closes at once.
  g_console.CurFunc = kn::LinkUartBench;
  // With the fallback switched off there is no link type left to go to.
  g_console.FunctionFlags[kn::LinkOffline] = 0;
  // Has no script, since the window closes before there is anything to drive.
  DialogDriver none;
  CVekKonsolDlg closing;
  EXPECT_EQ(closing.DoModal(), IDCANCEL);
}

TEST_F(MainWindow, BusyBluetoothWatcherIsAskedAgainBoundedly) {
  // Just after a pairing the plug-in still counts as busy and refuses to watch.
  g_console.CurFunc = kn::LinkBluetooth;
  kn::Features().bluetoothScan = [] { return true; };
  services.transport.bluelinkWatch = FakeWatch;
  services.transport.bluelinkStop = FakeBlStop;
  kn::InstallSessionServices(services);
  g_watches = 0;
  // The call made on opening and the first retry find it busy, and the second retry succeeds,
  // three calls in all.
  g_watchBusy = 2;
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    EXPECT_EQ(g_watches, 1);
    d.Timer(6);
    d.Timer(6);
    EXPECT_EQ(g_watches, 3) << "started on the second retry";
    d.Timer(6);
    EXPECT_EQ(g_watches, 3) << "nothing more once watching";
    // Busy for good: after the bound the user chooses again, as for a lost link.
    g_watchBusy = 1000;
    // Choosing the same link type again starts a fresh watch, the fourth call, and a fresh row of
    // retries.
    d.Command(IDM_LINK_BLUETOOTH);
    EXPECT_EQ(g_watches, 4);
    // One call per timer tick. The last refusal brings up the message and the port choice scripted
    // below.
    for (int i = 0; i < kn::kBluetoothRetries; ++i) d.Timer(6);
    EXPECT_EQ(g_watches, 4 + kn::kBluetoothRetries);
    EXPECT_EQ(g_console.CurFunc, kn::LinkOffline) << "the port choice was cancelled";
    // A late tick after giving up must not start the watcher again.
    d.Timer(6);
    EXPECT_EQ(g_watches, 4 + kn::kBluetoothRetries);
    d.Command(IDCANCEL);
  });
  driver.ExpectMessage(IDS_BLUETOOTH_LOST);
  driver.Expect(IDD_PORT_SELECT, [](DialogProbe& d) { d.Click(IDCANCEL); });
  CVekKonsolDlg dlg;
  dlg.DoModal();
}

}  // namespace
