#pragma once
// The firmware side of a simulated legacy unit: it rebuilds every downloaded image from its
// chunks and checks the start frame, each chunk's address (by file type and memory layout)
// and size (by link), and the end frame's CRC, size, type and flag. It can refuse chunk k
// of the next download or fall silent from it. Frames it does not take go to the responder
// installed before it (the configuration side's identity, for one).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/legacy_unit.h"

namespace kn_sim {

class LegacyFirmwareUnit {
 public:
  // chunkSize: the data size every chunk but the last must have; layoutFlag: the memory
  // layout the unit's identity told the library.
  LegacyFirmwareUnit(LegacyUnit& unit, size_t chunkSize, bool layoutFlag = false);

  struct Image {
    uint8_t type = 0, flag = 0;
    uint32_t padded = 0;
    std::vector<uint8_t> bytes;  // rebuilt in order
    size_t chunks = 0;
    bool ended = false;
    std::vector<std::string> faults;  // whatever did not match
  };
  std::vector<Image> Images();

  // The next download's chunk k (from 0): refused with this reason, or never answered
  // (nor any frame after it).
  void NakChunk(int k, uint8_t reason);
  void SilentFromChunk(int k);

  static uint32_t Address(uint8_t type, bool layoutFlag, uint32_t offset);

 private:
  bool Answer(const LegacySeen& f, LegacyAnswers& out);

  LegacyResponder previous_;
  size_t chunkSize_;
  bool layoutFlag_;
  std::mutex m_;
  std::vector<Image> images_;
  int nakChunk_ = -1, silentChunk_ = -1, chunk_ = 0;
  uint8_t nakReason_ = 0;
  bool silent_ = false;
};

}  // namespace kn_sim
