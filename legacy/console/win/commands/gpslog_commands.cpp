/*
 * Installs the runners of the GPS emulator and DVR commands; the DVR dialog lives on the stack for
 * one modal run under the main window.
 */
#include "legacy/console/dvr/win/dvr_ctrl_dlg.h"
#include "legacy/console/gpslog/win/gps_dialogs.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

void RegisterGpsLogCommands() {
  SetDialogCommand(ID_MAIN_EMULADOR_DE_GPS, RunGpsEmulatorCommand);
  SetDialogCommand(ID_MAIN_CONTROLE_DVR, [](CWnd* mainWindow) -> INT_PTR {
    CDvrCtrl dvr(mainWindow);
    return dvr.DoModal();
  });
}

}  // namespace konsol
