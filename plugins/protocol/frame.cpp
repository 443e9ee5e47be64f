#include <cstring>
#include <mutex>
#include <new>

#include "common/bytes.h"
#include "common/crc16.h"
#include "common/frame_escape.h"
#include "plugins/protocol/command_table.h"
#include "plugins/protocol/protocol.h"

namespace {
// The cipher keeps one key and state for the whole process, so set-key-then-transform
// runs under one lock across all contexts.
std::mutex g_cipherLock;
CipherSetKeyFn g_setKey = nullptr;
CipherTransformFn g_encrypt = nullptr;
CipherTransformFn g_decrypt = nullptr;
}  // namespace

namespace kn {

uint8_t* BeginMessage(ProtocolContext* c, uint8_t type) {
  c->build[0] = c->header;
  c->build[1] = type;
  Put32(c->build + 2, c->deviceId);
  return c->build + 6;
}

int FinishMessage(ProtocolContext* c, int payloadLength) {
  if (payloadLength < 0 || payloadLength > kMaxPayload) return 0;
  return EncodeFrameV4(c, 6 + payloadLength);
}

int EncodeFrameV4(ProtocolContext* c, int n) {
  uint8_t* msg = c->build;
  if (n < 1 || n + 2 > kMaxMessage) return 0;
  if (c->key[0] != 0) {
    const int m = n - 1;
    const int p = (m + 15) & ~15;
    // The padded message and its CRC must fit before anything is encrypted in place.
    if (p + 1 + 2 > kMaxMessage) return 0;
    {
      // Another link's ProtocolCreate may replace the pointers: read them under the lock only.
      std::lock_guard<std::mutex> lock(g_cipherLock);
      if (!g_setKey || !g_encrypt) return 0;
      std::memset(msg + n, 0, size_t(p - m));
      msg[0] = uint8_t(msg[0] + 0x10);
      msg[5] = uint8_t(msg[5] | ((p - m) << 4));
      g_setKey(c->key);
      g_encrypt(msg + 1, msg + 1, uint16_t(p));
    }
    n = p + 1;
  }
  const uint16_t crc = Crc16Xmodem(msg, size_t(n));
  c->descriptor.crc = crc;
  Put16(msg + n, crc);
  n += 2;

  return int(WriteFramed(msg, size_t(n), c->descriptor.bytes));
}

int DeframeChunk(ProtocolContext* c, const uint8_t* data, int length) {
  if (length <= 0) return 0;
  const DeframeState state{c->receive, kMaxMessage, &c->currentLength, &c->escapePending};
  const DeframeStep step = Deframe(state, data, size_t(length));
  if (step.ended) c->completedLength = step.frameLength;
  return int(step.consumed);
}

int ReceiveFrame(ProtocolContext* c, const uint8_t* data, int length) {
  const int consumed = DeframeChunk(c, data, length);
  if (c->completedLength == 0) return consumed;
  int n = c->completedLength;
  c->completedLength = 0;
  uint8_t* f = c->receive;
  if (n < 8) return consumed;
  const uint16_t crc = Get16(f + n - 2);
  if (Crc16Xmodem(f, size_t(n - 2)) != crc) return consumed;
  if (f[0] >= 0xB0 && f[0] <= 0xBF) {
    if (c->key[0] == 0) return consumed;
    const int m = n - 3;
    if (m % 16 != 0) return consumed;
    {
      std::lock_guard<std::mutex> lock(g_cipherLock);
      if (!g_setKey || !g_decrypt) return consumed;
      g_setKey(c->key);
      g_decrypt(f + 1, f + 1, uint16_t(m));
    }
    const int pad = f[5] >> 4;
    // A pad count that eats into the head would leave no message to take.
    if (n - pad < 8) return consumed;
    n -= pad;
    f[0] = uint8_t(f[0] - 0x10);
    f[5] &= 0x0F;
  }
  c->receivedCrc = crc;
  c->header = f[0];
  c->receivedType = f[1];
  c->deviceId = Get32(f + 2);
  const int payload = n - 8;
  std::memmove(f, f + 6, size_t(payload));
  DispatchMessage(c, payload);
  return consumed;
}

}  // namespace kn

extern "C" {

ProtocolContext* KN_CDECL ProtocolCreate(ProtocolEventCallback callback, CipherSetKeyFn setKey,
                                         CipherTransformFn encrypt, CipherTransformFn decrypt) {
  auto* c = new (std::nothrow) ProtocolContext;
  if (!c) return nullptr;
  std::memset(c, 0, sizeof *c);
  c->callback = callback;
  c->deviceId = 0xFFFFFFFFu;
  {
    std::lock_guard<std::mutex> lock(g_cipherLock);
    g_setKey = setKey;
    g_encrypt = encrypt;
    g_decrypt = decrypt;
  }
  return c;
}

void KN_CDECL ProtocolDestroy(ProtocolContext* context) { delete context; }

FrameDescriptor* KN_CDECL ProtocolBuildCommand(ProtocolContext* c, int command, const void* param) {
  FrameDescriptor* d = &c->descriptor;
  d->command = command;
  d->length = 0;
  if (const kn::CommandRow* row = kn::FindCommand(command)) {
    d->timeout = row->timeout;
    d->length = row->build ? row->build(c, param) : 0;
  }
  return d;
}

void KN_CDECL ProtocolFeed(ProtocolContext* c, const uint8_t* data, int length) {
  if (!c || !data) return;
  int off = 0;
  while (off < length) off += kn::ReceiveFrame(c, data + off, length - off);
}

// The reader may be decrypting with the old key on its own thread: the key changes under the
// cipher lock, so a frame is decrypted with one whole key.
void KN_CDECL ProtocolSetKey(ProtocolContext* c, const uint8_t* key) {
  std::lock_guard<std::mutex> lock(g_cipherLock);
  std::memcpy(c->key, key, 16);
}

uint16_t KN_CDECL ProtocolCrc16(const uint8_t* data, int length) {
  return length > 0 ? kn::Crc16Xmodem(data, size_t(length)) : 0;
}

}  // extern "C"

namespace kn {
void FillProtocolRecord(PluginRecord* record) {
  static const PluginSlot slots[] = {Slot(&ProtocolCreate), Slot(&ProtocolDestroy), Slot(&ProtocolBuildCommand),
                                     Slot(&ProtocolFeed),   Slot(&ProtocolSetKey),  Slot(&ProtocolCrc16)};
  FillPluginRecord(record, PluginKindProtocol, kProtocolVersion, slots);
}
}  // namespace kn
