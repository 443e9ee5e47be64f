#pragma once
// Helpers of the legacy link tests: a test cipher behind the host's function type, and the
// framing of a message as a unit sends it.
#include <cstdint>
#include <vector>

#include "legacy/qlp_protocol/codec.h"

namespace qlp_test {

// AES-128 with a fixed test key, in place over whole blocks.
void QLP_STDCALL TestEncrypt(const uint8_t* in, uint8_t* out, uint16_t length);
void QLP_STDCALL TestDecrypt(const uint8_t* in, uint8_t* out, uint16_t length);

// Frames a plain message (head included) as the unit would: optional encryption, CRC, escaping.
std::vector<uint8_t> UnitFrame(const std::vector<uint8_t>& message, bool encrypt = false);
// A message with the given head and payload.
std::vector<uint8_t> Message(uint8_t header, uint8_t command, uint32_t deviceId, const std::vector<uint8_t>& payload);
// De-frames one framed frame back to its plain message (decrypting when needed); empty on failure.
std::vector<uint8_t> Unframe(const uint8_t* bytes, size_t n);

}  // namespace qlp_test
