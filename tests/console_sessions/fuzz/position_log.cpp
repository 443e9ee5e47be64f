// Position log files as outside input: any bytes, read from memory as a file.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "console/sessions/position_log_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  kn::PositionLogMeta meta;
  std::vector<kn::LoadedPosition> records;
  if (kn::ReadPositionLog(f, &meta, &records)) {
    for (const kn::LoadedPosition& r : records) {
      if (r.record.size() != size_t(kn::kPositionRecordSize)) __builtin_trap();
      if (!r.extra.empty() && r.extra.size() != size_t(r.record[138] | (r.record[139] << 8))) __builtin_trap();
    }
  }
  std::fclose(f);
  return 0;
}
