#pragma once
// Windows Sockets start-up for a module's application object.
#include <windows.h>

#include "framework/app.h"

// Starts Windows Sockets version 1.1 for this module; false when the socket layer is
// unavailable. A successful start is undone when the module is unloaded.
BOOL AfxSocketInit();

// Application object of a module that talks over sockets: its start is refused, with a
// message (string 101 of the resource module), when Windows Sockets cannot be started.
class CSocketApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};
