// The connect dialog on its real template: the saved link opened on its own (attempts, the
// identity wait, statuses against other notices), the link list's OK path, and the password
// prompt of the connect flow.
#include "legacy/console/connect/win/sel_connect_mode_dlg.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/win/serial_comm_win.h"
#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// The default comparison lets whole lists of opens be checked at once.
struct Opened {
  int32_t kind, port, baud;
  bool operator==(const Opened&) const = default;
};
std::vector<Opened> g_opens;
std::vector<int32_t> g_openResults;  // taken in order; past the end: success
std::vector<int32_t> g_sent;
std::vector<WPARAM> g_mainNotices;

// Notes the open first, then uses its position to pick the answer. With results {-1, -1} the third
// call has index 2, past the end, and succeeds.
int32_t QLP_STDCALL FakeOpen(const qlp::LinkOpenRecord* r) {
  g_opens.push_back({r->kind, r->port, r->baud});
  const size_t i = g_opens.size() - 1;
  return i < g_openResults.size() ? g_openResults[i] : 0;
}
int32_t QLP_STDCALL FakeSend(int32_t command, void*) {
  g_sent.push_back(command);
  return 0;
}
LRESULT CALLBACK MainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 100) g_mainNotices.push_back(wp);
  return DefWindowProcW(h, msg, wp, lp);
}

// Pumps after posting, so the dialog has dealt with the notice by the time the next check runs.
void Post(DialogProbe& d, WPARAM code) {
  PostMessageW(d.Hwnd(), WM_USER + 100, code, 0);
  d.Pump();
}

class ConnectModeDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function-local static: the library is loaded by the first test and reused by the rest,
    // while the assertion is repeated in each.
    static HMODULE module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(module, nullptr);
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"konsol_connect_main";
    RegisterClassW(&wc);
    main_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ProtocolExports e;
    e.open = FakeOpen;
    e.sendCommand = FakeSend;
    SetBoundExports(e);
    Reset();
    // An empty folder for each test, so no saved link from an earlier one is picked up.
    folder_ = kn_test::FreshFolder("konsol_connect_mode");
    // Ports of the serial-port map the link list offers.
    RegDeleteTreeW(HKEY_CURRENT_USER, kPortsKey);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPortsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    // REG_SZ data is sized in bytes and includes the closing zero: COM1 takes 2 * (4 + 1) = 10.
    auto put = [&](const wchar_t* name, const wchar_t* data) {
      RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), DWORD(2 * (wcslen(data) + 1)));
    };
    // The device name, not the port name, decides which list a port belongs to: the two Serial
    // entries are offered for UART and the USBSER one for USB.
    put(L"\\Device\\Serial0", L"COM1");
    put(L"\\Device\\USBSER000", L"COM9");
    put(L"\\Device\\Serial1", L"COM4");
    RegCloseKey(key);
    // Points the port lookup at the test's key under the current user, so the result does not
    // depend on the ports of the machine running the test.
    kn::SetSerialCommKey(HKEY_CURRENT_USER, kPortsKey);
  }
  void TearDown() override {
    // Restores the system's own port map before the test key goes away, or later tests in this
    // process would look up a deleted key.
    kn::SetSerialCommKey(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM");
    RegDeleteTreeW(HKEY_CURRENT_USER, kPortsKey);
    SetBoundExports({});
    AfxSetResourceHandle(old_);
    DestroyWindow(main_);
  }
  // Also called between the cases of a table. Clearing g_opens matters as much as clearing the
  // results, because FakeOpen picks its answer by the number of opens so far.
  void Reset() {
    g_opens.clear();
    g_openResults.clear();
    g_sent.clear();
    g_mainNotices.clear();
    UnitStateGuard s;
    ResetUnitState(*s);
    s->mainWindow = main_;
  }
  // Writes the saved link as the dialog will read it. The defaults, port 4 and server port 9000,
  // reappear in the opens that the tests expect.
  void Saved(int curFunc, int serverPort = 9000, int comPort = 4, int speed = 38400) {
    const std::wstring ini = folder_ + L"ksq.ini";
    WritePrivateProfileStringW(L"CONFIG", L"CurFunc", std::to_wstring(curFunc).c_str(), ini.c_str());
    WritePrivateProfileStringW(L"CONFIG", L"SvrPort", std::to_wstring(serverPort).c_str(), ini.c_str());
    WritePrivateProfileStringW(L"CONFIG", L"ComPort", std::to_wstring(comPort).c_str(), ini.c_str());
    WritePrivateProfileStringW(L"CONFIG", L"UartSpeed", std::to_wstring(speed).c_str(), ini.c_str());
  }
  // Returns a copy, so the guard is gone before the caller goes on.
  static int32_t LinkKind() {
    UnitStateGuard s;
    return s->currentLinkKind;
  }
  static constexpr const wchar_t* kPortsKey = L"Software\\kn_test\\konsol_serialcomm";
  HINSTANCE old_ = nullptr;
  HWND main_ = nullptr;
  std::wstring folder_;
};

