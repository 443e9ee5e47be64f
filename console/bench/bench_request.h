#pragma once
// The self-test's requests from the plug-in's test thread, and the hand-overs that feed the
// unit's answers back to it. The unit under test is named by its link id, kept from the
// runner's opening, and looked up for every request: a unit that left gets nothing queued.
#include <atomic>
#include <cstdint>
#include <functional>

#include "plugins/bench/bench_slots.h"

namespace kn {

struct DeviceSession;

// What the requests reach outside the sessions: the plug-in's feed, the Bluetooth plug-in's
// authentication (null without it) and the runner dialog.
struct BenchHost {
  BenchFeedFn feed = nullptr;
  BluelinkAuthenticateFn authenticate = nullptr;
  std::function<void(int32_t code, const void* data, int32_t n)> notifyRunner;
};
void InstallBenchHost(const BenchHost& host);

// The run's state: the unit, and the flags the finish step reads on the test thread.
void BeginBenchRun(int32_t linkId);
int32_t BenchUnitLink();
extern std::atomic<uint8_t> g_benchRunning, g_benchPassed;

// The BenchRequestCallback handed to BenchRun.
int KN_CDECL OnBenchRequest(int step, int type, const void* data);

// A step's result from the event routing or a sender's time-out: fed to the plug-in, and a
// failure is kept for the step's report (the measuring steps report their value otherwise).
void FeedBenchResult(uint32_t code);
// Once the sessions are installed: the results they feed the plug-in keep a failure for the
// step's report too.
void RouteBenchResults();
// The unit's identity answer (76 bytes): the unit's versions first when it has them.
void HandOverTestIdentity(const DeviceSession& session, const uint8_t* record);

// The configuration write of step 3 never carries the two password parameters (0 and 3, the
// texts at 160 and 184): a file saved after a read holds the unit's placeholder for them, not
// its passwords. Their presence bits are the parameter ids.
constexpr int kBenchPasswordParameters[] = {0, 3};

}  // namespace kn
