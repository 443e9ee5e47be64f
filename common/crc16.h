#pragma once
// CRC-16/XMODEM (poly 0x1021, init 0, no reflection, no final xor): the frame check of
// both unit protocols.
#include <cstddef>
#include <cstdint>

namespace kn {
uint16_t Crc16Xmodem(const uint8_t* data, size_t length, uint16_t crc = 0);
}
