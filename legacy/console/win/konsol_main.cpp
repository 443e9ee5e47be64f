// Konsol.exe: the one application object.
#include "legacy/console/win/konsol_app.h"

static Cvek_KonsolApp theApp;
FW_WIN_MAIN()
