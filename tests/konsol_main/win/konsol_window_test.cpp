// Konsol's main window through the driver, on the real res_lus, with the link library's
// exports replaced by a recorder.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/main_rules.h"
#include "legacy/console/routing.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/konsol_app.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// One recorded send. Keeping just the first argument byte is enough for the one-byte commands
// checked here, and -1 cannot be mistaken for a real byte, which lies in 0 to 255.
struct Sent {
  int32_t command;
  int argument;  // first argument byte, -1 without one
};
std::vector<Sent> g_sent;
int g_closes = 0;
std::vector<uint32_t> g_operations;
// Counts runs of the connect flow: opening the window gives 1, and a reconnect after a reset gives
// 2.
int g_sequenceRuns = 0;

// Reads the argument while the call is still running, so the caller's buffer may go away
// afterwards. A null argument is recorded as -1 instead of being read.
int32_t QLP_STDCALL FakeSend(int32_t command, void* argument) {
  g_sent.push_back({command, argument ? *static_cast<uint8_t*>(argument) : -1});
  return 0;
}
// The library's close waits for its receive thread, whose callback takes the unit-state
// lock: the close must come with the lock free.
bool g_closeBlocked = false;
// Probes the lock from a second thread, in the place of the receive thread. If the caller closes
// the link while holding the unit-state lock, that thread cannot get its guard and the wait below
// runs out.
int32_t QLP_STDCALL FakeClose() {
  ++g_closes;
  // Shared ownership, because the detached thread can outlive this call: when the wait runs out it
  // still writes the flag later, after this stack frame is gone.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([done] {
    konsol::UnitStateGuard state;
    *done = true;
  }).detach();
  // At most 200 rounds of 10 ms, about two seconds; with the lock free the loop ends as soon as
  // the thread has had its turn.
  for (int i = 0; i < 200 && !*done; ++i) Sleep(10);
  // Sticky: one blocked close keeps the flag set even if a later close in the same test goes
  // through, so TearDown still sees it.
  g_closeBlocked = g_closeBlocked || !*done;
  return 0;
}
int32_t QLP_STDCALL FakeOperate(uint32_t operation, void*, void*) {
  g_operations.push_back(operation);
  return 0;
}

// Copies UTF-16 units bytewise, since the target is a plain byte buffer with no promised
// alignment. No terminator is written and no length is checked: the target must already be zeroed
// and large enough.
void PutWide(uint8_t* at, const char16_t* text) {
  for (size_t i = 0; text[i]; ++i) std::memcpy(at + 2 * i, &text[i], 2);
}

