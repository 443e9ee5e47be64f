/*
 * Ties five menu commands to modal dialogs; registering only stores a runner, and no dialog exists
 * until its command arrives.
 */
#include "legacy/console/accessory/win/acc_configure_dlg.h"
#include "legacy/console/outputs/win/output_dlgs.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {
template <class Dialog>
DialogCommand Opens() {
  // Captures nothing, so the runner can be stored and called long after registration.
  return [](CWnd* main) {
    Dialog dlg(main);
    return dlg.DoModal();
  };
}
}  // namespace

void RegisterAccessoryCommands() {
  SetDialogCommand(ID_MAIN_CONFIGURAR_ACESSORIOS, Opens<CAccConfigureInfo>());
  SetDialogCommand(ID_MAIN_PROCESSOS_DE_SAIDAS, Opens<COutputSet>());
  SetDialogCommand(ID_MAIN_CONTROLE_DAS_ENTRADAS_SAIDAS, Opens<CExioOutput>());
  SetDialogCommand(ID_MAIN_CONTROLADOR_DE_BUZZER, Opens<CBuzzerCtrl>());
  SetDialogCommand(ID_MAIN_PAUSAR_GPRS, Opens<CPauseGprs>());
}

}  // namespace konsol
