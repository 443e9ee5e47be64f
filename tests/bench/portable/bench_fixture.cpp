/*
 * Builds the rows the bench logic takes from item keys and texts, and reads their text back.
 * ItemIndex serves both OptionText and Rows, so a misspelt key throws instead of testing another
 * item.
 */
#include "bench_fixture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kn_test {

int ItemIndex(const char* key) {
  for (int i = 0; i < kn::kBenchItemCount; ++i)
    if (std::strcmp(kn::kBenchItems[i].key, key) == 0) return i;
  throw std::invalid_argument(key);
}

std::u16string OptionText(const char* key, int option) {
  return kn::U16("S" + std::to_string(kn::kBenchItems[ItemIndex(key)].options[option]));
}

std::vector<kn::BenchItemRow> Rows(const std::vector<std::pair<const char*, std::u16string>>& items) {
  std::vector<kn::BenchItemRow> rows;
  for (const auto& [key, text] : items) {
    kn::BenchItemRow r{};
    r.item = uint32_t(ItemIndex(key));
    r.nameId = kn::kBenchItems[r.item].nameId;
    // Longer text is cut; the zeroed row supplies the terminator. Doubling turns UTF-16 units into
    // bytes.
    std::memcpy(r.text, text.data(), std::min<size_t>(text.size(), kn::kBenchRowText - 1) * 2);
    rows.push_back(r);
  }
  return rows;
}

std::u16string Text(const kn::BenchItemRow& row) { return std::u16string(row.text); }

}  // namespace kn_test
