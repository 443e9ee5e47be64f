#pragma once
// The Bluetooth transport's process-wide state, threads and slots (Windows shell).
#include <windows.h>

#include <string>

#include "plugins/bl/bluelink.h"
#include "plugins/bl/bluetooth_api.h"

extern "C" {
int KN_CDECL BluelinkScan(TransportEventCallback callback, int mode);
int KN_CDECL BluelinkPair(TransportEventCallback callback, const kn::BluetoothDeviceRecord* device);
int KN_CDECL BluelinkWatch(TransportEventCallback callback);
int KN_CDECL BluelinkStop(void);
int KN_CDECL BluelinkSend(int port, const uint8_t* data, int length);
int KN_CDECL BluelinkRemoveDevice(const kn::BluetoothDeviceRecord* device);
int KN_CDECL BluelinkAuthenticate(const uint8_t* address);
int KN_CDECL BluelinkSetAddress(int port, const uint8_t* address);
}

namespace kn {
// Dll_MainEntry: state back to not started, settings of the module's folder, the slots.
void BluelinkEnter(PluginRecord* record);
// The end of the library: the radio is closed.
void BluelinkLeave();
// Reads "<folder>bl.ini" (folder ends with a backslash): [BLUETOOTH] Passkey.
void BluelinkLoadSettings(const std::wstring& folder);
// The stack behind the slots; null puts the system's back (tests plug a simulated radio in).
void BluelinkUseApi(BluetoothApi* api);
// The port readers' reads (ReadFile); tests wrap it to fail a read as a vanished port's does.
using BluelinkPortRead = BOOL (*)(int port, HANDLE handle, void* buffer, DWORD size, DWORD* read);
void BluelinkSetPortRead(BluelinkPortRead read);
// Busy state: 0 idle, 1 scanning, 2 pairing.
int BluelinkBusy();
}  // namespace kn
