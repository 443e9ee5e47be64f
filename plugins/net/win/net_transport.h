#pragma once
// Network transport: one TCP or UDP server, client numbers, readers and the five slots.
#include "plugins/plugin_api.h"

extern "C" {
int KN_CDECL NetStart(TransportEventCallback callback, int port, int mode);
void KN_CDECL NetStop();
int KN_CDECL NetSend(int client, const uint8_t* data, int length);
int KN_CDECL NetCloseClient(int client);
int KN_CDECL NetSetTimeout(int client, int seconds);
}

namespace kn::net {
// Dll_MainEntry: forgets the transport state (the client list keeps its mutex) and fills the record.
void ResetState();
void FillNetRecord(PluginRecord* record);
}  // namespace kn::net
