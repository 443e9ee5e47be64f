#pragma once
// The device operation runner and the value dialogs, as the main window and the feature
// dialogs call them. Everything works on CurrentSession unless a session is named.
#include <windows.h>

#include <cstdint>

#include "console/ops/op_rules.h"

namespace kn {

struct DeviceSession;

// Runs one DeviceOperation on CurrentSession in the progress dialog; true when it ended
// with OK.
bool RunDeviceOperation(int32_t op);
// Password entry for the configuration editor's password parameters (ids 0 and 3); on OK
// the output holds up to 8 wide characters, zero-filled.
bool RunPasswordInput(int32_t parameterId, uint8_t output[16]);
// Asks for the unit's password until it accepts one (10 attempts); true when it did.
bool RunPasswordVerify(DeviceSession* session);
bool RunHourMeterDialog(uint32_t* output);
bool RunOdometerDialog(uint32_t* output);
// The output test and the accessory-port data dialogs.
void RunOutputDialog();
void RunRs232Dialog();

}  // namespace kn
