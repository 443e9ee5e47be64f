// The transport step of the shutdown, apart from the console state's own header.
#include "console/sessions/sessions.h"
#include "console/start/win/program.h"

namespace kn {
void ProgramSteps::CloseTransport(int linkType) { kn::CloseTransport(linkType); }
}  // namespace kn
