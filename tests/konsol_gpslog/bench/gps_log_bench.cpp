// Parse and export speed of GPS logs of 10k and 100k fixes; bytes per second are the figure.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "legacy/console/gpslog/gps_log.h"
#include "legacy/console/gpslog/gps_texts.h"

namespace {

// Every fix is the same five sentences, 331 bytes in all, so 10,000 fixes make about 3.3 MB and
// the cost per fix stays even. Only the GGA starts a record; the others add to it.
std::string NmeaLog(int fixes) {
  std::string s;
  for (int i = 0; i < fixes; ++i) {
    s += "$GPGGA,123519.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
         "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
         "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n"
         "$GPGSV,2,2,08,04,10,100,30,05,20,200,31,09,30,300,32,24,40,050,33*70\r\n"
         "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*6A\r\n";
  }
  return s;
}

std::vector<uint8_t> BinaryLog(int fixes) {
  std::vector<uint8_t> b(size_t(fixes) * konsol::kGpsBinaryRecordSize);
  for (int i = 0; i < fixes; ++i) {
    uint8_t* p = &b[size_t(i) * konsol::kGpsBinaryRecordSize];
    // Each fix moves by 0.00001 degree, a step a float can still tell apart at these values. Over
    // 100,000 fixes that is about one degree, so the coordinates stay in range.
    const float lat = -23.5f + i * 1e-5f, lon = -46.6f + i * 1e-5f;
    std::memcpy(p + 4, &lat, 4);
    std::memcpy(p + 8, &lon, 4);
    // Eight satellites and a fix status of 1, which the parser turns into fix mode 3. The KML
    // export places no other mode, so without it BM_BuildKml would time an almost empty document.
    p[28] = 8;
    p[29] = 1;
  }
  return b;
}

// The text and the record buffer are made before the loop, so just the parsing is timed. The
// buffer is sized by the record count, which is at least the number of fixes parsed.
void BM_ParseNmea(benchmark::State& state) {
  const std::string text = NmeaLog(int(state.range(0)));
  std::vector<konsol::GpsFixRecord> fixes(konsol::CountNmeaRecords(text));
  for (auto _ : state) benchmark::DoNotOptimize(konsol::ParseNmeaLog(text, fixes.data(), fixes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseNmea)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseBinary(benchmark::State& state) {
  const auto data = BinaryLog(int(state.range(0)));
  std::vector<konsol::GpsFixRecord> fixes(size_t(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(konsol::ParseBinaryGpsLog(data.data(), data.size(), fixes.data(), fixes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_ParseBinary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BuildKml(benchmark::State& state) {
  const auto data = BinaryLog(int(state.range(0)));
  std::vector<konsol::GpsFixRecord> fixes(size_t(state.range(0)));
  // The records are parsed once, outside the timed loop.
  konsol::ParseBinaryGpsLog(data.data(), data.size(), fixes.data(), fixes.size());
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string kml = konsol::BuildGpsKml(fixes.data(), fixes.size());
    // The rate is of KML written, not of log read, so the sizes are summed over the iterations.
    // Allocating the string is part of the time.
    bytes += kml.size();
    benchmark::DoNotOptimize(kml.data());
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_BuildKml)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The list's texts: ten cells per fix, the formatting part of filling the list.
void BM_RowTexts(benchmark::State& state) {
  const auto data = BinaryLog(int(state.range(0)));
  std::vector<konsol::GpsFixRecord> fixes(size_t(state.range(0)));
  konsol::ParseBinaryGpsLog(data.data(), data.size(), fixes.data(), fixes.size());
  for (auto _ : state)
    for (size_t i = 0; i < fixes.size(); ++i) benchmark::DoNotOptimize(konsol::GpsFixRow(fixes[i], i));
  // Counts fixes rather than bytes: one iteration formats every row of the log, and the rate is
  // rows per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixes.size()));
}
BENCHMARK(BM_RowTexts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
