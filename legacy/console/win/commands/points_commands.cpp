#include "legacy/console/win/konsol_commands.h"

namespace konsol {

void RegisterPointCommands() {}

}  // namespace konsol
