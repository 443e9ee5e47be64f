#pragma once
// Windows Sockets start-up for a module's application object.
#include <windows.h>

// Starts Windows Sockets version 1.1 for this module; false when the socket layer is
// unavailable. A successful start is undone when the module is unloaded.
BOOL AfxSocketInit();
