// The console's share of the point and id-list transfers: the rules' work per point, block
// and id, to set against the link's time per frame; and the list rows of the largest lists.
#include <benchmark/benchmark.h>

#include <memory>

#include "legacy/console/idlists/id_lists.h"
#include "legacy/console/points/point_ex.h"
#include "legacy/console/points/point_list.h"

namespace {

using namespace konsol;

// 2000 points loaded one per answer (a .wp load or a read's table filled).
void BM_PointLoad2000(benchmark::State& state) {
  auto table = std::make_unique<WaypointTable>();
  qlp::WaypointEntry e{};
  for (auto _ : state) {
    *table = {};
    PointList list;
    list.Start();
    list.OnReply(*table, 1138);
    list.StartLoad();
    for (int i = 0; i < 2000; ++i) {
      e.field[0] = i + 1;
      list.LoadPoint(e);
      benchmark::DoNotOptimize(list.OnReply(*table, 1139));
    }
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_PointLoad2000);

// The list's texts for 2000 points.
void BM_PointRows2000(benchmark::State& state) {
  qlp::WaypointEntry e{};
  e.field[2] = -8200000;
  for (auto _ : state)
    for (int i = 0; i < 2000; ++i) {
      e.field[0] = i;
      benchmark::DoNotOptimize(PointRowTexts(e));
    }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_PointRows2000);

// 2000 records written in blocks of 20.
void BM_ExWrite2000(benchmark::State& state) {
  auto t = std::make_unique<WaypointExTable>();
  *t = {};
  t->pointCount = 2000;
  for (auto _ : state) {
    int32_t s = kExIdle;
    uint8_t awaiting = 0;
    StartExWrite(*t, s, awaiting);
    while (OnExBlockWritten(*t, s, awaiting).kind == ExWriteStep::Send) {
    }
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ExWrite2000);

// 5061 ids read and written in blocks of 20.
void BM_Ids5061BothWays(benchmark::State& state) {
  auto lists = std::make_unique<AccessoryIdLists>();
  AccessoryIdReply reply{};
  for (auto _ : state) {
    *lists = {};
    IdListStep step = StartIdRead(*lists);
    while (step.kind == IdListStep::Send) {
      reply.total = kAccessoryListCapacity[step.type];
      reply.count = uint16_t(std::min<int>(20, reply.total - step.first));
      step = OnIdReadBlock(*lists, reply);
    }
    step = StartIdWrite(*lists);
    while (step.kind == IdListStep::Send) step = OnIdWriteAck(*lists);
  }
  state.SetItemsProcessed(state.iterations() * 2 * 5061);
}
BENCHMARK(BM_Ids5061BothWays);

// 5000 ids of list 1: the file written and read back; the first id deleted (the rest move up
// and are numbered again).
void BM_Ids5000FileAndDelete(benchmark::State& state) {
  auto lists = std::make_unique<AccessoryIdLists>();
  *lists = {};
  for (uint32_t i = 0; i < 5000; ++i) AppendId(*lists, 1, 200000 + i);
  const std::string file = FormatIdFile(*lists);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatIdFile(*lists));
    benchmark::DoNotOptimize(LoadIdFile(*lists, file));
    DeleteId(*lists, 1, 0);
    AppendId(*lists, 1, 1);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(file.size()) * 2);
}
BENCHMARK(BM_Ids5000FileAndDelete);

}  // namespace
