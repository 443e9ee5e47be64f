/*
 * Resets the transport state first, then fills the caller's record with the UART slots; returns 0.
 */
#include <windows.h>

#include "framework/app.h"
#include "framework/sockets.h"
#include "plugins/uartlink/win/uart_transport.h"

class CUartlinkApp : public CSocketApp {};
static CUartlinkApp theApp;
FW_DLL_MAIN()

extern "C" int WINAPI Dll_MainEntry(PluginRecord* record) {
  kn::uart::ResetState();
  kn::uart::FillUartRecord(record);
  return 0;
}