// Gives each test the real resources, a fresh program folder, recording exports and a reset unit
// state. Tests queue the expected dialogs and messages on a DialogDriver first, because
// RunMainWindow returns only when the window has ended.
class KonsolWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the first assertion: TearDown runs even when SetUp stops there, and it restores
    // this handle.
    before_ = AfxGetResourceHandle();
    lus_ = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(lus_, nullptr);
    AfxSetResourceHandle(lus_);
    folder_ = kn_test::FreshFolder("konsol_window");
    // Has to be written before ReadStartupSettings reads the folder. 420 is what the titles later
    // show as V4.20.
    WritePrivateProfileStringW(L"CONFIG", L"PacketVersion", L"420", (folder_ + L"ksq.ini").c_str());
    konsol::ReadStartupSettings(folder_);
    konsol::ProtocolExports e;
    e.sendCommand = FakeSend;
    e.close = FakeClose;
    e.posFileOperate = FakeOperate;
    konsol::SetBoundExports(e);
    g_sent.clear();
    g_operations.clear();
    g_closes = 0;
    g_closeBlocked = false;
    g_sequenceRuns = 0;
    // Stands in for a connect flow that succeeds, so the window stays open. The test of the
    // cancelled flow takes it away again.
    konsol::SetConnectSequence([](HWND) {
      ++g_sequenceRuns;
      return true;
    });
    // The guard lives to the end of SetUp, so the lock is free again before the test body runs.
    konsol::UnitStateGuard state;
    konsol::ResetUnitState(*state);
  }
  void TearDown() override {
    // Checked here and not in FakeClose, so that every test of the fixture covers it, whichever
    // path closed the link.
    EXPECT_FALSE(g_closeBlocked) << "the link was closed under the unit-state lock";
    konsol::SetConnectSequence(nullptr);
    konsol::SetBoundExports({});
    // The old handle goes back before the library is freed; otherwise the application would keep
    // looking for resources in an unloaded module.
    AfxSetResourceHandle(before_);
    if (lus_) FreeLibrary(lus_);
  }

  static void SetLink(int32_t kind) {
    konsol::UnitStateGuard state;
    state->currentLinkKind = kind;
  }
  // Fills the unit's identity as if it had just been read. The whole copy is zeroed first, which
  // ends each PutWide text and leaves nothing of a longer earlier value. The model is kept outside
  // this copy, in modelIndex.
  static void SetUnit(uint8_t model, const char16_t* modem, uint8_t sim) {
    konsol::UnitStateGuard state;
    uint8_t* info = state->unitInfoCopy;
    std::memset(info, 0, konsol::kUnitInfoCopySize);
    PutWide(info + konsol::kProductNameField.offset, u"VEK540");
    PutWide(info + konsol::kModuleIdField.offset, u"123456");
    PutWide(info + konsol::kModemField.offset, modem);
    PutWide(info + konsol::kApplicationField.offset, u"APP_V1.10");
    PutWide(info + konsol::kWirelessField.offset, u"NO ZIGBEE");
    PutWide(info + konsol::kImsiField.offset, u"724000000000001");
    PutWide(info + konsol::kImeiField.offset, u"350000000000002");
    info[konsol::kInfoSimFlag] = sim;
    state->modelIndex = model;
  }
  // Starts from an empty record, so a shorter address leaves no tail of the one before. An empty
  // address means that no client is connected yet.
  static void SetPeer(uint32_t kind, uint32_t port, const char16_t* address) {
    konsol::UnitStateGuard state;
    state->linkPeerCopy = qlp::LinkPeerRecord{};
    state->linkPeerCopy.kind = kind;
    state->linkPeerCopy.port = port;
    for (size_t i = 0; address[i]; ++i) state->linkPeerCopy.address[i] = address[i];
  }
  // The routing's notices carry plain values.
  static void Notice(DialogProbe& d, uint32_t code, LPARAM value = 0) {
    PostMessageW(d.Hwnd(), WM_USER + 100, code, value);
    d.Pump();
  }
  // GetMenuState answers -1, all bits set, for an item that does not exist, so a missing item also
  // counts as grey here. Tests that care about the difference compare with UINT(-1) themselves.
  static bool Grey(DialogProbe& d, UINT id) {
    return (GetMenuState(GetMenu(d.Hwnd()), id, MF_BYCOMMAND) & MF_GRAYED) != 0;
  }
  static Cvek_KonsolDlg& Window(DialogProbe& d) { return static_cast<Cvek_KonsolDlg&>(d.Dialog()); }

  HINSTANCE before_ = nullptr;
  HMODULE lus_ = nullptr;
  std::wstring folder_;
};

// Checks the templates alone, without opening a window, so a control lost from the resources is
// reported by itself and not as an odd failure of another test.
TEST_F(KonsolWindow, TemplateHoldsWhatTheWindowUses) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(lus_, IDD_MAIN, {IDC_MAIN_UNIT_LIST, IDC_MAIN_SAVE_REPORT}));
  EXPECT_TRUE(fw::test::ExpectTemplateControls(lus_, IDD_ABOUT, {IDC_ABOUT_TITLE, IDOK}));
}

