#pragma once
// Serial transport: the watcher that finds units on serial ports, one reader per port, and
// the three slots.
#include "plugins/plugin_api.h"

extern "C" {
int KN_CDECL UartStart(int mode, int baud, TransportEventCallback callback);
void KN_CDECL UartStop();
int KN_CDECL UartSend(int port, const uint8_t* data, int length);
}

namespace kn::uart {
// Dll_MainEntry: forgets the transport state (the port list keeps its mutex) and fills the record.
void ResetState();
void FillUartRecord(PluginRecord* record);
}  // namespace kn::uart
