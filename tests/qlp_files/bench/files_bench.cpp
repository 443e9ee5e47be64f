// Position-record files: append per report at 10k records, decode time and row memory at 10k
// and 100k records, KML of 10k; a 1 MiB download through the link engine to an in-memory
// unit (the library's own cost per chunk, no transport in the way).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "legacy/qlp_protocol/api.h"
#include "legacy/qlp_protocol/download.h"
#include "legacy/qlp_protocol/file_io.h"
#include "legacy/qlp_protocol/pos_file.h"
#include "legacy/qlp_protocol/pos_kml.h"
#include "qlp_files/portable/fake_link.h"
#include "qlp_files/portable/gsd_fixture.h"

using namespace qlp_test;

namespace {

// The result ends in a slash, so callers append a bare file name.
std::u16string BenchDir() {
  const std::string d = std::filesystem::temp_directory_path().string() + "/qlp_bench/";
  std::filesystem::create_directories(d);
  return U16(d);
}

// The counter shifts position and status so that neighbouring records differ. The high four bits
// of inputs give the number of accessories, so 0x20 has to agree with the two appended below.
std::vector<uint8_t> TypicalReport(uint16_t counter) {
  Report r;
  r.counter = counter;
  r.lat = -23500000 + counter;
  r.lon = -46600000 - counter;
  r.status = 0x80008000u | (counter & 0x7FFF);
  r.flags = 0x01 | 0x02 | 0x04 | 0x08 | 0x10;
  r.inputs = 0x20;
  r.tail.assign(8, 1);
  Append(&r.tail, Accessory(1234, 36, 0x21, 0x55, 0x66));
  Append(&r.tail, Accessory(5678, 244, 0x21, 81, 79));
  r.tail.resize(r.tail.size() + 16, 3);
  r.tail.resize(r.tail.size() + 8, 4);  // cell block
  return r.Bytes();
}

// The counter is 16 bits wide, so in the 100000-record image it wraps and record 65536 equals
// record 0.
std::vector<uint8_t> Image(size_t records) {
  std::vector<std::vector<uint8_t>> reports;
  reports.reserve(records);
  for (size_t i = 0; i < records; ++i) reports.push_back(TypicalReport(uint16_t(i)));
  return GsdImage(7, reports);
}

// The file holds 10000 records when timing starts and gains one with each append. Building and
// writing the image stay outside the timed loop.
void BM_AppendAt10k(benchmark::State& state) {
  const std::u16string path = BenchDir() + u"append.gsd";
  const auto image = Image(10000);
  kn::WriteFileAside(path, image.data(), image.size());
  const auto report = TypicalReport(1);
  for (auto _ : state) {
    if (!kn::AppendGsdRecord(path, report.data(), report.size(), 1700000000, nullptr)) state.SkipWithError("append");
  }
}
BENCHMARK(BM_AppendAt10k)->Unit(benchmark::kMicrosecond);

void BM_Decode(benchmark::State& state) {
  const std::u16string path = BenchDir() + u"decode.gsd";
  const auto image = Image(size_t(state.range(0)));
  kn::WriteFileAside(path, image.data(), image.size());
  for (auto _ : state) {
    kn::PositionRowSet* set = kn::PositionFiles::Instance().Decode(path);
    if (!set) state.SkipWithError("decode");
    benchmark::DoNotOptimize(set);
  }
  // Row memory is worked out as records times row size, not measured.
  state.counters["rows_MiB"] = double(state.range(0)) * kn::kPositionRowSize / (1024.0 * 1024.0);
  state.counters["file_MiB"] = double(image.size()) / (1024.0 * 1024.0);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // Rows are released after the loop, so this call is not part of the measured time.
  kn::PositionFiles::Instance().FreeRows();
}
BENCHMARK(BM_Decode)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Kml10k(benchmark::State& state) {
  const auto image = Image(10000);
  std::string kml;
  for (auto _ : state) {
    // Indexes 0 to 9999 span the whole image. The same string is passed each time, so its size
    // after the loop is that of the last build.
    kn::BuildKml(image.data(), image.size(), 0xFF, 0, 9999, &kml);
    benchmark::DoNotOptimize(kml.data());
  }
  state.counters["kml_KiB"] = double(kml.size()) / 1024.0;
}
BENCHMARK(BM_Kml10k)->Unit(benchmark::kMillisecond);

// 0 while a download runs, 1 after event 6, -1 after event 0; other events leave it unchanged. The
// mutex is needed because the callback runs on another thread than the waiting loop.
int32_t g_done = 0;
std::mutex g_m;
void OnEvent(int32_t event, const void*) {
  if (event == 6 || event == 0) {
    std::lock_guard<std::mutex> l(g_m);
    g_done = event == 6 ? 1 : -1;
  }
}

// kind 4: 400-byte chunks, each written, acknowledged and the next built on the receive thread.
void BM_Download1MiB(benchmark::State& state) {
  FakeUnit unit;
  FakeFactory factory(unit);
  qlp::LegacyApi& api = qlp::LegacyApi::Instance();
  api.SetTransportFactory(&factory);
  const std::u16string path = BenchDir() + u"fw.bin";
  std::vector<uint8_t> file(1 << 20);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 31);
  kn::WriteFileAside(path, file.data(), file.size());
  // The benchmark argument goes into the first field of the open record, so the two registered
  // arguments, 7 and 1, measure two kinds of link.
  qlp::LinkOpenRecord r{int32_t(state.range(0)), 1, 115200, &OnEvent};
  api.Open(&r);
  for (auto _ : state) {
    // Must be cleared before the command goes out; a 1 left from the previous download would end
    // the wait at once.
    g_done = 0;
    kn::DownloadRequest req{};
    req.type = 2;
    // Copies the characters without a terminator; the zero-initialised request supplies it.
    std::memcpy(req.path, path.c_str(), 2 * path.size());
    api.SendCommand(3, &req);
    for (;;) {
      {
        std::lock_guard<std::mutex> l(g_m);
        if (g_done) break;
      }
      // The lock is already released here, so the callback can get in. Polling can add about one
      // sleep to each measured download.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (g_done < 0) state.SkipWithError("refused");
  }
  // Closed while factory and unit still exist, since the API instance outlives both locals.
  api.Close();
  state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
// Wall-clock time is used because the main thread mostly sleeps while other threads do the
// transfer.
BENCHMARK(BM_Download1MiB)->Arg(7)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