TEST_F(KonsolWindow, OpensWithTitleListMenuAndSessionLog) {
  // The link kind and peer have to be in the state before RunMainWindow, because the window
  // chooses its greyed items while it opens.
  SetLink(konsol::kLinkTcpServer);
  SetPeer(4, 5000, u"");
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    EXPECT_EQ(d.Title(), L"VEK Konsol  - V4.20");
    EXPECT_EQ(d.Columns(IDC_MAIN_UNIT_LIST), 2);
    // Nine rows, 0 to 8; row 8 is the connection status that the notices below change.
    ASSERT_EQ(d.Rows(IDC_MAIN_UNIT_LIST), 9);
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 0, 0), L"NOME DO PRODUTO:");
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 8, 0), L"CONEXÃO:");
    HMENU menu = GetMenu(d.Hwnd());
    ASSERT_NE(menu, nullptr);
    // UINT(-1) is the answer for an absent item, so this tells a removed item from one that is
    // merely grey.
    EXPECT_EQ(GetMenuState(menu, ID_MAIN_EMULADOR_DE_GPS, MF_BYCOMMAND), UINT(-1)) << "32804 removed";
    EXPECT_EQ(GetMenuState(menu, ID_MAIN_SCAN_DEVICE, MF_BYCOMMAND), UINT(-1)) << "32825 has no item";
    // FALSE returns the window's own copy of the system menu, which is where the About item was
    // added; TRUE would reset that copy.
    HMENU sys = GetSystemMenu(d.Hwnd(), FALSE);
    EXPECT_NE(GetMenuState(sys, ID_SYS_ABOUT, MF_BYCOMMAND), UINT(-1));
    // Server links wait greyed for their first client.
    EXPECT_TRUE(Grey(d, ID_MAIN_CONEXAO_AO_SERVIDOR));
    EXPECT_TRUE(Grey(d, ID_MAIN_SOBRE) == false);
    ASSERT_EQ(g_operations.size(), 1u);
    EXPECT_EQ(g_operations[0], uint32_t(kn::POSOP_SET_RECORD_FILE));
    {
      konsol::UnitStateGuard state;
      // The state must hold this window's handle while it is open.
      EXPECT_EQ(state->mainWindow, d.Hwnd());
    }
    // The client comes: its identity is asked, the status row shows it.
    Notice(d, konsol::kNotifyLinkPeer);
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 8, 1), L"Conexão TCP [5000], sem cliente.");
    SetPeer(4, 5000, u"127.0.0.1");
    Notice(d, konsol::kNotifyLinkPeer);
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 8, 1), L"Conexão TCP [5000], cliente:[127.0.0.1]");
    // One send after two notices: the first, still without a client address, asked nothing, and
    // the second asked for the identity.
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].command, konsol::LCMD_READ_IDENTITY);
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
  EXPECT_EQ(g_closes, 1) << "the link is closed on the way out";
  // One run of the connect flow, at opening; closing the window does not start another.
  EXPECT_EQ(g_sequenceRuns, 1);
}

