#pragma once
// The cipher plug-in's three slots over one process-wide key and block state.
#include <cstdint>

#include "plugins/plugin_api.h"

extern "C" {
void KN_CDECL CipherSetKey(const uint8_t* key);
void KN_CDECL CipherEncryptEcb(const uint8_t* in, uint8_t* out, uint16_t length);
void KN_CDECL CipherDecryptEcb(const uint8_t* in, uint8_t* out, uint16_t length);
}

namespace kn {
constexpr uint32_t kCipherVersion = 101;
void FillCipherRecord(PluginRecord* record);
// Blocks covered by a length: a partial last block counts whole; 0 covers none.
inline unsigned CipherBlockCount(uint16_t length) { return length == 0 ? 0u : unsigned(((length - 1) >> 4) + 1); }
}  // namespace kn
