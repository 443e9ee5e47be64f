#pragma once
// The host's position-file operations 0..6.
#include <cstdint>

namespace kn {

enum PosFileOperation : uint32_t {
  POSOP_DECODE = 0,
  POSOP_FREE = 1,
  POSOP_COPY = 2,
  POSOP_SET_RECORD_FILE = 3,
  POSOP_SET_LOG_FILE = 4,
  POSOP_EXPORT_KML = 5,
  POSOP_SET_LABELS = 6,
};

// a and b as the operation takes them; 0 or a negative result code.
int32_t PosFileOperate(uint32_t operation, void* a, void* b);

}  // namespace kn
