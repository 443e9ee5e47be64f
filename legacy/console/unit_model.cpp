/*
 * Matches the product name held in the unit state against a fixed table to get a model row, and
 * merges a fresh readout into the stored configuration image. Both functions change the state in
 * place, so the caller's lock must cover the whole call.
 */
#include "legacy/console/unit_model.h"

#include <cstring>

#include "common/bytes.h"

namespace konsol {

const char16_t kUnitModelTable[kUnitModelCount][kUnitModelChars] = {
    u"VEK500",  u"VEK501",     u"VEK550",  u"VEK551",     u"VEK520",       u"VEK500+", u"VEK501+",
    u"VEK550+", u"VEK550_SC+", u"VEK551+", u"iVEK",       u"KESTREL",      u"VEK540",  u"VEK540 A/B",
    u"VEK541",  u"VEK510",     u"VEK511",  u"R700_Modem", u"R700_Modem_D", u"VEK500N", u"VEK501N"};

namespace {
// Positions in kUnitModelTable: inserting or moving rows there means changing these too.
constexpr size_t kModemRow = 17, kModemDRow = 18, kAbRow = 13, kPlainRow = 12;

// The product name field as it stands: at most its room, to the first zero.
size_t NameLength(const uint8_t* field) {
  size_t n = 0;
  while (n < kInfoProductNameChars && (field[2 * n] | field[2 * n + 1])) ++n;
  return n;
}

bool NameEquals(const uint8_t* field, size_t length, const char16_t* row) {
  for (size_t i = 0; i < length; ++i)
    if (char16_t(field[2 * i] | (field[2 * i + 1] << 8)) != row[i]) return false;
  // Demands a whole match, so VEK500 doesn't match the VEK500+ row. A longer name already failed
  // in the loop at the row's terminator, which keeps the index inside the row.
  return row[length] == 0;
}
}  // namespace

void LookupUnitModel(UnitState& state) {
  uint8_t* name = state.unitInfoCopy + kInfoProductName;
  const size_t length = NameLength(name);
  state.modelIndex = kUnknownModel;
  for (size_t i = 0; i < kUnitModelCount; ++i) {
    if (!NameEquals(name, length, kUnitModelTable[i])) continue;
    // This variant takes row 17 and its stored name is rewritten to match; clearing the field
    // first removes the leftover _D. The A/B row changes only the index, from 13 to 12.
    if (i == kModemDRow) {
      state.modelIndex = kModemRow;
      std::memset(name, 0, kInfoProductNameChars * 2);
      for (size_t c = 0; kUnitModelTable[kModemRow][c]; ++c)
        kn::Store<char16_t>(name, 2 * c, kUnitModelTable[kModemRow][c]);
    } else {
      state.modelIndex = uint8_t(i == kAbRow ? kPlainRow : i);
    }
    return;
  }
}

void UnpackUnitParameters(UnitState& state, const qlp::UnitReadout& readout) {
  struct Range {
    size_t begin, end;  // kept, [begin, end)
  };
  static constexpr Range kKept[] = {{885, 891}, {1342, 1542}, {1582, 1622}};
  // Bytes 0 to 58 are kept as well. The copies cover 59 to 884, 891 to 1341, 1542 to 1581, and
  // 1622 to the end.
  size_t from = 59;
  for (const Range& r : kKept) {
    std::memcpy(state.unitConfigImage.bytes + from, readout.image.bytes + from, r.begin - from);
    from = r.end;
  }
  std::memcpy(state.unitConfigImage.bytes + from, readout.image.bytes + from, qlp::kConfigImageSize - from);
}

}  // namespace konsol
