// A decoded row of any content (texts without terminators, counts past the entries, id list
// totals past their room) through the viewer's field lists and the accessory details.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "legacy/console/poslog/poslog_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  auto row = std::make_unique<kn::PositionRow>();
  std::memset(row->bytes, 'A', sizeof row->bytes);
  const uint8_t model = data[0];
  const size_t at = (size_t(data[1]) | size_t(data[2]) << 8) % kn::kPositionRowSize;
  auto lists = std::make_unique<konsol::AccessoryIdLists>();
  std::memset(lists.get(), 0, sizeof *lists);
  lists->readType = data[3];
  for (size_t t = 0; t < konsol::kAccessoryListTypes; ++t) lists->totals[t] = uint16_t(data[4 + t] * 300);
  const size_t n = std::min(size - 8, kn::kPositionRowSize - at);
  std::memcpy(row->bytes + at, data + 8, n);
  for (size_t l = 0; l < konsol::kFieldListCount; ++l) konsol::FieldListValues(l, model, *row);
  konsol::FreeText(*row);
  const auto copy = std::make_unique<konsol::AccessoryCopy>(konsol::CopyAccessories(*row));
  if (copy->count > kn::kAccessoryEntryCount) __builtin_trap();
  const konsol::AccessoryIdView ids = konsol::ViewAccessoryIds(*lists);
  for (uint32_t i = 0; i < copy->count; ++i) {
    konsol::AccessoryListName(copy->entries[i]);
    if (konsol::AccessoryDetails(copy->entries[i], copy->tagMask, ids).size() > 48) __builtin_trap();
  }
  return 0;
}
