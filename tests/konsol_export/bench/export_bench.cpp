// The CSV export of 10,000, 50,000 and 100,000 rows (every column, two accessory entries a
// record, one of type 33), and the spreadsheet export's calls into a target that only counts.
// Baseline: reading every row's bytes once (what any export must at least do), same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "legacy/console/export/export_rules.h"

namespace {

// Copies with memcpy because fields start at odd offsets too (25, 41 and 49 within an entry),
// where a direct char16_t store would be misaligned. The loop runs one past the text to write the
// terminator, so "12" takes 6 bytes; field width isn't checked.
void Put(uint8_t* at, const std::string& text) {
  for (size_t i = 0; i <= text.size(); ++i) {
    const char16_t c = i < text.size() ? char16_t(text[i]) : u'\0';
    std::memcpy(at + 2 * i, &c, 2);
  }
}

struct Rows {
  std::vector<kn::PositionRow> rows;
  // Borrows the vector's storage, so a copy of Rows would still point at the original's rows.
  // RowsOf hands out references for that reason.
  kn::PositionRowSet set{0, nullptr};
  explicit Rows(size_t n) : rows(n) {
    std::memset(rows.data(), 0, n * sizeof(kn::PositionRow));
    for (size_t r = 0; r < n; ++r) {
      uint8_t* b = rows[r].bytes;
      // The general fill comes first; the longer or special texts below then overwrite it at their
      // offsets.
      for (uint16_t off : konsol::kExportColumnOffsets) Put(b + off, "12");
      Put(b + 112, "2026-12-26");
      Put(b + 144, "10:00:00");
      Put(b + 176, "-23.550520");
      Put(b + 208, "-46.633309");
      // Text at 272 is the entry count. The second entry keeps its zeroed type byte, so it costs
      // an entry without a text.
      Put(b + 272, "2");
      uint8_t* e = b + kn::kRowAccessoryEntries;
      // Byte 24 is the entry's type; the id text before it has room for 11 characters and a
      // terminator.
      e[24] = konsol::kTagAccessoryType;
      Put(e, "7001");
      Put(e + 25, "-70");
      Put(e + 41, "90%");
      Put(e + 49, "1");
      Put(e + 81, "25");
    }
    set = {uint32_t(n), rows.data()};
  }
};

std::u16string Strings(uint32_t id) {
  const std::string s = "Heading " + std::to_string(id);
  return std::u16string(s.begin(), s.end());
}
std::string Ansi(const std::u16string& t) {
  std::string s(t.size(), '?');
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] < 0x100) s[i] = char(t[i]);
  return s;
}

const Rows& RowsOf(size_t n) {
  // The first call builds all three sets, whichever size was asked for, and they stay in memory.
  // Both users call this before their timed loop, so the building isn't measured. A size other
  // than 10000 or 50000 gets the 100,000 rows.
  static Rows r10k(10000), r50k(50000), r100k(100000);
  return n == 10000 ? r10k : n == 50000 ? r50k : r100k;
}

void BM_ReadRowsBaseline(benchmark::State& state) {
  const Rows& rows = RowsOf(size_t(state.range(0)));
  for (auto _ : state) {
    uint64_t sum = 0;
    // The sum is passed on as the uint64_t start value, so the bytes add up in 64 bits rather than
    // in uint8_t.
    for (const kn::PositionRow& r : rows.rows) sum = std::accumulate(r.bytes, r.bytes + kn::kPositionRowSize, sum);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CsvExport(benchmark::State& state) {
  const Rows& rows = RowsOf(size_t(state.range(0)));
  konsol::ColumnChoice all;
  all.fill(true);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string csv = konsol::BuildPositionsCsv(rows.set, all, Strings, Ansi);
    bytes = csv.size();
    benchmark::DoNotOptimize(csv.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // Size of one finished CSV in units of 1,000,000 bytes, not a rate.
  state.counters["csv_MB"] = double(bytes) / 1e6;
}

class CountingSheet : public konsol::SheetTarget {
 public:
  size_t cells = 0;
  bool Begin() override { return true; }
  bool SetCell(uint32_t, uint32_t, const std::u16string& text) override {
    (void)text;
    ++cells;
    return true;
  }
  bool SetNextColumnWidth(uint32_t, int32_t) override { return true; }
  bool SaveAs(const std::u16string&) override { return true; }
};

void BM_SpreadsheetCallsWithoutTheProgram(benchmark::State& state) {
  const Rows& rows = RowsOf(size_t(state.range(0)));
  konsol::ColumnChoice all;
  all.fill(true);
  size_t cells = 0;
  for (auto _ : state) {
    // A fresh target per iteration keeps the count to one export.
    CountingSheet sheet;
    konsol::ExportPositionsSpreadsheet(rows.set, all, Strings, u"x.xls", sheet);
    cells = sheet.cells;
  }
  // Items are cells here but rows in the other two benchmarks, so their items per second can't be
  // compared directly.
  state.SetItemsProcessed(int64_t(state.iterations() * cells));
}

BENCHMARK(BM_ReadRowsBaseline)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvExport)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpreadsheetCallsWithoutTheProgram)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