// Each saved kind is opened by the timer without any input. Serial links are retried and then wait
// for the unit's identity; server links get one attempt and end the dialog at once.
TEST_F(ConnectModeDlg, SavedLinkOpensOnItsOwn) {
  struct Case {
    const char* name;
    int curFunc;
    std::vector<int32_t> results;
    std::vector<Opened> opens;
    bool reads;    // waits for the identity
    UINT failure;  // message before Cancel, 0 for none
    int32_t linkKind;
    std::vector<WPARAM> notices;  // to the main window
  };
  const int32_t no = -1;
  // CurFunc and link kind are different numberings: a saved 2 opens kind 3. UART gets up to five
  // attempts at the saved speed, USB up to three at 921600 whatever speed was saved. Server links
  // pass the saved server port and speed 0. Offline opens nothing and sends 1131 to the main
  // window.
  const Case cases[] = {
      {"offline touches no library", 0, {}, {}, false, 0, 8, {1131}},
      {"a saved 3 reads as offline", 3, {}, {}, false, 0, 8, {1131}},
      {"UART on the third attempt", 1, {no, no}, {{1, 4, 38400}, {1, 4, 38400}, {1, 4, 38400}}, true, 0, 1, {1125}},
      {"UART never", 1, {no, no, no, no, no}, std::vector<Opened>(5, {1, 4, 38400}), false, IDS_CONNECT_FAILED, 1, {}},
      {"USB", 2, {}, {{3, 4, 921600}}, true, 0, 3, {1125}},
      {"USB never", 2, {no, no, no}, std::vector<Opened>(3, {3, 4, 921600}), false, IDS_CONNECT_FAILED, 3, {}},
      {"TCP server", 4, {}, {{4, 9000, 0}}, false, 0, 4, {}},
      {"UDP server", 5, {}, {{5, 9000, 0}}, false, 0, 5, {}},
      {"UDP server refused", 5, {no}, {{5, 9000, 0}}, false, IDS_CONNECT_FAILED, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Saved(c.curFunc);
    g_openResults = c.results;
    DialogDriver driver;
    driver.Expect(IDD_CONNECT_MODE, [&](DialogProbe& d) {
      // While the saved link is being opened, the dialog shows only its loading text and a locked
      // list, so there is nothing to choose.
      EXPECT_FALSE(d.Visible(IDC_CONNECT_MODE_COMBO2));
      EXPECT_FALSE(d.Visible(IDC_CONNECT_MODE_COMBO3));
      EXPECT_FALSE(d.Visible(IDC_CONNECT_MODE_CHK_CHAVE_DE_CRIPTOGRAFIA));
      EXPECT_FALSE(d.Visible(IDOK));
      EXPECT_FALSE(d.Enabled(IDC_CONNECT_MODE_COMBO1));
      EXPECT_EQ(d.Text(IDC_CONNECT_MODE_EDIT1), L"Carregando...");
      EXPECT_EQ(d.Items(IDC_CONNECT_MODE_COMBO1).size(), 1u);
      // Runs the timer at once. All attempts of a case happen within this one call.
      d.Timer(CSelConnectMode::kConnectTimer);
      // Without an identity to wait for, the dialog has already finished, with either OK or the
      // failure message.
      if (!c.reads) return;
      // Command 2 asks for the identity, and is sent once the link is open.
      EXPECT_EQ(g_sent, (std::vector<int32_t>{2}));
      // Enter while the open link waits: no second open, the link's kind kept.
      PostMessageW(d.Hwnd(), WM_COMMAND, IDOK, 0);
      d.Pump();
      Post(d, 1132);  // a position report is no answer
      EXPECT_FALSE(d.Closed());
      Post(d, 1125);
    });
    if (c.failure) driver.ExpectMessage(c.failure);
    const bool ok = !c.failure;
    // A failed open ends as a cancel, yet the link kind checked below is still the one that was
    // tried.
    EXPECT_EQ(CSelConnectMode(folder_).DoModal(), ok ? IDOK : IDCANCEL);
    EXPECT_EQ(g_opens, c.opens);
    EXPECT_EQ(LinkKind(), c.linkKind);
    // Notices posted to the main window may still be in its queue when DoModal returns; dispatch
    // them before comparing.
    MSG m;
    while (PeekMessageW(&m, main_, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_EQ(g_mainNotices, c.notices);
  }
}

// Three status codes stop the wait, each with a message and a cancel. Other notices arriving on
// the same message must leave it running.
TEST_F(ConnectModeDlg, OnlyStatusesEndTheIdentityWait) {
  const std::pair<WPARAM, UINT> statuses[] = {
      {1126, IDS_BAD_CONFIG_VERSION}, {1130, IDS_UNEXPECTED_ERROR}, {1148, IDS_UNEXPECTED_ERROR}};
  for (auto [code, message] : statuses) {
    SCOPED_TRACE(code);
    Saved(2);
    DialogDriver driver;
    driver
        .Expect(IDD_CONNECT_MODE,
                [&](DialogProbe& d) {
                  d.Timer(CSelConnectMode::kConnectTimer);
                  // None of these is an answer to the identity request, so the dialog has to stay
                  // open through all four.
                  for (WPARAM other : {1131, 1132, 1135, 1176}) Post(d, other);
                  EXPECT_FALSE(d.Closed());
                  Post(d, code);
                })
        .ExpectMessage(message);
    EXPECT_EQ(CSelConnectMode(folder_).DoModal(), IDCANCEL);
  }
}

// Keeps the phone bridge away from real files and processes: each check succeeds, and the command
// lines are kept for the test to read.
class FakeBridge : public BridgeSystem {
 public:
  bool FileExists(const std::u16string&) override { return true; }
  bool RemoveFile(const std::u16string&) override { return true; }
  bool Start(const ProcessLaunch& l, bool) override {
    started.push_back(l.commandLine);
    return true;
  }
  // Returns at once, so waits between the bridge's steps cost the test no time.
  void Sleep(uint32_t) override {}
  bool ReadStart(const std::u16string&, size_t, std::string& bytes) override {
    bytes = "..iVEK..";
    return true;
  }
  // Goes through the real server open with kind 7, which ends in FakeOpen, so the bridge's link
  // shows up in g_opens like the others.
  int32_t OpenLink(int32_t port, int32_t baud) override { return OpenServerLink(7, port, baud); }
  std::vector<std::u16string> started;
};

// The list holds one entry; the test fills it to reach the other positions (and keeps the
// saved link from connecting meanwhile).
void FillLinkList(DialogProbe& d) {
  // Without this the timer could open the saved link in the middle of the test's choices.
  KillTimer(d.Hwnd(), CSelConnectMode::kConnectTimer);
  HWND list = d.Item(IDC_CONNECT_MODE_COMBO1);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const wchar_t* name : {L"USB", L"UART", L"Servidor", L"Serial", L"ADB", L"Offline"})
    SendMessageW(list, CB_ADDSTRING, 0, LPARAM(name));
  // The list starts disabled while the saved link loads.
  EnableWindow(list, TRUE);
}

// Posts the command that Enter produces, which works even while the OK button is hidden.
void PressEnter(DialogProbe& d) {
  PostMessageW(d.Hwnd(), WM_COMMAND, IDOK, 0);
  d.Pump();
}

// Walks through the list's positions to see which controls each one shows, then connects twice: as
// a TCP server with a key, and over the phone bridge.
TEST_F(ConnectModeDlg, ChosenLinksAndTheKeyRule) {
  Saved(1, 9100, 4);
  FakeBridge bridge;
  DialogDriver driver;
  driver
      .Expect(IDD_CONNECT_MODE,
              [&](DialogProbe& d) {
                FillLinkList(d);
                d.Select(IDC_CONNECT_MODE_COMBO1, 1);  // UART: serial ports, saved one selected
                // COM9 is missing because its device is a USB one; COM4 is selected because port 4
                // was saved.
                EXPECT_EQ(d.Items(IDC_CONNECT_MODE_COMBO2), (std::vector<std::wstring>{L"COM1", L"COM4"}));
                EXPECT_EQ(d.SelectedText(IDC_CONNECT_MODE_COMBO2), L"COM4");
                EXPECT_EQ(d.Text(IDC_CONNECT_MODE_TEXT_MODO), L"Porta:");
                EXPECT_EQ(d.Text(IDC_CONNECT_MODE_TEXT_VELOCIDADE), L"VELOCIDADE:");
                EXPECT_EQ(d.Items(IDC_CONNECT_MODE_COMBO3).size(), 5u);
                // The speed list starts at 115200 although 38400 was saved.
                EXPECT_EQ(d.SelectedText(IDC_CONNECT_MODE_COMBO3), L"115200");
                EXPECT_TRUE(d.Visible(IDC_CONNECT_MODE_CHK_CHAVE_DE_CRIPTOGRAFIA));
                d.Select(IDC_CONNECT_MODE_COMBO1, 0);  // USB: USB ports only, no speeds
                EXPECT_EQ(d.Items(IDC_CONNECT_MODE_COMBO2), (std::vector<std::wstring>{L"COM9"}));
                EXPECT_FALSE(d.Visible(IDC_CONNECT_MODE_COMBO3));
                d.Select(IDC_CONNECT_MODE_COMBO1, 5);  // offline: no lists, no key
                EXPECT_FALSE(d.Visible(IDC_CONNECT_MODE_COMBO2));
                EXPECT_FALSE(d.Visible(IDC_CONNECT_MODE_CHK_CHAVE_DE_CRIPTOGRAFIA));
                d.Select(IDC_CONNECT_MODE_COMBO1, 2);  // server: mode and port
                EXPECT_EQ(d.Items(IDC_CONNECT_MODE_COMBO2), (std::vector<std::wstring>{L"UDP", L"TCP"}));
                EXPECT_EQ(d.Text(IDC_CONNECT_MODE_TEXT_MODO), L"Modo:");
                // For a server the third box holds the port number, not a speed, so its label
                // changes too.
                EXPECT_EQ(d.Text(IDC_CONNECT_MODE_TEXT_VELOCIDADE), L"Porta:");
                EXPECT_EQ(d.Text(IDC_CONNECT_MODE_COMBO3), L"9100");
                // Row 1 is TCP, which opens as kind 4.
                d.Select(IDC_CONNECT_MODE_COMBO2, 1);
                // Replaces the saved 9100, so the expected opens prove that the typed port is
                // used.
                d.SetTextDirectly(IDC_CONNECT_MODE_COMBO3, L"9200");
                d.Click(IDC_CONNECT_MODE_CHK_CHAVE_DE_CRIPTOGRAFIA);
                EXPECT_TRUE(d.Enabled(IDC_CONNECT_MODE_EDIT1));
                EXPECT_EQ(d.Text(IDC_CONNECT_MODE_EDIT1), L"");
                // Its first pair is "00": refused however valid the rest.
                d.SetTextDirectly(IDC_CONNECT_MODE_EDIT1, L"00112233445566778899AABBCCDDEEFF");
                PressEnter(d);
                // The key is checked before the link is touched.
                EXPECT_TRUE(g_opens.empty());
                d.SetTextDirectly(IDC_CONNECT_MODE_EDIT1, L"11112233445566778899AABBCCDDEEFF");
                // One failure only. The second Enter is past the end of this list and succeeds.
                g_openResults = {-1};
                PressEnter(d);  // refused once: 102, OK back
                EXPECT_TRUE(d.Enabled(IDOK));
                PressEnter(d);
              })
      .ExpectMessage(IDS_KEY_INVALID)
      .ExpectMessage(IDS_CONNECT_FAILED);
  EXPECT_EQ(CSelConnectMode(folder_).DoModal(), IDOK);
  EXPECT_EQ(g_opens, (std::vector<Opened>{{4, 9200, 0}, {4, 9200, 0}}));
  EXPECT_EQ(LinkKind(), 4);

  // The old opens and the stored failure must both go, or the next open would not be matched with
  // the first result.
  g_opens.clear();
  g_openResults.clear();
  g_sent.clear();
  CSelConnectMode viaPhone(folder_);
  viaPhone.m_bridge = &bridge;
  driver.Expect(IDD_CONNECT_MODE, [&](DialogProbe& d) {
    FillLinkList(d);
    d.Select(IDC_CONNECT_MODE_COMBO1, 4);
    EXPECT_FALSE(d.Visible(IDC_CONNECT_MODE_COMBO2));
    PressEnter(d);
    EXPECT_EQ(g_sent, (std::vector<int32_t>{2}));
    Post(d, 1125);
  });
  EXPECT_EQ(viaPhone.DoModal(), IDOK);
  EXPECT_EQ(g_opens, (std::vector<Opened>{{7, 7555, 115200}}));
  EXPECT_EQ(LinkKind(), 7);
  // Two processes are started; the second forwards local port 7555, the same one that the link
  // then opens.
  ASSERT_EQ(bridge.started.size(), 2u);
  EXPECT_NE(bridge.started[1].find(u"forward tcp:7555 tcp:8028"), std::u16string::npos);
}

// The saved TCP server plays no part here. Enter takes the OK path before the timer has run, and
// that opens kind 3 with port 0 and waits for the identity.
TEST_F(ConnectModeDlg, EnterBeforeTheAutomaticConnectOpensAsUsb) {
  Saved(4);
  DialogDriver driver;
  driver.Expect(IDD_CONNECT_MODE, [&](DialogProbe& d) {
    PressEnter(d);
    EXPECT_EQ(g_sent, (std::vector<int32_t>{2}));
    Post(d, 1125);
  });
  EXPECT_EQ(CSelConnectMode(folder_).DoModal(), IDOK);
  EXPECT_EQ(g_opens, (std::vector<Opened>{{3, 0, 921600}}));
}

// The prompt needs both a UART or USB link and the unit's protection flag. A server link skips it
// even with the flag set.
TEST_F(ConnectModeDlg, PasswordPromptOnlyForAProtectedSerialUnit) {
  struct Case {
    int curFunc;
    uint8_t flag;
    bool prompt;
  };
  const Case cases[] = {{1, 1, true}, {2, 1, true}, {2, 0, false}, {4, 1, false}};
  for (const Case& c : cases) {
    // Joins both inputs into one number for the failure text: 21 is CurFunc 2 with flag 1.
    SCOPED_TRACE(c.curFunc * 10 + c.flag);
    Saved(c.curFunc);
    {
      UnitStateGuard s;
      // Byte 4 of the unit's image holds the protection flag, set before the sequence runs because
      // it is read after connecting.
      s->unitConfigImage.bytes[4] = c.flag;
    }
    DialogDriver driver;
    driver.Expect(IDD_CONNECT_MODE, [&](DialogProbe& d) {
      d.Timer(CSelConnectMode::kConnectTimer);
      // The server case has closed the dialog on its timer and expects no identity notice.
      if (!d.Closed()) Post(d, 1125);
    });
    if (c.prompt) driver.Expect(IDD_INPUT_PASSWORD, [](DialogProbe& d) { d.Click(IDCANCEL); });
    // Cancelling the password fails the whole sequence, although the link itself was opened.
    EXPECT_EQ(RunConnectSequence(main_, folder_), !c.prompt);
    // Nothing left over proves that each expected dialog really appeared.
    EXPECT_EQ(driver.Pending(), 0u);
  }
}

}  // namespace
}  // namespace konsol
