// Konsol's main window opens the accessory, output, expander, buzzer and GPRS pause dialogs
// from its menu; end to end with the real library and a simulated unit of the model that has
// them all, the answers shown by the dialogs and the main window.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/accessory/accessory_rules.h"
#include "legacy/console/binding.h"
#include "legacy/console/outputs/output_rules.h"
#include "legacy/console/routing.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/console/win/konsol_app.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "sim/legacy_unit.h"
#include "sim/legacy_unit_accessory.h"
#include "sim/legacy_unit_config.h"
#include "sim/win/legacy_link.h"
#include "support/free_port.h"
#include "support/paths.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// Two tests run the main window with a DialogDriver, whose queued handlers act inside each dialog
// as it opens. The first binds stubs that return 0 and checks just which dialogs open and in what
// order. The second loads the real protocol library, lets a simulated unit connect over loopback
// TCP, and follows each answer back to a dialog or a message. A handler must be queued before the
// command that opens its dialog. Both tests change process-wide hooks and the resource handle, and
// undo them at the end.
int32_t QLP_STDCALL Accept(int32_t, void*) { return 0; }
int32_t QLP_STDCALL Closed() { return 0; }

TEST(KonsolMenu, OpensTheDialogsOfItsCommands) {
  // Saved so it can be put back before the library is freed; otherwise the handle would go on
  // naming an unloaded module.
  HINSTANCE before = AfxGetResourceHandle();
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  ASSERT_NE(lus, nullptr);
  AfxSetResourceHandle(lus);
  ProtocolExports e;
  e.sendCommand = Accept;
  e.close = Closed;
  SetBoundExports(e);
  // Reports a connection without opening a link, so the window comes up with no unit behind it.
  SetConnectSequence([](HWND) { return true; });
  RegisterAccessoryCommands();
  {
    UnitStateGuard s;
    ResetUnitState(*s);
    s->currentLinkKind = kLinkUart;
  }
  struct Case {
    UINT command, dialog;
  };
  // The order matters: the list of shown dialogs is compared with this sequence after IDD_MAIN.
  const Case cases[] = {{ID_MAIN_CONFIGURAR_ACESSORIOS, IDD_ACC_CONFIG_INFO},
                        {ID_MAIN_PROCESSOS_DE_SAIDAS, IDD_OUTPUT_SET},
                        {ID_MAIN_CONTROLE_DAS_ENTRADAS_SAIDAS, IDD_EXIO_OUTPUT},
                        {ID_MAIN_CONTROLADOR_DE_BUZZER, IDD_BUZZER},
                        {ID_MAIN_PAUSAR_GPRS, IDD_PAUSE_GPRS}};
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    {
      UnitStateGuard s;
      s->modelIndex = 9;  // the model with expanders and a buzzer
      s->accessoryIdLists.readType = 4;
      s->accessoryIdLists.totals[2] = 1;
      s->accessoryIdLists.ids[kAccessoryListStart[2]] = 100001;
      s->expanderMasks[0] = 0;
    }
    // The message is only queued, so the pump below must deliver it before the first command. The
    // state above is filled in first because the window reads it when it handles the notification.
    PostMessageW(d.Hwnd(), kNotifyWindowMessage, kNotifyIdentityRead, 0);
    d.Pump();
    for (const Case& c : cases) {
      driver.Expect(c.dialog, [](DialogProbe& p) {
        // Posted rather than sent, so the close is handled from the message queue and the menu
        // command can return to the loop.
        PostMessageW(p.Hwnd(), WM_CLOSE, 0, 0);
        p.Pump();
      });
      d.Command(int(c.command));
    }
    d.Command(IDCANCEL);
  });
  EXPECT_EQ(RunMainWindow(), IDCANCEL);
  // A command that opened nothing, the wrong dialog or a second one would change this list.
  std::vector<UINT> shown = driver.Shown();
  EXPECT_EQ(shown, (std::vector<UINT>{IDD_MAIN, IDD_ACC_CONFIG_INFO, IDD_OUTPUT_SET, IDD_EXIO_OUTPUT, IDD_BUZZER,
                                      IDD_PAUSE_GPRS}));
  SetConnectSequence(nullptr);
  SetBoundExports({});
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

