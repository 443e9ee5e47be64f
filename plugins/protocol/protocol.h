#pragma once
// Protocol plug-in: per-link context, frame layer of the current unit protocol, slots.
#include <cstdint>

#include "plugins/plugin_api.h"

constexpr int kMaxMessage = 1024;       // message with its CRC
constexpr int kMaxEncodedFrame = 2050;  // 0x01, every byte escaped, 0x04

// Last built frame. The console copies the first 14 bytes and the encoded bytes.
struct FrameDescriptor {
  int32_t command;
  int32_t length;   // encoded length; 0 = not built
  int32_t timeout;  // reply time-out in ms; 0 = no reply awaited
  uint16_t crc;     // CRC of the message as sent: the acknowledgement key
  uint8_t bytes[kMaxEncodedFrame];
};
static_assert(offsetof(FrameDescriptor, crc) == 12);
static_assert(offsetof(FrameDescriptor, bytes) == 14);

struct ProtocolContext {
  ProtocolEventCallback callback;
  uint8_t receive[kMaxMessage];  // frame being received; after a frame is taken, its payload
  int32_t currentLength;
  int32_t completedLength;
  uint8_t escapePending;
  uint8_t receivedType;
  uint16_t receivedCrc;
  uint32_t deviceId;      // 0xFFFFFFFF until a frame is taken
  uint8_t key[16];        // encryption is on while key[0] != 0
  uint8_t header;         // plain header byte of the last frame taken
  uint8_t capability[6];  // capability bytes 1-6
  FrameDescriptor descriptor;
  uint8_t build[kMaxMessage];
};

// Message types of the current protocol that the frame layer itself knows.
enum : uint8_t {
  MsgAck = 0x02,
  MsgNak = 0x03,
};

// ProtocolEventCode
enum ProtocolEventCode : int {
  EvtAck = 0,
  EvtNak = 1,
  EvtParameterSet = 3,
  EvtDeviceInfo = 6,
  EvtStoredPositionRange = 20,
  EvtStoredPosition = 21,
  EvtWaypointBlock = 22,
  EvtAccessoryIds = 24,
  EvtGpsFieldTestData = 31,
  EvtTestIdentity = 32,
  EvtTestGsr = 34,
  EvtTestIo = 35,
  EvtTestRs232 = 36,
  EvtTestGps = 37,
  EvtTest433 = 39,
  EvtTestGprs = 40,
  EvtTestTemperature = 41,
  EvtTestVoltage = 42,
  EvtPositionReport = 48,
  EvtPoll2A = 49,
  EvtPoll53 = 50,
};

extern "C" {
ProtocolContext* KN_CDECL ProtocolCreate(ProtocolEventCallback callback, CipherSetKeyFn setKey,
                                         CipherTransformFn encrypt, CipherTransformFn decrypt);
void KN_CDECL ProtocolDestroy(ProtocolContext* context);
FrameDescriptor* KN_CDECL ProtocolBuildCommand(ProtocolContext* context, int command, const void* param);
void KN_CDECL ProtocolFeed(ProtocolContext* context, const uint8_t* data, int length);
void KN_CDECL ProtocolSetKey(ProtocolContext* context, const uint8_t* key);
uint16_t KN_CDECL ProtocolCrc16(const uint8_t* data, int length);
}

namespace kn {
constexpr uint32_t kProtocolVersion = 117;
void FillProtocolRecord(PluginRecord* record);

// Builders: write the head (header byte, type, device id) and return the payload start.
uint8_t* BeginMessage(ProtocolContext* context, uint8_t type);
// Encodes the message of 6 + payloadLength bytes in the build buffer; 0 when it does not fit.
int FinishMessage(ProtocolContext* context, int payloadLength);
// Room left for payload in the build buffer, keeping space for the CRC.
constexpr int kMaxPayload = kMaxMessage - 6 - 2;

// Frame layer, exposed for tests.
int EncodeFrameV4(ProtocolContext* context, int messageLength);
int DeframeChunk(ProtocolContext* context, const uint8_t* data, int length);
// One receive step over the chunk; returns the bytes consumed.
int ReceiveFrame(ProtocolContext* context, const uint8_t* data, int length);

// Delivers one event through the context's callback.
inline void Emit(ProtocolContext* context, int code, const void* data, int length) {
  if (context->callback) context->callback(context, code, data, length);
}

// Payload dispatch by message type; payload is at context->receive.
void DispatchMessage(ProtocolContext* context, int payloadLength);
}  // namespace kn
