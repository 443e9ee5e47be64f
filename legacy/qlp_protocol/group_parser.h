#pragma once
// Parameter-group replies of a legacy unit into the UnitReadout. Every layout is a list of
// image offsets read in order; the widths come from the image table.
#include <cstddef>
#include <cstdint>

#include "common/code_page.h"
#include "legacy/qlp_protocol/unit_readout.h"

namespace qlp {

enum class GroupOp : uint8_t {
  kValue,         // the field at offset, by its width
  kRange,         // every field from offset up to arg (the start of the last)
  kFlag,          // u8 stored as 0 or 1
  kClamp,         // u8, values above arg stored as 0
  kLengthText,    // u8 length n, n bytes
  kKeepText,      // as kLengthText; length 0 leaves the field as it was
  kFixedText,     // arg bytes
  kHex,           // 16 bytes as 32 hex digits
  kPasswordFlag,  // image byte 4 := 1 when the first text's first byte is non-zero
  kIdentity,      // serial, two firmwares, SIM state, u32, two identity texts
  kIdentityFull,  // as kIdentity, the wireless module after the u32
  kWireless,      // u8 length, name, build time
};

struct GroupStep {
  GroupOp op;
  uint16_t offset;
  uint16_t arg;
};

struct GroupLayout {
  uint8_t group;
  const GroupStep* steps;
  size_t count;
};

// The layout of a group number, or null when it has none.
const GroupLayout* FindGroupLayout(uint8_t group);

struct GroupParser {
  const kn::CodePage* codePage;
  // Chunk addresses of a file download: from the second firmware's build time of the last
  // identity parsed.
  uint8_t memoryLayout = 1;

  // Stores the reply by its first byte. Reads past length give zeros; each text is stored
  // within its field. False when the group has no layout (nothing is stored).
  bool Parse(const uint8_t* payload, size_t length, UnitReadout& readout);
};

}  // namespace qlp
