// A 24-hour NMEA log (one epoch a second, 86400 records) turned into KML points and the
// document, as the log-to-KML dialog does; the parser's rate against a 115200 baud link
// (11520 bytes/s). Baseline: reading the log's records without parsing, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/bytes.h"
#include "console/fieldtest/fieldtest_rules.h"
#include "standins/nmea/nmea_parser.h"

namespace {

// The checksum is the XOR of the characters between "$" and "*", written as two upper-case hex
// digits. With a wrong one, a parser that checks it would drop the sentence and the benchmark
// would measure the wrong work.
std::string Sentence(const char* body) {
  uint8_t sum = 0;
  for (const char* c = body; *c; ++c) sum ^= uint8_t(*c);
  char s[160];
  std::snprintf(s, sizeof s, "$%s*%02X\r\n", body, sum);
  return s;
}

// Builds the five sentences of second i of the day. For i = 3661 the time is 010101 and the
// latitude minutes are 30.661, so neighbouring seconds differ in position as well as time.
std::string Epoch(int i) {
  char b[128];
  std::string out;
  std::snprintf(b, sizeof b, "GPRMC,%02d%02d%02d.00,A,2230.%03d,S,04312.000,W,10.0,0.0,261226,,", i / 3600, i / 60 % 60,
                i % 60, i % 1000);
  out += Sentence(b);
  std::snprintf(b, sizeof b, "GPGGA,%02d%02d%02d.00,2230.%03d,S,04312.000,W,1,06,1.2,15.5,M,,M,,", i / 3600,
                i / 60 % 60, i % 60, i % 1000);
  out += Sentence(b);
  out += Sentence("GPGSA,A,3,03,07,11,19,23,27,,,,,,,2.1,1.2,1.7");
  out += Sentence("GPGSV,2,1,06,03,45,090,41,07,30,120,38,11,60,200,45,19,10,300,30");
  out += Sentence("GPGSV,2,2,06,23,20,045,35,27,70,010,48");
  return out;
}

// The static initialiser writes the log once per process. The benchmarks call this before their
// timed loops, so creating the file is not measured.
const std::string& LogPath() {
  static const std::string path = [] {
    const std::string d = std::filesystem::temp_directory_path().string() + "/kn_gft_bench";
    std::filesystem::create_directories(d);
    const std::string p = d + "/day.txt";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    for (int i = 0; i < 86400; ++i) {
      const std::string e = Epoch(i);
      // One epoch goes into one record, so the log holds 86400 of them.
      kn::AppendNmeaRecord(f, reinterpret_cast<const uint8_t*>(e.data()), uint32_t(e.size()));
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_KmlOf24HourLog(benchmark::State& state) {
  const std::string& path = LogPath();
  size_t bytes = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const std::vector<kn::KmlPoint> points = kn::KmlPointsOfLog(
        f, [](const uint8_t* b, int n, kn::NmeaFix* fix) { kn::ParseIntoRecord(b, size_t(n), fix->bytes); });
    std::fclose(f);
    // The log's 86400 records are more than 16-bit sequence numbers can tell apart, so the range 0
    // to 65535 spans the wrapped numbers as well.
    const std::string doc = kn::KmlDocument(points.data(), int(points.size()), 0, 65535, 255, kn::KmlNameTime);
    bytes = doc.size();
    // Set inside the loop because points does not outlive an iteration; later iterations overwrite
    // the same values.
    state.counters["points"] = double(points.size());
    state.counters["point_bytes"] = double(points.size() * sizeof(kn::KmlPoint));
  }
  state.counters["kml_bytes"] = double(bytes);
  state.counters["log_bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_KmlOf24HourLog)->Unit(benchmark::kMillisecond);

// Opens, reads and closes the same file as the KML benchmark, so the difference between the two is
// the cost of parsing and building the document.
void BM_BaselineReadRecords(benchmark::State& state) {
  const std::string& path = LogPath();
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> r;
    size_t n = 0;
    while (kn::ReadNmeaRecord(f, &r)) ++n;
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_BaselineReadRecords)->Unit(benchmark::kMillisecond);

// The parser and the fix live outside the loop, so just the feeding of one second of data is
// timed. The byte count turns this into a rate that can be set against the link's speed.
void BM_ParseOneSecondOfNmea(benchmark::State& state) {
  const std::string e = Epoch(100);
  kn::NmeaParser p;
  kn::NmeaFix fix;
  std::memset(&fix, 0, sizeof fix);
  for (auto _ : state)
    benchmark::DoNotOptimize(p.Feed(reinterpret_cast<const uint8_t*>(e.data()), e.size(), fix.bytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.size()));
}
BENCHMARK(BM_ParseOneSecondOfNmea);

}  // namespace