TEST_F(KonsolWindow, IdentityAndMenusByModelAndModemVersion) {
  struct Case {
    const char16_t* modem;
    uint8_t sim;
    bool seal, pin, iccid;
  };
  // The third row keeps the newer modem but has no SIM: the seal stays available while PIN and
  // ICCID go grey, so the two conditions are seen to be independent.
  const Case cases[] = {
      {u"BGS2_V2.05", 1, true, true, true},
      {u"BGS2_V1.99", 1, false, true, true},
      {u"BGS2_V2.05", 0, true, false, false},
  };
  // Each case opens a window of its own, so no menu state is carried from one case to the next.
  for (const Case& c : cases) {
    SetLink(konsol::kLinkUsb);
    SetUnit(12, c.modem, c.sim);
    DialogDriver driver;
    driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
      SetUnit(12, c.modem, c.sim);  // the window clears the copy when it opens
      Notice(d, konsol::kNotifyIdentityRead);
      EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 0, 1), L"VEK540");
      // The cast works because wchar_t is a 16-bit unit on Windows, as char16_t is.
      EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 2, 1), reinterpret_cast<const wchar_t*>(c.modem));
      EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 3, 1), L"APP_V1.10");
      EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 5, 1), c.sim ? L"SIM CARD PRONTO" : L"SEM SIM CARD");
      // SetUnit writes an IMSI in every case, so the empty cell shows that the window hides it
      // without a SIM, and not that the field was blank.
      EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 6, 1), c.sim == 1 ? L"724000000000001" : L"");
      EXPECT_EQ(!Grey(d, ID_MAIN_ATIVAR_LACRE_DO_MOTOR), c.seal);
      EXPECT_EQ(!Grey(d, ID_MAIN_DESATIVAR_LACRE_DO_MOTOR), c.seal);
      EXPECT_EQ(!Grey(d, ID_MAIN_SIM_PIN), c.pin);
      EXPECT_EQ(!Grey(d, ID_MAIN_REQUISITAR_ICCID), c.iccid);
      EXPECT_FALSE(Grey(d, ID_MAIN_TESTAR_CONEXAO_COM_A)) << "USB";
      EXPECT_FALSE(Grey(d, ID_MAIN_CALIBRAR_IGNICAO_VIRTUAL)) << "model 12";
      d.Command(IDCANCEL);
    });
    EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
  }
}

// Runs the menu items that send a single command each, first with the anti-theft function off,
// then with it on.
TEST_F(KonsolWindow, OneShotCommandsAndTheAntiTheftCondition) {
  SetLink(konsol::kLinkUart);
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    // Set inside the open window, since opening clears the identity copy; the notice then makes
    // the menu follow the unit.
    SetUnit(12, u"BGS2_V2.05", 1);
    Notice(d, konsol::kNotifyIdentityRead);
    d.Command(ID_MAIN_ENTRAR_EM_MODO_DESARMADO);  // anti-theft off: message 401, nothing sent
    EXPECT_TRUE(g_sent.empty());
    {
      konsol::UnitStateGuard state;
      // From here on the unit counts as having anti-theft enabled, so the item refused above is
      // the first one in the table and must now send command 28.
      state->unitConfigImage.bytes[konsol::kAntiTheftEnableOffset] = 1;
    }
    struct Case {
      UINT menu;
      int32_t command;
      int argument;
    };
    // An argument of -1 means a null pointer was passed. Entering and leaving the mode share
    // command 29 and differ in their byte, 1 and 0.
    const Case cases[] = {
        {ID_MAIN_ENTRAR_EM_MODO_DESARMADO, 28, -1},
        {ID_MAIN_ENTRAR_EM_MODO_DE, 29, 1},
        {ID_MAIN_SAIR_DO_MODO_DE, 29, 0},
        {ID_MAIN_ATIVAR_PANICO, 53, -1},
        {ID_MAIN_DESATIVAR_PANICO, 7, -1},
        {ID_MAIN_CALIBRAR_IGNICAO_VIRTUAL, 52, -1},
        {ID_MAIN_REQUISITAR_ICCID, 40, -1},
        {ID_MAIN_ATIVAR_LACRE_DO_MOTOR, 54, -1},
        {ID_MAIN_DESATIVAR_LACRE_DO_MOTOR, 55, -1},
        {ID_MAIN_LIMPAR_POSICOES_ANTIGAS, 6, -1},
        {ID_MAIN_RESETAR_O_MODULO, 9, 5},
        {ID_MAIN_DESLIGAR, 8, 5},
    };
    for (const Case& c : cases) {
      // Emptied before each item, so the count of 1 below proves that this item sent exactly one
      // command.
      g_sent.clear();
      d.Command(int(c.menu));
      ASSERT_EQ(g_sent.size(), 1u) << c.menu;
      EXPECT_EQ(g_sent[0].command, c.command) << c.menu;
      EXPECT_EQ(g_sent[0].argument, c.argument) << c.menu;
    }
    {
      konsol::UnitStateGuard state;
      // Read after the whole table, in which the leave item, with its 0, is the last to send
      // command 29.
      EXPECT_EQ(state->parkingRequested, 0);
    }
    d.Command(IDCANCEL);
  });
  driver.ExpectMessage(IDS_ANTI_THEFT_OFF);
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
}

