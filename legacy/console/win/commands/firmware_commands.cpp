/*
 * Hands one menu command straight to the firmware download routine as its runner.
 */
#include "legacy/console/firmware/win/download_dlg.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"

namespace konsol {

void RegisterFirmwareCommands() { SetDialogCommand(32785, RunFirmwareDownload); }

}  // namespace konsol
