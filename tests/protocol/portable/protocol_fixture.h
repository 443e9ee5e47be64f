#pragma once
// Shared helpers for protocol tests: a recording callback, and frames built by hand.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "common/crc16.h"
#include "plugins/cipher/cipher_slots.h"
#include "plugins/protocol/protocol.h"

namespace kn_test {

struct Event {
  ProtocolContext* context;
  int code;
  std::vector<uint8_t> data;
  bool isNull;
  int length;
};

std::vector<Event>& Events();
int KN_CDECL RecordEvent(ProtocolContext* context, int code, const void* data, int length);

struct ContextPtr {
  ProtocolContext* p;
  ContextPtr() : p(ProtocolCreate(RecordEvent, CipherSetKey, CipherEncryptEcb, CipherDecryptEcb)) { Events().clear(); }
  ~ContextPtr() { ProtocolDestroy(p); }
  ProtocolContext* operator->() { return p; }
  operator ProtocolContext*() { return p; }
};

// A message: header, type, device id, payload.
std::vector<uint8_t> Message(uint8_t header, uint8_t type, uint32_t deviceId, const std::vector<uint8_t>& payload);
// Frames a message as a unit would: optional encryption with key, CRC, escaping.
std::vector<uint8_t> UnitFrame(std::vector<uint8_t> message, const uint8_t* key = nullptr);
// Removes framing and escapes (for inspecting what the encoder wrote).
std::vector<uint8_t> Unescape(const uint8_t* frame, int length);

inline void Feed(ProtocolContext* c, const std::vector<uint8_t>& bytes) {
  ProtocolFeed(c, bytes.data(), int(bytes.size()));
}

}  // namespace kn_test
