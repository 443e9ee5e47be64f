#pragma once
// Protocol event routing: what each acknowledgement, refusal, reply and report of a unit means
// for its session, and the small wrappers that build the argument records of device commands.
#include <cstdint>

#include "plugins/plugin_api.h"

namespace kn {

struct DeviceSession;

// The console's ProtocolEventCallback, handed to ProtocolCreate for every session.
int KN_CDECL OnProtocolEvent(ProtocolContext* context, int code, const void* data, int n);

// The extra block of a record delivered by the protocol plug-in (valid during the callback).
const uint8_t* DeliveredExtra(const uint8_t* record);

// Command wrappers; each ends in QueueCommand and returns its result.
bool SendPasswordCommand(DeviceSession* session, const char16_t* password);
bool ReadStoredPositionsCommand(uint16_t first, uint16_t last, DeviceSession* session);
bool OutputTestCommand(DeviceSession* session);
bool ReadWaypointsCommand(uint16_t start, DeviceSession* session);
bool WriteWaypointsNext(DeviceSession* session);
bool TestGpsCommand(DeviceSession* session, uint8_t option);
bool ReadAccessoryIdsCommand(uint16_t start, DeviceSession* session);
bool CanFileDataCommand(DeviceSession* session, const uint8_t* bytes, int32_t n, uint32_t offset);

}  // namespace kn
