#include "legacy/console/win/konsol_commands.h"

namespace konsol {

void RegisterPositionLogCommands() {}

}  // namespace konsol
