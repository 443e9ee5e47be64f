/*
 * Opens the log loader and the position viewer from the menu.
 */
#include "legacy/console/poslog/win/load_pos_log_dlg.h"
#include "legacy/console/poslog/win/position_info_dlg.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

void RegisterPositionLogCommands() {
  SetDialogCommand(ID_MAIN_ABRIR_LOG, [](CWnd* main) { return CLoadPosLog(main).DoModal(); });
  SetDialogCommand(ID_MAIN_INFORMACOES, [](CWnd* main) {
    CPositionInfo viewer(main);
    {
      // The inner block releases the guard before the modal run; held across it, the lock would
      // block other users of the unit state until the dialog closed.
      UnitStateGuard s;
      viewer.m_offline = s->currentLinkKind == kLinkOffline ? 1 : 0;
    }
    return viewer.DoModal();
  });
}

}  // namespace konsol