// Follows a unit reset on USB: the window closes the link, empties the list and greys the menu,
// then runs the connect flow again when the reconnect timer ticks.
TEST_F(KonsolWindow, ResetOnUsbClosesAndReconnectsOnTimer2) {
  SetLink(konsol::kLinkUsb);
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    SetUnit(12, u"BGS2_V2.05", 1);
    // Kind 3 with port 4 is what the status row shows as COM4.
    SetPeer(3, 4, u"");
    Notice(d, konsol::kNotifyLinkPeer);
    Notice(d, konsol::kNotifyIdentityRead);
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 8, 1), L"Conexão USB: [COM4]");
    // The message notice carries the string's id as its value; this particular id also makes the
    // window drop the USB link.
    Notice(d, konsol::kNotifyMessage, IDS_UNIT_RESET);
    // Checked while the window is still open, so this close belongs to the reset and not to the
    // way out.
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 0, 1), L"");
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 8, 1), L"Desconectado");
    EXPECT_TRUE(Grey(d, ID_MAIN_CONEXAO_AO_SERVIDOR));
    // The driver delivers the tick itself, so the test need not wait out the real interval.
    d.Timer(Cvek_KonsolDlg::kReconnectTimer);
    EXPECT_EQ(g_sequenceRuns, 2) << "the connect flow runs again";
    d.Command(IDCANCEL);
  });
  driver.ExpectMessage(IDS_UNIT_RESET);
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
}

// On UDP a datagram can come from any address, so the window has to ask again for a new sender but
// not for one it has already asked.
TEST_F(KonsolWindow, UdpAsksTheIdentityOncePerSender) {
  SetLink(konsol::kLinkUdpServer);
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    SetPeer(5, 6000, u"10.0.0.2");
    Notice(d, konsol::kNotifyLinkPeer);
    d.Timer(Cvek_KonsolDlg::kIdentityTimer);
    Notice(d, konsol::kNotifyLinkPeer);  // the same sender again: no second timer
    SetPeer(5, 6000, u"10.0.0.3");
    Notice(d, konsol::kNotifyLinkPeer);
    d.Timer(Cvek_KonsolDlg::kIdentityTimer);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].command, konsol::LCMD_READ_IDENTITY);
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 8, 1), L"Conexão UDP [6000], cliente:[10.0.0.3]");
    d.Command(IDCANCEL);
  });
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
}

// Traces the heartbeat over three ticks. The first, after the identity, sends; the answer lets the
// second send; the third finds no answer since and drops the link without sending.
TEST_F(KonsolWindow, PhoneBridgeHeartbeatKeptThenLost) {
  SetLink(konsol::kLinkPhoneBridge);
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    SetUnit(3, u"M_V1.00", 1);
    Notice(d, konsol::kNotifyIdentityRead);
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 8, 1), L"ADB");
    d.Timer(Cvek_KonsolDlg::kHeartbeatTimer);  // the count from the identity
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].command, konsol::LCMD_HEARTBEAT);
    // The phone's answer. Without it the next tick would already count as silence.
    Notice(d, konsol::kNotifyHeartbeat);
    d.Timer(Cvek_KonsolDlg::kHeartbeatTimer);
    EXPECT_EQ(g_sent.size(), 2u);
    d.Timer(Cvek_KonsolDlg::kHeartbeatTimer);  // silence: the link is lost
    EXPECT_EQ(g_sent.size(), 2u);
    // The lost link is closed at once, while the window itself stays open with an empty list and
    // no report button.
    EXPECT_EQ(g_closes, 1);
    EXPECT_FALSE(d.Visible(IDC_MAIN_SAVE_REPORT));
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 0, 1), L"");
    d.Command(IDCANCEL);
  });
  driver.ExpectMessage(IDS_ADB_DISCONNECTED);
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
}

