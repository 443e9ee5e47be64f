/*
 * Windows entry of the protocol plugin: passes the caller's record to FillProtocolRecord, returns
 * 0.
 */
#include <windows.h>

#include "framework/app.h"
#include "plugins/protocol/protocol.h"

class CProtocolApp : public CWinApp {};
static CProtocolApp theApp;
FW_DLL_MAIN()

extern "C" int WINAPI Dll_MainEntry(PluginRecord* record) {
  kn::FillProtocolRecord(record);
  return 0;
}
