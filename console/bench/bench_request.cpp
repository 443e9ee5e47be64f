/*
 * Answers the self-test plug-in's requests by sending commands to the unit and passing progress
 * and results to the runner dialog. A start request queues a step's command; the outcome comes
 * back through the plug-in's feed, and a later result request turns it into a text or a code for
 * the runner. On the way g_failed keeps the current step's failure, and g_benchPassed drops to 0
 * at the first failure reported, for the finish step to send. BeginBenchRun must set the link and
 * reset these flags before a run.
 */
#include "console/bench/bench_request.h"

#include <cstring>
#include <string>

#include "console/bench/bench_rules.h"
#include "console/config/config_file.h"
#include "console/core/notify_codes.h"
#include "console/sessions/protocol_events.h"
#include "console/sessions/sessions.h"
#include "plugins/bench/bench_items.h"
#include "plugins/protocol/commands.h"
#include "plugins/protocol/records.h"

namespace kn {

std::atomic<uint8_t> g_benchRunning{0}, g_benchPassed{1};

namespace {
BenchHost g_host;
std::atomic<int32_t> g_link{-1};
// The non-zero code fed for the step in progress; 0 while none.
std::atomic<uint32_t> g_failed{0};

void ToRunner(int32_t code, const void* data, int32_t n) {
  if (g_host.notifyRunner) g_host.notifyRunner(code, data, n);
}

void ResultToRunner(uint32_t code) {
  uint8_t b[4];
  std::memcpy(b, &code, 4);
  ToRunner(NotifyBenchResult, b, 4);
}

void TextToRunner(const std::u16string& text) {
  std::u16string t = text;
  t.push_back(u'\0');
  // The size is in bytes and includes the terminator: "OK" goes out as 6.
  ToRunner(NotifyBenchText, t.data(), int32_t(t.size() * sizeof(char16_t)));
}

// Queues on the unit under test; a command that cannot be queued fails its step at once as
// one the unit did not answer.
void Send(int32_t command, const void* argument) {
  SessionRef s = AcquireSession(g_link.load());
  if (!s || !QueueCommand(s.get(), command, argument)) FeedBenchResult(1);
}

// The data is an array of two text pointers, the file path and the alias. Failures are returned
// directly as the step's code, whereas the steps that use Send return 0 and fail through the feed.
int ConfigurationStep(const void* data) {
  SessionRef s = AcquireSession(g_link.load());
  if (!s || !data) return 1;
  const char* const* texts = static_cast<const char* const*>(data);
  int32_t model = 0, variant = 0;
  const int r = ReadConfigFile(texts[0] ? texts[0] : "", *s.get(), true, &model, &variant);
  if (r != 0) {
    const int code = BenchConfigCode(r);
    // BenchConfigCode gives 0 for results it has no code for; 7 stands in, so a failed read never
    // passes as success.
    return code ? code : 7;
  }
  ApplyBenchAlias(s->imageEdit, texts[1]);
  // One presence bit per parameter, eight to a byte: ids 0 and 3 clear bits 0 and 3 of byte 0.
  // This has to happen before the image is queued.
  for (int id : kBenchPasswordParameters) s->imageEdit[id / 8] = uint8_t(s->imageEdit[id / 8] & ~(1u << (id % 8)));
  if (!QueueCommand(s.get(), CmdBenchWriteParameters, s->imageEdit)) return 1;
  return 0;
}
}  // namespace

void InstallBenchHost(const BenchHost& host) { g_host = host; }

void BeginBenchRun(int32_t linkId) {
  g_link = linkId;
  g_failed = 0;
  g_benchRunning = 1;
  g_benchPassed = 1;
}

int32_t BenchUnitLink() { return g_link.load(); }

void FeedBenchResult(uint32_t code) {
  // Kept before the code is fed on, so that a result request following the feed finds it. A 0
  // leaves an earlier failure in place.
  if (code != 0) g_failed = code;
  if (g_host.feed) g_host.feed(FeedResult, &code);
}

void RouteBenchResults() {
  SessionServices s = Services();
  if (!s.benchFeed) return;
  // The wrapper captures the original feed by value and calls it after noting the failure, so the
  // plug-in still receives what it did before.
  auto feed = s.benchFeed;
  s.benchFeed = [feed](int type, const void* data) {
    if (type == FeedResult && data) {
      uint32_t code;
      std::memcpy(&code, data, 4);
      if (code != 0) g_failed = code;
    }
    feed(type, data);
  };
  InstallSessionServices(s);
}

void HandOverTestIdentity(const DeviceSession& s, const uint8_t* record) {
  if (!g_host.feed) return;
  if (s.deviceInfo[offsetof(DeviceInfo, hasField15)])
    g_host.feed(FeedVersions, s.deviceInfo + offsetof(DeviceInfo, bytes15));
  g_host.feed(FeedIdentity, record);
}

int KN_CDECL OnBenchRequest(int step, int type, const void* data) {
  switch (type) {
    case RequestStart: {
      // Cleared before the step sends anything, so a late failure of the step before is not
      // charged to this one.
      g_failed = 0;
      switch (step) {
        case StepCfgPath:
          return ConfigurationStep(data);
        case StepBl: {
          SessionRef s = AcquireSession(g_link.load());
          if (!s) return 1;
          uint8_t address[6];
          // The address is copied out because the session is released before the authentication
          // runs.
          std::memcpy(address, s->deviceInfo + offsetof(DeviceInfo, blAddress), 6);
          s = SessionRef();  // the authentication takes seconds; the unit may go meanwhile
          return BenchBluetoothStep(g_host.authenticate, address);
        }
        case StepGps: {
          SessionRef s = AcquireSession(g_link.load());
          if (!s || !data || !TestGpsCommand(s.get(), *static_cast<const uint8_t*>(data))) FeedBenchResult(1);
          return 0;
        }
        case StepLed:
          if (data) Send(CmdTestLed, data);
          return 0;
        case StepFinish: {
          // First byte: 1 while no failure has been reported. Second byte: the request's own
          // value, or 0 without one.
          const uint8_t finish[2] = {uint8_t(g_benchPassed.load() == 1 ? 1 : 0),
                                     data ? *static_cast<const uint8_t*>(data) : uint8_t(0)};
          Send(CmdTestFinish, finish);
          return 0;
        }
        default: {
          const int32_t command = BenchStepCommand(step);
          if (command >= 0) Send(command, nullptr);
          return 0;
        }
      }
    }
    case RequestWaiting:
      ToRunner(NotifyBenchProgress, nullptr, 0);
      return 0;
    case RequestResult: {
      // Read and cleared in one step, so a failure is reported once.
      const uint32_t failed = g_failed.exchange(0);
      // Measuring steps carry a value where others carry a code. Without the failure test, a
      // voltage step that timed out with code 1 would be shown as "1mv".
      if (step >= StepGprs && step <= StepVoltage && failed == 0 && data) {
        TextToRunner(BenchMeasurementText(step, static_cast<const uint8_t*>(data)));
        return 0;
      }
      uint32_t code = 0;
      if (data) std::memcpy(&code, data, 4);
      // A failure fed for a measuring step arrives as its last value: report the code.
      if (step >= StepGprs && step <= StepVoltage) code = failed;
      if (code != 0) g_benchPassed = 0;
      ResultToRunner(code);
      return 0;
    }
    case RequestAsk: {
      // The question is passed on as its step number in four bytes.
      uint8_t b[4];
      const uint32_t s = uint32_t(step);
      std::memcpy(b, &s, 4);
      ToRunner(NotifyBenchQuestion, b, 4);
      return 0;
    }
    case RequestEnded:
      ToRunner(NotifyBenchDone, nullptr, 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace kn
