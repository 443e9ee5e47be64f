#pragma once
// UnitReadout: what the group replies of a legacy unit fill, handed to the host with the
// identity and group-read events: the configuration image, then the unit's identity texts.
#include <cstddef>
#include <cstdint>

#include "legacy/qlp_protocol/config_image.h"

namespace qlp {

constexpr size_t kUnitInfoBlockSize = 648;
constexpr size_t kUnitReadoutSize = 2985;

struct UnitInfoBlock {
  uint8_t bytes[kUnitInfoBlockSize];
};

struct UnitReadout {
  ConfigImage image;
  UnitInfoBlock info;
  uint8_t simState;  // 0-3
};
static_assert(sizeof(UnitReadout) == kUnitReadoutSize);
static_assert(offsetof(UnitReadout, info) == kConfigImageSize);
static_assert(offsetof(UnitReadout, simState) == 2984);

// Readout offsets of the identity texts (wide, terminated) and their sizes in bytes.
struct ReadoutText {
  uint16_t offset;
  uint16_t size;
};
inline constexpr ReadoutText kSerialText{2336, 32};
inline constexpr ReadoutText kMainFirmwareText{2368, 128};
inline constexpr ReadoutText kSecondFirmwareText{2496, 128};
inline constexpr ReadoutText kWirelessText{2624, 128};
inline constexpr ReadoutText kMainFirmwareName{2752, 64};
inline constexpr ReadoutText kSecondFirmwareName{2816, 64};
inline constexpr ReadoutText kSimIdentityText{2880, 64};
inline constexpr ReadoutText kModemIdentityText{2944, 40};
static_assert(kModemIdentityText.offset + kModemIdentityText.size == 2984);

constexpr uint8_t kIdentityGroup = 0xFE;
constexpr uint8_t kIdentityGroupFixed = 0xFF;  // asked when a unit answers 0xFE with 0x0E

struct BuildTime {
  int year, month, day, hour, minute, second;
};
constexpr BuildTime UnpackBuildTime(uint32_t v) {
  return {int(v >> 26) + 2000,   int((v >> 22) & 0xF), int((v >> 17) & 0x1F),
          int((v >> 12) & 0x1F), int((v >> 6) & 0x3F), int(v & 0x3F)};
}

}  // namespace qlp
