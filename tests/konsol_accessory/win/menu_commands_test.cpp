// Konsol's main window opens the accessory, output, expander, buzzer and GPRS pause dialogs
// from its menu.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/routing.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

int32_t QLP_STDCALL Accept(int32_t, void*) { return 0; }
int32_t QLP_STDCALL Closed() { return 0; }

TEST(KonsolMenu, OpensTheDialogsOfItsCommands) {
  HINSTANCE before = AfxGetResourceHandle();
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  ASSERT_NE(lus, nullptr);
  AfxSetResourceHandle(lus);
  ProtocolExports e;
  e.sendCommand = Accept;
  e.close = Closed;
  SetBoundExports(e);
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
    PostMessageW(d.Hwnd(), kNotifyWindowMessage, kNotifyIdentityRead, 0);
    d.Pump();
    for (const Case& c : cases) {
      driver.Expect(c.dialog, [](DialogProbe& p) {
        PostMessageW(p.Hwnd(), WM_CLOSE, 0, 0);
        p.Pump();
      });
      d.Command(int(c.command));
    }
    d.Command(IDCANCEL);
  });
  EXPECT_EQ(RunMainWindow(), IDCANCEL);
  std::vector<UINT> shown = driver.Shown();
  EXPECT_EQ(shown, (std::vector<UINT>{IDD_MAIN, IDD_ACC_CONFIG_INFO, IDD_OUTPUT_SET, IDD_EXIO_OUTPUT, IDD_BUZZER,
                                      IDD_PAUSE_GPRS}));
  SetConnectSequence(nullptr);
  SetBoundExports({});
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

}  // namespace
}  // namespace konsol