// Pumps before each test of the condition, so answers that arrive as window messages can be
// handled by this thread. The limit counts only the sleeps: 10000 ms is 1000 rounds, and slow
// handlers make the real wait longer. With ms at 0 it returns false without testing.
bool PumpUntil(DialogProbe& d, const std::function<bool()>& done, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 10) {
    d.Pump();
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

// The connect sequence below captures nothing and reads the port from here, so it must be set
// before the main window runs.
int g_port = 0;

TEST(KonsolMenuEndToEnd, EachDialogFromTheMenuAgainstTheUnit) {
  HINSTANCE before = AfxGetResourceHandle();
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  ASSERT_NE(lus, nullptr);
  AfxSetResourceHandle(lus);
  const std::wstring stage = kn_test::StageFile("");
  ReadStartupSettings(stage);
  HMODULE protocol = LoadProtocolLibrary(stage);
  ASSERT_NE(protocol, nullptr);
  InstallRoutingServices();
  RegisterAccessoryCommands();
  {
    UnitStateGuard s;
    ResetUnitState(*s);
  }
  g_port = kn_test::FreeLoopbackPort();
  SetConnectSequence([](HWND) {
    {
      UnitStateGuard s;
      s->currentLinkKind = kLinkTcpServer;
    }
    // A negative result means that the link did not open.
    return OpenServerLink(kLinkTcpServer, g_port, 0) >= 0;
  });

  // The configuration, the accessory and the peer all refer to this unit. It is declared first, so
  // it is destroyed last.
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  kn_sim::LegacyIdentity identity;
  identity.mainName = "VEK551+";
  config.SetIdentity(identity);
  kn_sim::LegacyAccessoryUnit accessory(unit);
  // The values come back in the checks: byte 3 is the 33 shown in EDIT11, and 4242 is the number
  // typed in EDIT7 and the address of the write.
  std::vector<uint8_t> record(248, 0);
  record[1] = 100;
  record[3] = 33;
  kn::Put32(&record[8], 4242);
  kn::Put16(&record[30], 100);
  accessory.SetAccessory(record);
  // 0x4 is bit 2, the third input counted from one, so the expander dialog must show the box of
  // input 3 checked.
  accessory.SetMask(0, 0x4);
  std::unique_ptr<kn_sim::LegacyLink> peer;

  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    // The client dials the server link that the connect sequence opens, so it is created inside
    // the window's handler and not before.
    peer = kn_sim::LegacyLink::TcpClient(&unit, g_port);
    ASSERT_NE(peer, nullptr);
    // The name in the list shows that the identity read has arrived; the menu checks below depend
    // on it.
    ASSERT_TRUE(PumpUntil(d, [&] { return d.Cell(IDC_MAIN_UNIT_LIST, 0, 1) == L"VEK551+"; }));
    HMENU menu = GetMenu(d.Hwnd());
    // GetMenuState returns all bits set for an item that is not there, so a missing command fails
    // this check as well as a grayed one.
    for (UINT id : {ID_MAIN_CONFIGURAR_ACESSORIOS, ID_MAIN_PROCESSOS_DE_SAIDAS, ID_MAIN_CONTROLE_DAS_ENTRADAS_SAIDAS,
                    ID_MAIN_CONTROLADOR_DE_BUZZER, ID_MAIN_PAUSAR_GPRS})
      EXPECT_FALSE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;

    // The accessory: the target's answer to the main window, the record to the dialog.
    driver
        .Expect(IDD_ACC_CONFIG_INFO,
                [&](DialogProbe& a) {
                  a.Type(IDC_ACC_CONFIG_INFO_EDIT7, L"4242");
                  // 32 hex digits, which make 16 bytes.
                  a.Type(IDC_ACC_CONFIG_INFO_EDIT8, L"000102030405060708090a0b0c0d0e0f");
                  a.Click(IDC_ACC_CONFIG_INFO_BTN_ENVIAR);
                  // OK becomes enabled once the record has been read, so its fields are checked
                  // only after this wait.
                  ASSERT_TRUE(PumpUntil(a, [&] { return a.Enabled(IDC_ACC_CONFIG_INFO_BTN_OK); }));
                  EXPECT_EQ(a.Text(IDC_ACC_CONFIG_INFO_EDIT11), L"33");
                  a.Click(IDC_ACC_CONFIG_INFO_BTN_OK);
                  // The button's new text marks the end of the write; cancelling earlier could
                  // close the dialog before the answer.
                  ASSERT_TRUE(PumpUntil(a, [&] { return a.Text(IDC_ACC_CONFIG_INFO_BTN_OK) == L"Continuar"; }));
                  a.Click(IDC_ACC_CONFIG_INFO_BTN_CANCELAR);
                })
        .ExpectMessage(kStrInfoTargetSet)
        .ExpectMessage(kStrAccDone);
    d.Command(ID_MAIN_CONFIGURAR_ACESSORIOS);
    ASSERT_GE(accessory.Writes().size(), 1u);  // Cancel's may follow
    EXPECT_EQ(accessory.Writes()[0].length, 248);
    EXPECT_EQ(accessory.Writes()[0].address, 4242u);

    driver
        .Expect(IDD_OUTPUT_SET,
                [&](DialogProbe& o) {
                  o.Click(IDC_OUTPUT_SET_BTN_INICIAR);
                  // Messages are counted over the whole test: two from the accessory dialog and
                  // this one make 3. The later waits for 4 and 5 continue the count.
                  ASSERT_TRUE(PumpUntil(o, [&] { return driver.Messages().size() == 3; }));
                  PostMessageW(o.Hwnd(), WM_CLOSE, 0, 0);
                  o.Pump();
                })
        .ExpectMessage(kStrOutputSet);
    d.Command(ID_MAIN_PROCESSOS_DE_SAIDAS);

    {
      UnitStateGuard s;
      s->accessoryIdLists.readType = 4;
      s->accessoryIdLists.totals[2] = 1;
      s->accessoryIdLists.ids[kAccessoryListStart[2]] = 100001;
    }
    driver.Expect(IDD_EXIO_OUTPUT, [&](DialogProbe& x) {
      // The mask button is disabled until the unit's mask has been read, so the box is not checked
      // before then.
      ASSERT_TRUE(PumpUntil(x, [&] { return x.Enabled(IDC_EXIO_OUTPUT_BTN_MASCARAR); }));
      EXPECT_EQ(x.Checked(IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_3), BST_CHECKED);
      PostMessageW(x.Hwnd(), WM_CLOSE, 0, 0);
      x.Pump();
    });
    d.Command(ID_MAIN_CONTROLE_DAS_ENTRADAS_SAIDAS);

    // The buzzer's and the pause's answers are the main window's to show.
    driver
        .Expect(IDD_BUZZER,
                [](DialogProbe& b) {
                  b.Type(IDC_BUZZER_EDIT1, L"1");
                  b.Type(IDC_BUZZER_EDIT2, L"2");
                  b.Type(IDC_BUZZER_EDIT3, L"3");
                  b.Click(IDC_BUZZER_BTN_INICIAR);
                })
        .ExpectMessage(kStrBuzzerSet);
    d.Command(ID_MAIN_CONTROLADOR_DE_BUZZER);
    ASSERT_TRUE(PumpUntil(d, [&] { return driver.Messages().size() == 4; }));
    driver
        .Expect(IDD_PAUSE_GPRS,
                [](DialogProbe& p) {
                  p.Type(IDC_PAUSE_GPRS_EDIT2, L"5");
                  p.Click(IDOK);
                })
        .ExpectMessage(kStrGprsPaused);
    d.Command(ID_MAIN_PAUSAR_GPRS);
    // Closing the main window before this message arrives would leave its expectation pending.
    ASSERT_TRUE(PumpUntil(d, [&] { return driver.Messages().size() == 5; }));
    d.Command(IDCANCEL);
  });
  EXPECT_EQ(RunMainWindow(), IDCANCEL);
  // Catches an expected dialog or message that never appeared.
  EXPECT_EQ(driver.Pending(), 0u);
  // A failed ASSERT in the handler leaves only the handler, so this cleanup still runs and may
  // find no peer. The link and the hooks go before the protocol library they use is freed.
  if (peer) peer->Close();
  SetConnectSequence(nullptr);
  SetBoundExports({});
  SetRoutingServices({});
  FreeLibrary(protocol);
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

}  // namespace
}  // namespace konsol
