/*
 * Connects four menu commands to the waypoint, accessory list and alert dialogs. Each run builds a
 * fresh dialog that is gone when the modal run ends, so no member values carry over to the next.
 */
#include "legacy/console/idlists/win/id_list_dlgs.h"
#include "legacy/console/points/win/waypoint_dlgs.h"
#include "legacy/console/points/win/waypoint_ex_dlg.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"

namespace konsol {

void RegisterPointCommands() {
  SetDialogCommand(ID_MAIN_PONTO_EMBARCADO, [](CWnd*) { return CWayPoint().DoModal(); });
  SetDialogCommand(ID_MAIN_NOVO_PONTO_EMBARCADO, [](CWnd*) { return CWayPointEx().DoModal(); });
  SetDialogCommand(ID_MAIN_CONFIGURAR_LISTA_DE_ACESSORIOS, [](CWnd*) { return CZigDevIDEditor().DoModal(); });
  SetDialogCommand(ID_MAIN_ALERTA_2_4GHZ, [](CWnd*) { return CZigbeeAlert().DoModal(); });
}

}  // namespace konsol
