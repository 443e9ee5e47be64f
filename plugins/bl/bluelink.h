#pragma once
// The Bluetooth transport's record, events and slot types.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/plugin_api.h"

namespace kn {

constexpr uint32_t kBluelinkVersion = 104;
constexpr uint32_t kBluelinkSlotCount = 8;

// Handed to the scan callback and back to BluelinkPair and BluelinkRemoveDevice.
constexpr int kBtNameChars = 42;
struct BluetoothDeviceRecord {
  char16_t name[kBtNameChars];  // zero-filled; at most 41 characters kept
  uint8_t address[8];           // u64: six address bytes, the upper two zero
};
static_assert(offsetof(BluetoothDeviceRecord, address) == 84);
static_assert(sizeof(BluetoothDeviceRecord) == 92);

enum BluelinkEvent : int {
  BlPortOpened = 1,
  BlRadioLost = 2,  // never sent by this plug-in; hosts still take it as the radio gone
  BlPortLost = 3,
  BlReceived = 4,
  BlNoRadio = 5,
  BlDeviceFound = 6,
  BlScanDone = 7,
  BlPairNoDeviceInfo = 8,
  BlPairAuthFailed = 9,
  BlPairServiceFailed = 10,
  BlPaired = 11,
};

// Results of BluelinkAuthenticate.
constexpr int kBlAuthOk = 0;
constexpr int kBlAuthNoRadio = 5;
constexpr int kBlAuthUnknownDevice = 8;
constexpr int kBlAuthFailed = 9;

constexpr int kBlBusy = -997;
constexpr int kBlWatchRefused = -996;

constexpr uint64_t kBtAddressMask = 0xFFFFFFFFFFFFull;

// The six address bytes of an argument, lowest first.
uint64_t BtAddress(const uint8_t* bytes6);
BluetoothDeviceRecord MakeDeviceRecord(const std::u16string& name, uint64_t address);
uint64_t RecordAddress(const BluetoothDeviceRecord& record);

// The connection handshake a unit echoes on its Bluetooth serial port.
constexpr char kBtHandshake[] = "AT+BTCONN\r";
constexpr int kBtHandshakeLength = 10;
static_assert(sizeof kBtHandshake - 1 == kBtHandshakeLength);
bool ContainsHandshake(const uint8_t* reply, int length);

// A SERIALCOMM value that is a Bluetooth serial port: its COM number, else -1.
int BluetoothComPort(const std::u16string& valueName, const std::u16string& data);

// The pairing passkey setting: 1 to 16 decimal digits, else the built-in default.
constexpr char16_t kDefaultPasskey[] = u"5173";
std::u16string PasskeyOrDefault(const std::u16string& setting);

}  // namespace kn

extern "C" {
typedef int(KN_CDECL* BluelinkScanFn)(TransportEventCallback callback, int mode);
typedef int(KN_CDECL* BluelinkPairFn)(TransportEventCallback callback, const kn::BluetoothDeviceRecord* device);
typedef int(KN_CDECL* BluelinkWatchFn)(TransportEventCallback callback);
typedef int(KN_CDECL* BluelinkStopFn)(void);
typedef int(KN_CDECL* BluelinkSendFn)(int port, const uint8_t* data, int length);
typedef int(KN_CDECL* BluelinkRemoveDeviceFn)(const kn::BluetoothDeviceRecord* device);
typedef int(KN_CDECL* BluelinkAuthenticateFn)(const uint8_t* address);
typedef int(KN_CDECL* BluelinkSetAddressFn)(int port, const uint8_t* address);
}
