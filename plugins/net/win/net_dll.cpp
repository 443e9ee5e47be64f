/*
 * Entry point of the network library; transport state is cleared before its slots are handed out.
 */
#include <windows.h>

#include "framework/app.h"
#include "framework/sockets.h"
#include "plugins/net/win/net_transport.h"

class CnetApp : public CSocketApp {};
static CnetApp theApp;
FW_DLL_MAIN()

extern "C" int WINAPI Dll_MainEntry(PluginRecord* record) {
  kn::net::ResetState();
  kn::net::FillNetRecord(record);
  return 0;
}