// Each result notice has to bring up its own message; the expectations below stand in the order of
// the notices.
TEST_F(KonsolWindow, ResultMessages) {
  SetLink(konsol::kLinkUart);
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    Notice(d, konsol::kNotifySendFailed);
    Notice(d, konsol::kNotifyDefaultsApplied);
    Notice(d, konsol::kNotifyTimeout);
    {
      konsol::UnitStateGuard state;
      // Working text that is filled but not marked as changed: the x bytes must not turn up in the
      // unit's image once the configuration counts as written.
      std::memset(state->workingConfigImage.bytes + konsol::kReferenceTextOffset, 'x', konsol::kReferenceTextSize);
      state->referenceTextChanged = 0;
    }
    Notice(d, konsol::kNotifyConfigWritten);
    {
      konsol::UnitStateGuard state;
      EXPECT_EQ(state->unitConfigImage.bytes[konsol::kReferenceTextOffset], 0) << "reference cleared";
    }
    d.Command(IDCANCEL);
  });
  driver.ExpectMessage(IDS_UNEXPECTED_ERROR).ExpectMessage(IDS_DEFAULTS_SET).ExpectMessage(IDS_CONFIG_FAILED);
  driver.ExpectMessage(IDS_CONFIG_SAVED);
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
}

// Saves through the real button and compares the whole file, so labels, spacing, line ends and
// code page are all fixed by this test.
TEST_F(KonsolWindow, ReportByteForByte) {
  SetLink(konsol::kLinkUart);
  std::wstring path = folder_ + L"report.txt";
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    // SIM flag 0: the report then has to leave the IMSI out although the copy holds one.
    SetUnit(12, u"BGS2_V2.05", 0);
    {
      konsol::UnitStateGuard state;
      PutWide(state->unitConfigImage.bytes + konsol::kReferenceTextOffset, u"Frota");
    }
    d.Click(IDC_MAIN_SAVE_REPORT);
    d.Command(IDCANCEL);
  });
  // Answers the save dialog with this path, so no real file dialog waits for a user.
  driver.ExpectFile(fw::FileKind::Save, path);
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
  ASSERT_EQ(driver.Files().size(), 1u);
  EXPECT_EQ(driver.Files()[0].filter, L"TXT FILES (*.txt)|*.txt||");
  // The proposed name starts with the module id and an underscore, 6 + 1 = 7 characters; what
  // follows is left open.
  EXPECT_EQ(driver.Files()[0].initialName.substr(0, 7), L"123456_");
  // Binary mode keeps \r\n as two bytes for the comparison. Copying the path character by
  // character suits plain ASCII paths.
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The accents are single bytes, \xD3 for Ó. The literal is cut after it because a hex escape
  // takes every hex digit that follows and would swallow the D of DULO. An empty value, as for
  // IMSI, also drops the four spaces after the colon.
  EXPECT_EQ(bytes.str(),
            "NOME DO PRODUTO:    VEK540\r\n"
            "ID DO M\xD3"
            "DULO:    123456\r\n"
            "VERS\xC3"
            "O DO MODEM:    BGS2_V2.05\r\n"
            "VERS\xC3"
            "O DA APLICA\xC7\xC3"
            "O:    APP_V1.10\r\n"
            "VERS\xC3"
            "O DO WIRELESS:    NO ZIGBEE\r\n"
            "IMSI:\r\n"
            "IMEI:    350000000000002\r\n"
            "Refer\xEAncia da configura\xE7\xE3o:    Frota\r\n");
}

// A writer that fails halfway: of 10 bytes it really writes 5, and the "&& false" turns the result
// into a failure after the write has been done.
BOOL HalfWriter(HANDLE file, const void* data, DWORD size, DWORD* written) {
  return WriteFile(file, data, size / 2, written, nullptr) && false;
}

