// Parameter writes and group reads: the encoding and parsing alone, and whole exchanges with
// the simulated unit through the link engine, next to the round trip of one acknowledged
// frame on the same link as the baseline.
#include <benchmark/benchmark.h>

#include <cstring>

#include "legacy/qlp_protocol/group_parser.h"
#include "legacy/qlp_protocol/param_write.h"
#include "qlp_replies/portable/link_harness.h"

using namespace qlp;

namespace {

// Fields from id 4 up get a value that depends on the seed and on a running count of such fields;
// lower ids stay zero. Seeds 1 and 2 thus give images that differ in each of these fields: the
// first one has n = 2 or n = 3, so a text starts with 'c' or 'd' and a number with byte 3 or 4.
ConfigImage Image(int seed) {
  ConfigImage im;
  std::memset(im.bytes, 0, sizeof im.bytes);
  int n = seed;
  for (const ImageField& f : kConfigImageFields) {
    if (f.id < 4) continue;
    ++n;
    if (IsTextKind(f.kind)) {
      char16_t text[kMaxFieldChars];
      size_t len = f.kind == FieldKind::kHex ? 32 : FieldChars(f);
      for (size_t i = 0; i < len; ++i)
        text[i] = char16_t(f.kind == FieldKind::kHex ? "0123456789abcdef"[(n + i) % 16] : 'a' + (n + i) % 26);
      WriteFieldText(im.bytes, f, text, len);
    } else {
      for (size_t i = 0; i < f.width; ++i) im.bytes[f.offset + i] = uint8_t(n + i + 1);
    }
  }
  return im;
}

void BM_BuildWholeImageWrite(benchmark::State& state) {
  const ConfigImage a = Image(1), b = Image(2);
  const size_t limit = size_t(state.range(0));
  size_t frames = 0, bytes = 0;
  for (auto _ : state) {
    // Building, summing and freeing the payloads are all timed. The two totals are overwritten on
    // each pass, so the counters describe one build whatever the iteration count.
    auto p = BuildParameterPayloads(a, b, limit, kn::Latin1CodePage());
    frames = p.size();
    bytes = 0;
    for (auto& x : p) bytes += x.size();
    benchmark::DoNotOptimize(p);
  }
  state.counters["frames"] = double(frames);
  state.counters["item_bytes"] = double(bytes);
}
BENCHMARK(BM_BuildWholeImageWrite)->Arg(50)->Arg(500);

void BM_ParseIdentityGroup(benchmark::State& state) {
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  config.SetImage(Image(3));
  // The reply is made once, ahead of the loop, so the figure holds the parsing alone.
  const std::vector<uint8_t> reply = config.GroupReply(kIdentityGroup);
  auto readout = std::make_unique<UnitReadout>();
  GroupParser parser{&kn::Latin1CodePage()};
  for (auto _ : state) {
    parser.Parse(reply.data(), reply.size(), *readout);
    benchmark::DoNotOptimize(readout->simState);
  }
  state.counters["reply_bytes"] = double(reply.size());
}
BENCHMARK(BM_ParseIdentityGroup);

// Link exchanges: arg = link kind.
void BM_LinkRoundTrip(benchmark::State& state) {
  kn_test::LinkRig rig;
  rig.Start(int32_t(state.range(0)), 1.0);
  for (auto _ : state) {
    // Cleared before the command goes out: the event comes from another thread, and a later clear
    // could drop it and leave the wait without its answer.
    kn_test::Recorder().Clear();
    rig.Command(6);  // one '3' frame, acknowledged
    kn_test::Recorder().WaitFor(LEVT_POSITIONS_CLEARED);
  }
  rig.Stop();
}
// Real time, because this thread spends the exchange blocked in WaitFor and its CPU time would
// leave out the waiting.
BENCHMARK(BM_LinkRoundTrip)->Arg(LKIND_TCP_SERVER)->Arg(LKIND_UDP_SERVER)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LinkWholeImageWrite(benchmark::State& state) {
  kn_test::LinkRig rig;
  const int32_t kind = int32_t(state.range(0));
  rig.Start(kind, 1.0);
  const ConfigImage a = Image(1), b = Image(2);
  ConfigWriteRecord rec{&a, &b};
  // Built here just for the counters, with the frame limit of the same link kind; the timed write
  // gets the two images through `rec`, which points to them, so they must outlive the loop.
  const auto payloads = BuildParameterPayloads(a, b, ParameterFrameLimit(kind), kn::Latin1CodePage());
  size_t bytes = 0;
  for (auto& p : payloads) bytes += p.size() + kMessageHeadSize + 2;
  for (auto _ : state) {
    // Puts the unit back to the old image, since the previous pass left it holding `b`. This reset
    // is part of the timed pass.
    rig.config->SetImage(a);
    kn_test::Recorder().Clear();
    rig.Command(5, &rec);
    kn_test::Recorder().WaitFor(LEVT_CONFIG_WRITTEN);
  }
  state.counters["frames"] = double(payloads.size());
  state.counters["message_bytes"] = double(bytes);
  rig.Stop();
}
BENCHMARK(BM_LinkWholeImageWrite)
    ->Arg(LKIND_TCP_SERVER)
    ->Arg(LKIND_UDP_SERVER)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_LinkIdentityRead(benchmark::State& state) {
  kn_test::LinkRig rig;
  rig.Start(LKIND_TCP_SERVER, 1.0);
  rig.config->SetImage(Image(4));
  for (auto _ : state) {
    kn_test::Recorder().Clear();
    rig.Command(2);
    kn_test::Recorder().WaitFor(LEVT_IDENTITY_READ);
  }
  rig.Stop();
}
BENCHMARK(BM_LinkIdentityRead)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LinkAllGroupsRead(benchmark::State& state) {
  kn_test::LinkRig rig;
  rig.Start(LKIND_TCP_SERVER, 1.0);
  rig.config->SetImage(Image(5));
  for (auto _ : state) {
    kn_test::Recorder().Clear();
    rig.Command(36);
    kn_test::Recorder().WaitFor(LEVT_ALL_GROUPS_READ);
  }
  // A constant, not a measurement: it is the number of '2' frames that command 36 sends in the
  // link tests.
  state.counters["frames"] = 19;
  rig.Stop();
}
BENCHMARK(BM_LinkAllGroupsRead)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
