// The exports and the detail texts over 10,000 and 50,000 records. Baseline: writing the
// same number of bytes to a file in one piece, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "console/positions/csv_writer.h"
#include "console/positions/export_file.h"
#include "console/positions/kml_writer.h"
#include "console/positions/position_detail.h"
#include "console/positions/position_export.h"
#include "console/positions/viewer_rules.h"
#include "console/sessions/sessions.h"

namespace {

// Replaces the language library with generated names, so the benchmarks need no resources. The
// character-by-character widening is right because the text is plain ASCII.
std::u16string Text(uint32_t id) {
  std::string s = "Field " + std::to_string(id);
  return std::u16string(s.begin(), s.end());
}

// Builds a record whose position, counters and sequence vary with seq, so that the rows aren't
// identical. seq has 16 bits, enough for 50,000 different records; beyond 65,535 they would
// repeat.
std::vector<uint8_t> Record(uint16_t seq) {
  std::vector<uint8_t> r(kn::kPositionRecordSize, 0);
  for (int i = 0; i < 32; ++i) r[size_t(i)] = 0xFF;  // every field present
  kn::Put16(&r[44], seq);
  r[76] = 1;
  // The sum is a signed int, stored as its 32-bit two's complement: seq 7 gives -23550513.
  kn::Put32(&r[56], uint32_t(-23550520 + seq));
  kn::Put32(&r[60], uint32_t(-46633309 - seq));
  kn::Put32(&r[108], seq * 10u);
  r[91] = uint8_t(seq % 120);
  r[704] = 1;
  kn::Put16(&r[706], 3);
  // The three entries counted at offset 706 lie 20 bytes apart, at 708, 728 and 748.
  for (int e = 0; e < 3; ++e) kn::Put32(&r[708 + 20 * size_t(e)], 0xC1);
  r[6001] = 1;
  r[6003] = 10;
  r[6004] = 31;
  return r;
}

// Owns a session built by hand, without a link or services. The destructor clears the records
// while their list still exists, then frees both lists and the session that contains them.
struct Session {
  explicit Session(int n) {
    s = new kn::DeviceSession();
    kn::ListInit(&s->sendQueue);
    kn::ListInit(&s->positions);
    s->positions.elementSize = int32_t(sizeof(kn::PositionEntry));
    for (int i = 0; i < n; ++i) kn::AppendPositionEntry(s, Record(uint16_t(i)).data(), nullptr);
  }
  ~Session() {
    kn::ClearPositionList(s);
    kn::ListFree(&s->positions);
    kn::ListFree(&s->sendQueue);
    delete s;
  }
  kn::DeviceSession* s;
};

// Both sets are built on the first call and kept until the program ends, outside the timed loops.
// Any count other than 10000 gets the large set, so a new size needs its own entry here.
Session& Records(int n) {
  static Session small(10000), large(50000);
  return n == 10000 ? small : large;
}

std::u16string Scratch(const char* name) {
  std::string p = (std::filesystem::temp_directory_path() / name).string();
  return std::u16string(p.begin(), p.end());
}

std::vector<int> Rows(int columns) {
  std::vector<int> rows;
  for (int i = 0; i < columns; ++i) rows.push_back(i);
  return rows;
}

void BM_CsvExport(benchmark::State& state) {
  Session& s = Records(int(state.range(0)));
  const std::vector<int> rows = Rows(int(state.range(1)));
  const std::u16string path = Scratch("kn_bench.csv");
  kn::FieldTextSource source = kn::FieldSourceOf(s.s, &Text);
  // Each pass replaces the same file, so the size read after the loop is that of a single export.
  for (auto _ : state) benchmark::DoNotOptimize(kn::ExportCsv(path.c_str(), s.s, rows, source, kn::AsciiOnly));
  state.counters["bytes"] = double(std::filesystem::file_size(std::string(path.begin(), path.end())));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CsvExport)
    ->Args({10000, 4})
    ->Args({10000, 64})
    ->Args({50000, 4})
    ->Args({50000, 64})
    ->Unit(benchmark::kMillisecond);

void BM_KmlExport(benchmark::State& state) {
  Session& s = Records(int(state.range(0)));
  const std::u16string path = Scratch("kn_bench.kml");
  for (auto _ : state) {
    // Building the points is part of the measured work. front() and back() need at least one
    // point, which the filled sessions are there to supply.
    std::vector<kn::KmlPoint> points = kn::BuildKmlPoints(s.s);
    benchmark::DoNotOptimize(kn::WriteKml(points.data(), int(points.size()), points.front().sequence,
                                          points.back().sequence, path.c_str(), 255, 0));
  }
  state.counters["bytes"] = double(std::filesystem::file_size(std::string(path.begin(), path.end())));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KmlExport)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The same number of bytes as an export, written in one piece.
void BM_BaselineWrite(benchmark::State& state) {
  // Allocated before the loop, so that only opening, writing and committing are timed. The sizes
  // used are 1,048,576 and 16,777,216 bytes.
  const std::string bytes(size_t(state.range(0)), 'x');
  const std::u16string path = Scratch("kn_bench.raw");
  for (auto _ : state) {
    kn::ExportFile out(path);
    out.Write(bytes);
    benchmark::DoNotOptimize(out.Commit());
  }
}
BENCHMARK(BM_BaselineWrite)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_ShowPositionDetail(benchmark::State& state) {
  const std::vector<uint8_t> r = Record(7);
  kn::DetailSource src;
  src.fields.loadString = &Text;
  for (auto _ : state) benchmark::DoNotOptimize(kn::BuildPositionDetail(r.data(), nullptr, src));
}
BENCHMARK(BM_ShowPositionDetail)->Unit(benchmark::kMicrosecond);

void BM_ListDetailWith32Filters(benchmark::State& state) {
  const std::vector<uint8_t> r = Record(7);
  kn::PositionFilterSet filters;
  // Takes the first 32 filterable rows; once the count is 32 the remaining rows are passed over.
  for (int i : kn::FilterableRows())
    if (filters.count < 32) filters.Set(int32_t(kn::PositionColumnTable[i].fieldId), 4, 0, 255);
  kn::FieldTextSource source;
  source.loadString = &Text;
  for (auto _ : state) benchmark::DoNotOptimize(kn::FieldDetailRows(r.data(), filters, source));
}
BENCHMARK(BM_ListDetailWith32Filters)->Unit(benchmark::kMicrosecond);

}  // namespace
