// A .gsd image of any content: indexed and every record decoded into a row.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "legacy/qlp_protocol/pos_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kn::PositionLabels labels = [] {
    static const char16_t* t[18] = {u"N", u"Y", u"M", u"-", u"S", u"G"};
    kn::PositionLabelSet set{};
    for (int i = 0; i < 6; ++i) set.texts[i] = t[i];
    kn::PositionLabels l;
    l.Set(set);
    return l;
  }();
  // A copy of exactly the input, so reads past it are caught.
  std::vector<uint8_t> image(data, data + size);
  kn::GsdIndex index;
  if (!kn::IndexGsd(image.data(), image.size(), &index)) return 0;
  for (const kn::GsdRecordRef& r : index.records) {
    std::vector<uint8_t> rec(image.begin() + r.offset, image.begin() + r.offset + r.length);
    kn::PositionRow row{};
    kn::DecodePositionRecord(rec.data(), rec.size(), index.deviceId, labels, &row);
  }
  return 0;
}
