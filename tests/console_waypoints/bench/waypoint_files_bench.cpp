// .nwp files of 2000 records read (with the repeat check) and written whole. Baseline: the
// same bytes read and written by plain stdio in the same run. The unit's link bound for
// the same list: 2000 x 28 bytes at 115200 baud take about 4.9 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/waypoint.h"
#include "console/sessions/sessions.h"
#include "console/waypoints/waypoint_rules.h"

namespace {

std::string Scratch() {
  const std::string d = std::filesystem::temp_directory_path().string() + "/kn_wp_bench";
  std::filesystem::create_directories(d);
  return d;
}

kn::DeviceSession* Full() {
  static kn::DeviceSession* s = [] {
    auto* x = new kn::DeviceSession();
    for (uint32_t i = 0; i < 2000; ++i) {
      x->waypoints[i].id = i + 1;
      x->waypoints[i].group = uint16_t(i % 7);
    }
    x->waypointTotal = 2000;
    return x;
  }();
  return s;
}

void BM_ReadWaypointFile2000(benchmark::State& state) {
  const std::string path = Scratch() + "/full.nwp";
  kn::WriteWaypointFile(std::u16string(path.begin(), path.end()), Full());
  auto* s = new kn::DeviceSession();
  for (auto _ : state) benchmark::DoNotOptimize(kn::ReadWaypointFile(path.c_str(), s));
  delete s;
}
BENCHMARK(BM_ReadWaypointFile2000);

void BM_WriteWaypointFile2000(benchmark::State& state) {
  const std::string path = Scratch() + "/out.nwp";
  for (auto _ : state)
    benchmark::DoNotOptimize(kn::WriteWaypointFile(std::u16string(path.begin(), path.end()), Full()));
}
BENCHMARK(BM_WriteWaypointFile2000);

void BM_BaselineStdio56000(benchmark::State& state) {
  const std::string path = Scratch() + "/raw.bin";
  std::vector<uint8_t> bytes(56000, 7);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
}
BENCHMARK(BM_BaselineStdio56000);

}  // namespace
