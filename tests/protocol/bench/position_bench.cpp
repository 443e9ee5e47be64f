// Position reports decoded per second: a typical live report with block A, block B, an extra
// block and a block list (cells, events), through the frame layer and on its own.
#include <benchmark/benchmark.h>

#include <vector>

#include "plugins/protocol/records.h"
#include "protocol/portable/protocol_fixture.h"

namespace {
int KN_CDECL Sink(ProtocolContext*, int, const void*, int) { return 0; }

struct Out {
  std::vector<uint8_t> v;
  Out& U8(unsigned x) {
    v.push_back(uint8_t(x));
    return *this;
  }
  Out& U16(unsigned x) { return U8(x).U8(x >> 8); }
  Out& U32(uint32_t x) { return U16(x & 0xFFFF).U16(x >> 16); }
};

std::vector<uint8_t> TypicalReport() {
  Out r;
  r.U8(0x12).U8(0x05).U16(1234).U32((8000u << 17) | (14u << 12)).U32(uint32_t(-23550000)).U32(uint32_t(-46633000));
  r.U32(0x8000A5A5u).U8(72).U8(0x03);
  for (int i = 0; i < 8; ++i) r.U8(0x10 + i);  // block A
  for (int i = 0; i < 8; ++i) r.U8(0x20 + i);  // block B
  r.U16(0x0123).U16(0x0045).U16(7).U16(8);     // words C
  r.U16(16);                                   // extra block
  for (int i = 0; i < 16; ++i) r.U8('a' + i);
  r.U8(2);                                       // blocks
  r.U8(2).U16(6 + 6 * 11).U8(1).U32(724).U8(5);  // cells
  for (int i = 0; i < 6; ++i) r.U32(1000 + i).U32(2000 + i).U16(30 + i).U8(40 + i);
  r.U8(5).U16(10 * 10);  // events
  for (int i = 0; i < 10; ++i) r.U8(0xC1).U16(i).U16(i + 1).U16(i + 2).U8(i).U16(0);
  return r.v;
}

// A live report as the unit frames it.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& report) {
  return kn_test::UnitFrame(kn_test::Message(0xA0, 0x31, 0x0000162E, report));
}

void LiveReportsThroughFeed(benchmark::State& state) {
  ProtocolContext* c = ProtocolCreate(Sink, nullptr, nullptr, nullptr);
  const std::vector<uint8_t> frame = Frame(TypicalReport());
  for (auto _ : state) ProtocolFeed(c, frame.data(), int(frame.size()));
  state.SetItemsProcessed(int64_t(state.iterations()));
  ProtocolDestroy(c);
}
BENCHMARK(LiveReportsThroughFeed);

void DecodePositionReport(benchmark::State& state) {
  ProtocolContext* c = ProtocolCreate(Sink, nullptr, nullptr, nullptr);
  const std::vector<uint8_t> report = TypicalReport();
  kn::PositionRecord record;
  std::vector<uint8_t> extra;
  kn::DecodePositionReport(c, report.data(), int(report.size()), 0, &record, &extra);
  if (record.bytes[kn::pos::CellCount] != 6 || record.bytes[kn::pos::EventCount] != 10 || extra.size() != 16)
    state.SkipWithError("the report does not decode as built");
  for (auto _ : state) {
    kn::DecodePositionReport(c, report.data(), int(report.size()), 0, &record, &extra);
    benchmark::DoNotOptimize(record.bytes[kn::pos::CellCount]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  ProtocolDestroy(c);
}
BENCHMARK(DecodePositionReport);
}  // namespace
