#pragma once
// The main window's dialog commands: each feature installs the runners of the menu commands
// that open its dialogs (SetDialogCommand), in its own file under win/commands/.
namespace konsol {

void RegisterConnectCommands();
void RegisterConfigCommands();
void RegisterFirmwareCommands();
void RegisterPositionLogCommands();
void RegisterPointCommands();
void RegisterGpsLogCommands();
void RegisterAccessoryCommands();

inline void RegisterKonsolCommands() {
  RegisterConnectCommands();
  RegisterConfigCommands();
  RegisterFirmwareCommands();
  RegisterPositionLogCommands();
  RegisterPointCommands();
  RegisterGpsLogCommands();
  RegisterAccessoryCommands();
}

}  // namespace konsol
