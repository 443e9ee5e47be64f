/*
 * Routes configuration menu commands to their pages through a table of command and tab, with
 * separate runners for event selection and the defaults reset.
 */
#include "legacy/console/config/win/config_page.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"

namespace konsol {
namespace {
// The main window's flag: a file is asked for until one was loaded offline.
uint8_t& AskForConfigFile(CWnd* main) {
  // Static because a reference to it is returned and must outlive the call.
  static uint8_t withoutWindow = 1;
  return main ? static_cast<Cvek_KonsolDlg*>(main)->m_askForConfigFile : withoutWindow;
}
}  // namespace

void RegisterConfigCommands() {
  for (const ConfigPageCommand& c : kConfigPageCommands) {
    // Copied so that the lambda holds the tab itself, not a reference to the table entry.
    const int tab = c.tab;
    SetDialogCommand(c.command, [tab](CWnd* main) { return OpenConfigurationPage(tab, main, AskForConfigFile(main)); });
  }
  SetDialogCommand(ID_MAIN_SELECIONAR_EVENTOS,
                   [](CWnd* main) { return SelectEventsPage(main, AskForConfigFile(main)); });
  SetDialogCommand(ID_MAIN_RESETAR_PARA_PARAMETROS_DEFAULT, [](CWnd* main) {
    RunDefaultsReset(main ? main->GetSafeHwnd() : nullptr);
    return INT_PTR(IDOK);
  });
}

}  // namespace konsol
