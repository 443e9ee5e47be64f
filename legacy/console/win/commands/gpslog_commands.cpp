#include "legacy/console/dvr/win/dvr_ctrl_dlg.h"
#include "legacy/console/gpslog/win/gps_dialogs.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

void RegisterGpsLogCommands() {
  // The GPS log list is for serial links only, whatever sends the command.
  SetDialogCommand(ID_MAIN_EMULADOR_DE_GPS, [](CWnd* mainWindow) -> INT_PTR {
    int32_t kind;
    {
      UnitStateGuard s;
      kind = s->currentLinkKind;
    }
    if (kind != kLinkUart && kind != kLinkUsb) return IDCANCEL;
    return RunGpsDataList(mainWindow);
  });
  SetDialogCommand(ID_MAIN_CONTROLE_DVR, [](CWnd* mainWindow) -> INT_PTR {
    CDvrCtrl dvr(mainWindow);
    return dvr.DoModal();
  });
}

}  // namespace konsol
