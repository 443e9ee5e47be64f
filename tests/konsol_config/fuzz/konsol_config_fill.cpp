// The editor's fill and commits over arbitrary images, models and typed texts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "legacy/console/config/config_file.h"
#include "legacy/console/config/config_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  konsol::ConfigContext ctx{(data[0] & 1) != 0, int8_t(data[1]), int32_t(data[2]) * 3};
  const int tab = data[3] % 16;
  data += 4;
  size -= 4;
  qlp::ConfigImage image{};
  const size_t take = size < sizeof image.bytes ? size : sizeof image.bytes;
  konsol::LoadConfigImageFile(data, take, false, &image);
  konsol::FillParameterRows(tab, ctx, image);
  // The rest, read as text, goes into each row of the tab.
  std::u16string text;
  for (size_t i = take; i + 1 < size; i += 2) text += char16_t(data[i] | data[i + 1] << 8);
  for (int row = 0; const konsol::ConfigRowSpec* spec = konsol::FindConfigRow(tab, row); ++row) {
    konsol::CommitEditValue(*spec, ctx, image, text, true);
    konsol::CommitComboValue(*spec, ctx, image, int(text.size()) - 1, true);
    konsol::ListPreselection(*spec, ctx, image);
    konsol::FormatRowValue(*spec, ctx, image);
  }
  return 0;
}
