// A 5000-line id file imported as a stream and a 5000-id list exported. Baseline: the
// same text scanned for line ends only, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/accessories/accessory_rules.h"

namespace {

const std::string& Text() {
  static const std::string t = [] {
    std::string s;
    for (uint32_t i = 0; i < 5000; ++i) s += "1\t" + std::to_string(4000000000u - i) + "\r\n";
    return s;
  }();
  return t;
}

void BM_Import5000(benchmark::State& state) {
  const std::string& t = Text();
  for (auto _ : state) {
    kn::AccessoryImport im;
    for (size_t at = 0; at < t.size(); at += 4096)
      im.Feed(reinterpret_cast<const uint8_t*>(t.data()) + at, std::min<size_t>(4096, t.size() - at));
    benchmark::DoNotOptimize(im.Ids().size());
  }
}
BENCHMARK(BM_Import5000);

void BM_Export5000(benchmark::State& state) {
  std::vector<uint32_t> ids(5000);
  for (uint32_t i = 0; i < 5000; ++i) ids[i] = 4000000000u - i;
  for (auto _ : state) benchmark::DoNotOptimize(kn::AccessoryExportText(ids.data(), ids.size(), 1));
}
BENCHMARK(BM_Export5000);

void BM_BaselineLineScan(benchmark::State& state) {
  const std::string& t = Text();
  for (auto _ : state) {
    size_t lines = 0;
    for (const char* p = t.data();
         (p = static_cast<const char*>(std::memchr(p, '\n', size_t(t.data() + t.size() - p)))); ++p)
      ++lines;
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_BaselineLineScan);

}  // namespace
