/*
 * Supplies the connect sequence that the main window runs at start and when reconnecting, and the
 * runners of the password, PIN, scan and accessory text dialogs. These dialog runners ignore the
 * window passed to them, so their dialogs are built without an explicit parent.
 */
#include "framework/module_folder.h"
#include "legacy/console/acctext/win/acc_text_process_dlg.h"
#include "legacy/console/acctext/win/acc_trans_send_dlg.h"
#include "legacy/console/connect/win/scan_device_dlg.h"
#include "legacy/console/connect/win/sel_connect_mode_dlg.h"
#include "legacy/console/prompts/win/input_password_dlg.h"
#include "legacy/console/prompts/win/secret_dlgs.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"

namespace konsol {

void RegisterConnectCommands() {
  SetConnectSequence([](HWND main) { return RunConnectSequence(main, fw::ModuleFolder()); });
  SetDialogCommand(ID_MAIN_SENHA_DO_MODULO, [](CWnd*) { return CDevPassword().DoModal(); });
  SetDialogCommand(ID_MAIN_SIM_PIN, [](CWnd*) { return CPinCode().DoModal(); });
  SetDialogCommand(ID_MAIN_SENHA_SMS, [](CWnd*) {
    // One object: the repeat run compares with the text the first one kept.
    CInputPassword prompt;
    prompt.m_mode = 3;
    INT_PTR result = prompt.DoModal();
    // A first prompt that does not end in OK skips the repeat, and its result goes back to the
    // caller.
    if (result != IDOK) return result;
    prompt.m_mode = 4;
    return prompt.DoModal();
  });
  SetDialogCommand(ID_MAIN_SCAN_DEVICE, [](CWnd*) { return CScanDevice().DoModal(); });
  SetDialogCommand(ID_MAIN_TEXTO_DE_ACESSORIOS, [](CWnd*) { return CAccTextProcess().DoModal(); });
  SetDialogCommand(ID_MAIN_TRANSMISSAO_RS232, [](CWnd*) { return CAccTransSend().DoModal(); });
}

}  // namespace konsol
