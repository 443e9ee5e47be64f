#pragma once
// ParameterImage: a unit's configuration as one fixed 1436-byte record. The console keeps it
// in its configuration files unchanged, so every offset and presence bit is binding.
#include <cstdint>

#include "plugins/protocol/protocol.h"

namespace kn {

constexpr int kParameterImageSize = 1436;
constexpr int kPresenceBytes = 42;     // bitmap at 0-41
constexpr int kParameterValues = 128;  // values from here on
constexpr int kMaxParameterId = 206;
constexpr int kIdBitmapBytes = 32;        // id bitmap of a read reply
constexpr uint8_t kAllParameters = 0xFF;  // sub-code of a full read reply

inline bool HasPresenceBit(const uint8_t* image, int bit) { return (image[bit / 8] >> (bit % 8)) & 1; }
inline void SetPresenceBit(uint8_t* image, int bit) { image[bit / 8] = uint8_t(image[bit / 8] | (1u << (bit % 8))); }

// Decodes the payload of a 0x29 reply with sub-code 0xFF (sub-code, id bitmap, values) into
// image, which is cleared first. Reads only the length bytes given: a value that would run past
// them ends the decoding, and the ids decoded before it are kept.
void DecodeParameterSet(const ProtocolContext* context, const uint8_t* payload, int length, uint8_t* image);

// Handler of 0x29 replies: EvtParameterSet with the image for sub-code 0xFF, with no data
// for any other.
void ReadParameterSet(ProtocolContext* context, const uint8_t* payload, int length);

// Builds the 0x33 write message of every marked parameter of image; the encoded length, or 0
// when the message would not fit in one frame.
int WriteParameterSet(const uint8_t* image, ProtocolContext* context);

}  // namespace kn
