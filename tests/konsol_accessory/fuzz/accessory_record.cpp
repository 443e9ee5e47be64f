// The record an accessory sends through the unit: taken, shown, read back, its check byte
// and its settings list, whatever its length and bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "legacy/console/accessory/accessory_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace konsol;
  AccessoryRecord record{};
  AccLists lists;
  if (!TakeAccessoryRecord(record, lists, data, size)) return 0;
  if (lists.sync.count > kAccListCapacity || lists.broadcast.count > kAccListCapacity) std::abort();
  (void)AccessoryCheckByte(record);
  const AccFieldTexts t = AccessoryFieldTexts(record);
  const AccFieldInput in{t.radioOutput, t.channel,       t.voltageLimit,    t.key, t.interval, t.parent,
                         t.parentLink,  t.reviewUserKey, t.reviewDefaultKey};
  AccessoryRecord back = record;
  if (!ReadAccessoryFields(back, lists, in)) {
    // Shown fields read back as they were; the lists are written as they stand.
    for (size_t i = 4; i < kAccessoryRecordSize; ++i) {
      const bool list = i == kAccListCounts || (i >= kAccSyncList && i < kAccModuleText);
      if (!list && back[i] != record[i]) std::abort();
    }
  }
  const std::vector<std::u16string> values = AccSpecValues(record, u"V", u"F", Latin1AccCodePage());
  for (size_t row = 0; row < values.size(); ++row)
    (void)StoreAccSpecValue(back, record[kAccType], int(row), values[row], u"V", Latin1AccCodePage());
  return 0;
}
