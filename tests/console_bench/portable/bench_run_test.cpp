// Whole runs in one process (on the host under the sanitizers): the plug-in's sequencer on a
// thread of its own asks OnBenchRequest, the unit's answers come back through the hand-overs,
// the runner's part (a wake after each result) is played here, and the unit leaves mid-run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/portable/bench_fixture.h"
#include "common/bytes.h"
#include "console/bench/bench_request.h"
#include "console/core/notify_codes.h"
#include "console_ops/portable/ops_fixture.h"
#include "plugins/bench/bench_items.h"
#include "plugins/bench/bench_sequencer.h"
#include "plugins/protocol/commands.h"

namespace {

kn::BenchSequencer* g_seq = nullptr;
std::mutex g_mu;
std::vector<int32_t> g_notes;

int KN_CDECL Feed(int type, const void* data) {
  g_seq->Feed(type, data);
  return 0;
}

class BenchRun : public kn_ops_test::OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    g_seq = &seq;
    g_notes.clear();
    kn::BenchHost host;
    host.feed = Feed;
    host.notifyRunner = [](int32_t code, const void*, int32_t) {
      {
        std::lock_guard<std::mutex> g(g_mu);
        g_notes.push_back(code);
      }
      // The runner shows a step's end and wakes the test thread for the next one.
      if (code == kn::NotifyBenchResult || code == kn::NotifyBenchText) g_seq->Feed(kn::FeedWake, nullptr);
    };
    kn::InstallBenchHost(host);
    kn::BeginBenchRun(session->linkId);
    plan.built = true;
    plan.failIgnore = 1;
  }
  void TearDown() override {
    kn::InstallBenchHost({});
    g_seq = nullptr;
    OpsTest::TearDown();
  }
  std::vector<int32_t> Notes() {
    std::lock_guard<std::mutex> g(g_mu);
    return g_notes;
  }
  bool Ended() {
    std::vector<int32_t> n = Notes();
    return !n.empty() && n.back() == kn::NotifyBenchDone;
  }
  // Plays the unit until `until` holds or 5 s passed: the identity answer, a pass for every
  // other test. `leaveOn`: the unit goes when this command is queued, unanswered.
  template <typename Until>
  std::vector<int32_t> PlayUnit(int32_t leaveOn, Until until) {
    std::vector<int32_t> seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!until() && std::chrono::steady_clock::now() < end) {
      for (const kn_ops_test::Built& b : Take()) {
        seen.push_back(b.command);
        if (b.command == leaveOn) {
          kn::DropSession(session->linkId);
          seq.Stop();  // as the runner does on the link's loss
          continue;
        }
        if (b.command == CmdTestIdentify) {
          uint8_t record[kn::kTestIdentitySize] = {'V', '1'};
          kn::HandOverTestIdentity(*session.get(), record);
        } else if (b.command != CmdTestFinish) {
          kn::FeedBenchResult(0);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const kn_ops_test::Built& b : Take()) seen.push_back(b.command);  // queued before the end
    return seen;
  }

  kn::BenchPlan plan;
  kn::BenchSequencer seq{plan};
  kn_test::CvSignal signal;
  kn::BenchTimings timings{0, 50};
};

TEST_F(BenchRun, EveryStepOnceThenTheFinish) {
  plan.steps = {kn::StepStart, kn::StepIo, kn::StepRs232, kn::StepFinish};
  seq.Prepare(&signal);
  std::thread t([&] { seq.Run(&kn::OnBenchRequest, timings); });
  const std::vector<int32_t> seen = PlayUnit(-1, [&] { return Ended(); });
  t.join();
  EXPECT_EQ(seen, (std::vector<int32_t>{CmdTestIdentify, CmdTestIo, CmdTestRs232, CmdTestFinish}));
  EXPECT_TRUE(Ended());
  EXPECT_EQ(kn::g_benchPassed.load(), 1);
}

TEST_F(BenchRun, UnitLostMidRunStopsIt) {
  plan.steps = {kn::StepStart, kn::StepIo, kn::StepCfgPath, kn::StepBl, kn::StepRs232, kn::StepFinish};
  seq.Prepare(&signal);
  std::thread t([&] { seq.Run(&kn::OnBenchRequest, timings); });
  const std::vector<int32_t> seen = PlayUnit(CmdTestIo, [&] { return Ended(); });
  t.join();
  EXPECT_EQ(seen, (std::vector<int32_t>{CmdTestIdentify, CmdTestIo})) << "nothing after the unit left";
  EXPECT_TRUE(Ended()) << "the run reports its end";
  EXPECT_FALSE(kn::AcquireSession(session->linkId));
}

}  // namespace
