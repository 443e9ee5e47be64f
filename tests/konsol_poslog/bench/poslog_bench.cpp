// The viewer's work at 10k, 50k and 100k records: opening a file (decode, index, the list's
// item texts), the reload one live report causes, one page step (the nine lists' values), and
// the rows' memory. The list box itself is measured under Wine by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "legacy/console/poslog/poslog_rules.h"
#include "legacy/console/text_format.h"
#include "legacy/qlp_protocol/pos_file.h"

namespace {

std::vector<uint8_t> ReportBytes(uint16_t counter) {
  std::vector<uint8_t> r(22 + 8, 0);
  r[0] = 0x01;
  r[1] = 0x01;  // one optional block, as most units send
  kn::Put16(&r[2], counter);
  kn::Put32(&r[8], uint32_t(-23000000 - int32_t(counter)));
  kn::Put32(&r[12], uint32_t(-46600000));
  return r;
}

std::u16string Path(int64_t n) {
  const std::string p = "/tmp/kn_poslog_bench_" + std::to_string(n) + ".gsd";
  return std::u16string(p.begin(), p.end());
}

// A file of n records written in one go.
void WriteFile(int64_t n) {
  std::vector<uint8_t> image(kn::kGsdHeaderSize);
  kn::BuildGsdHeader(7, uint32_t(n), image.data());
  for (int64_t i = 0; i < n; ++i) {
    const auto r = ReportBytes(uint16_t(i));
    const size_t at = image.size();
    image.resize(at + kn::kGsdRecordHead + r.size());
    kn::Put16(&image[at], uint16_t(kn::kGsdRecordHead + r.size()));
    kn::Store<int64_t>(image.data(), at + 2, 1700000000 + i);
    std::copy(r.begin(), r.end(), image.begin() + long(at + kn::kGsdRecordHead));
  }
  const std::u16string p = Path(n);
  FILE* f = std::fopen(std::string(p.begin(), p.end()).c_str(), "wb");
  std::fwrite(image.data(), 1, image.size(), f);
  std::fclose(f);
}

// What a load costs the viewer besides the list box: decode, index, the item texts.
size_t Load(const std::u16string& path, konsol::PositionView& v) {
  kn::PositionRowSet* set = kn::PositionFiles::Instance().Decode(path);
  const uint32_t count = set ? set->count : 0;
  uint32_t cleared = 0;
  konsol::ApplyLoad(v, cleared, count, false, true);
  size_t chars = 0;
  const std::u16string format = u"Posição %s de %s";
  for (uint32_t i = 0; i < v.shown; ++i) {
    const uint8_t* b = set->rows[i].bytes;
    chars += konsol::FormatText(format, {konsol::FieldText(b, 96, 16), konsol::FieldText(b, 0, 48)}).size();
  }
  return chars;
}

void BM_Open(benchmark::State& state) {
  WriteFile(state.range(0));
  for (auto _ : state) {
    konsol::PositionView v;
    benchmark::DoNotOptimize(Load(Path(state.range(0)), v));
  }
  state.counters["records/s"] =
      benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["row_MB"] = double(state.range(0)) * sizeof(kn::PositionRow) / 1e6;
  kn::PositionFiles::Instance().FreeRows();
}

void BM_ReloadPerReport(benchmark::State& state) {
  WriteFile(state.range(0));
  const std::u16string path = Path(state.range(0));
  konsol::PositionView v;
  uint16_t counter = 0;
  for (auto _ : state) {
    const auto r = ReportBytes(counter++);
    kn::AppendGsdRecord(path, r.data(), r.size(), 1800000000, nullptr);
    benchmark::DoNotOptimize(Load(path, v));
  }
  kn::PositionFiles::Instance().FreeRows();
}

void BM_PageStep(benchmark::State& state) {
  WriteFile(state.range(0));
  konsol::PositionView v;
  Load(Path(state.range(0)), v);
  kn::PositionRowSet* set = kn::PositionFiles::Instance().Decode(Path(state.range(0)));
  for (auto _ : state) {
    if (!konsol::PageNext(v)) v.index = 1;
    const kn::PositionRow& row = set->rows[v.index - 1];
    size_t n = 0;
    for (size_t l = 0; l < konsol::kFieldListCount; ++l) n += konsol::FieldListValues(l, 5, row).size();
    benchmark::DoNotOptimize(n);
  }
  kn::PositionFiles::Instance().FreeRows();
}

BENCHMARK(BM_Open)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadPerReport)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageStep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
