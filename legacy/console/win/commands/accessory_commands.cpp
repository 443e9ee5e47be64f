#include "legacy/console/win/konsol_commands.h"

namespace konsol {

void RegisterAccessoryCommands() {}

}  // namespace konsol
