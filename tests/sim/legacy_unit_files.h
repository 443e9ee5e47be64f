#pragma once
// The file side of a simulated legacy unit: file downloads and aiding uploads are kept and
// checked (chunk addresses, lengths, the end frame's CRC), log reads answered with parts the
// test gives. Installed as the unit's responder; every other frame keeps its answers.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "tests/sim/legacy_unit.h"

namespace kn_sim {

class LegacyFileUnit {
 public:
  explicit LegacyFileUnit(LegacyUnit& unit);

  struct Download {
    uint32_t padded = 0;
    uint8_t type = 0, flag = 0;
    std::map<uint32_t, std::vector<uint8_t>> chunks;  // by unit address
    bool ended = false;
    bool crcGood = false;  // the end frame's CRC and size match the chunks
  };
  struct Upload {
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
    bool ended = false;
    bool crcGood = false;
  };

  std::vector<Download> Downloads();
  std::vector<Upload> Uploads();
  // The image of a download: its chunks in address order.
  static std::vector<uint8_t> Image(const Download& d);

  // Refuse (NAK 0x52) the chunk with this index of the next download (from 0); -1: none.
  void NakChunk(int index);
  // Log parts for '<' reads; '<' [0] announces their count.
  void SetLogParts(const std::vector<std::vector<uint8_t>>& parts);

 private:
  bool Answer(const LegacySeen& f, LegacyAnswers& out);
  std::mutex m_;
  std::vector<Download> downloads_;
  std::vector<Upload> uploads_;
  int nakChunk_ = -1, chunkIndex_ = 0;
  std::vector<std::vector<uint8_t>> logParts_;
  size_t logNext_ = 0;
};

}  // namespace kn_sim