// A report is either complete or absent. After a failed write the half file must be gone, while
// the default writer leaves its file in place.
TEST_F(KonsolWindow, AReportNotWrittenWholeIsRemoved) {
  std::wstring path = folder_ + L"half.txt";
  EXPECT_FALSE(konsol::WriteWholeFile(path, "0123456789", HalfWriter));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(konsol::WriteWholeFile(path, "0123456789"));
  EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  // The parent folders do not exist, so the file cannot even be created and the call has to report
  // failure.
  EXPECT_FALSE(konsol::WriteWholeFile(folder_ + L"no\\such\\folder.txt", "x"));
}

// Both ways to the About box must open the same dialog, hence two identical expectations, one used
// up by each.
TEST_F(KonsolWindow, AboutFromMenuAndSystemMenu) {
  SetLink(konsol::kLinkUart);
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    d.Command(ID_MAIN_SOBRE);
    PostMessageW(d.Hwnd(), WM_SYSCOMMAND, ID_SYS_ABOUT, 0);
    d.Pump();
    d.Command(IDCANCEL);
  });
  for (int i = 0; i < 2; ++i)
    driver.Expect(IDD_ABOUT, [](DialogProbe& a) {
      EXPECT_EQ(a.Text(IDC_ABOUT_TITLE), L"VEK Konsol  - V4.20");
      a.Click(IDOK);
    });
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
}

// No dialog is expected here: the refusal ends the window during its opening. The link is still
// closed once, as on the normal way out.
TEST_F(KonsolWindow, ACancelledConnectFlowEndsTheWindow) {
  konsol::SetConnectSequence(nullptr);  // the default refuses
  DialogDriver driver;                  // the window ends before it waits for anything
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
  EXPECT_EQ(g_closes, 1);
}

// Needs no window and no fixture: it calls the exit steps directly and looks at what they leave in
// the program folder.
TEST(KonsolExit, PhoneBridgeEndsAdbByFullPathAndRemovesTempFile) {
  std::wstring folder = kn_test::MakeProgramFolder(
      "konsol_exit", {{L"adb.exe", kn_test::Widen(kn_test::WinPath(std::string(KN_STANDINS_OUT) + "/adb.exe"))}});
  ASSERT_FALSE(folder.empty());
  konsol::ReadStartupSettings(folder);
  // Creates the file anew and closes the handle at once; it is opened without sharing, so an open
  // handle would keep the exit steps from deleting it.
  auto touch = [&] {
    HANDLE f = CreateFileW((folder + L"temp.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
  };
  touch();
  konsol::ExitSteps(konsol::kLinkUsb);
  EXPECT_NE(GetFileAttributesW((folder + L"temp.txt").c_str()), INVALID_FILE_ATTRIBUTES) << "only the phone bridge";
  konsol::ExitSteps(konsol::kLinkPhoneBridge);
  // The arguments file is written by another process, so it is polled for up to 50 times 100 ms,
  // five seconds, before it is read.
  for (int i = 0; i < 50 && GetFileAttributesW((folder + L"adb_args.txt").c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(100);
  std::ifstream args(std::string(folder.begin(), folder.end()) + "adb_args.txt");
  std::string line;
  std::getline(args, line);
  EXPECT_EQ(line, "kill-server");
  EXPECT_EQ(GetFileAttributesW((folder + L"temp.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  // Without an adb in the program folder nothing runs, and the way out goes on.
  std::wstring empty = kn_test::FreshFolder("konsol_exit_none");
  // The settings are read again so that the exit steps look for adb in the empty folder and not in
  // the first one.
  konsol::ReadStartupSettings(empty);
  konsol::ExitSteps(konsol::kLinkPhoneBridge);
  EXPECT_EQ(GetFileAttributesW((empty + L"adb_args.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
