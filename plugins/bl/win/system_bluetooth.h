#pragma once
// The Windows Bluetooth API behind the plug-in's seam, loaded at run time.
#include "plugins/bl/bluetooth_api.h"

namespace kn {
BluetoothApi& SystemBluetoothApi();
}
