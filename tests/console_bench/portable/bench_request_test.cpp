// The plug-in's requests on an offline session: what each step queues, the configuration
// step, a unit that left, commands that cannot be queued, the measuring steps' reports and
// the hand-overs to the plug-in.
#include "console/bench/bench_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "console/config/config_file.h"
#include "console/core/notify_codes.h"
#include "console_ops/portable/ops_fixture.h"
#include "plugins/bench/bench_items.h"
#include "plugins/protocol/commands.h"
#include "plugins/protocol/protocol.h"
#include "plugins/protocol/records.h"
#include "support/paths.h"

namespace {

// One command as the session code asked for it, with a copy of its argument bytes.
struct Cmd {
  int32_t command;
  std::vector<uint8_t> arg;
};
std::mutex g_mu;
std::vector<Cmd> g_cmds;
// Commands for which Build returns an empty frame, which the session code takes as a command that
// cannot be queued.
std::set<int32_t> g_refuse;
// What reached the plug-in (g_feeds) and the runner (g_notes), each as a code with a copy of its
// data. The copies let a test look at the data after the caller's buffer is gone.
std::vector<std::pair<int, std::vector<uint8_t>>> g_feeds;
std::vector<std::pair<int32_t, std::vector<uint8_t>>> g_notes;
int g_authResult = 0;

// Takes the place of the protocol plug-in's frame builder. It records the command and returns a
// one-byte frame, since a length above 0 is enough for the command to count as built.
FrameDescriptor* KN_CDECL Build(ProtocolContext* c, int command, const void* param) {
  FrameDescriptor& d = c->descriptor;
  d.length = 0;
  // Refused commands return before they are recorded, so g_cmds lists accepted ones only.
  if (g_refuse.count(command)) return &d;
  const uint8_t* p = static_cast<const uint8_t*>(param);
  // No length comes with param, so it is derived from the command. A count larger than the
  // sender's buffer would read past its end, so these numbers must follow the argument sizes.
  size_t n = command == CmdTestFinish ? 2 : command == CmdTestLed || command == CmdTestGps ? 1 : 0;
  if (command == CmdBenchWriteParameters) n = 1436;
  std::lock_guard<std::mutex> g(g_mu);
  g_cmds.push_back({command, p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>()});
  d.bytes[0] = uint8_t(command);
  d.length = 1;
  return &d;
}
int KN_CDECL Feed(int type, const void* data) {
  // The size follows from the feed type, as no length is passed. For other types nothing is copied
  // and the recorded data stays empty.
  size_t n = type == kn::FeedResult ? 4 : type == kn::FeedVersions ? 8 : type == kn::FeedIdentity ? 76 : 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  g_feeds.push_back({type, p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>()});
  return 0;
}
// Tests set g_authResult to choose what the Bluetooth step gets back.
int KN_CDECL Authenticate(const uint8_t*) { return g_authResult; }

// Runs requests against the session of OpsTest with recording callbacks in place of the plug-ins
// and the runner, so a test sees both what was queued and what was reported.
class BenchRequests : public kn_ops_test::OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    services.protocol.build = Build;
    kn::InstallSessionServices(services);
    g_cmds.clear();
    g_refuse.clear();
    g_feeds.clear();
    g_notes.clear();
    kn::BenchHost host;
    host.feed = Feed;
    host.authenticate = Authenticate;
    host.notifyRunner = [](int32_t code, const void* data, int32_t n) {
      const uint8_t* p = static_cast<const uint8_t*>(data);
      g_notes.push_back({code, p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>()});
    };
    kn::InstallBenchHost(host);
    // Requests name no session; the run is tied to this link id here. Dropping the same id is how
    // a test makes the unit leave in the middle of a run.
    kn::BeginBenchRun(session->linkId);
    // Family 1 and type 9 are what a configuration file must carry to be accepted. The tests pass
    // the same pair to ConfigFile.
    session->deviceInfo[0] = 1;  // family
    session->deviceInfo[offsetof(kn::DeviceInfo, deviceType)] = 9;
  }
  void TearDown() override {
    // Takes the callbacks out before the base class tears down the session they served.
    kn::InstallBenchHost({});
    OpsTest::TearDown();
  }
  // Writes a configuration file for the given model and variant and returns its path. The image is
  // all zero except for the presence byte and one marker byte at 200, which shows whether the
  // contents arrive unchanged.
  std::string ConfigFile(const std::string& name, int32_t model, int32_t variant) {
    std::string dir = kn_test::ScratchDir("console_bench");
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> image(1436, 0), bytes(kn::kConfigFileSize);
    image[0] = 0xFF;  // presence of parameters 0-7, the passwords 0 and 3 among them
    image[200] = 0x42;
    kn::BuildConfigFile(image.data(), model, variant, bytes.data());
    const std::string path = (std::filesystem::path(dir) / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
};

// Starting a step returns 0 even when it queues nothing. The finish argument is {1, 5}: a 1
// because no step of this run has failed, then the action handed in.
TEST_F(BenchRequests, StepsQueueTheirCommands) {
  const uint8_t on = 1, option = 2, finishAction = 5;
  const struct {
    int step;
    const void* data;
    int32_t command;  // -1: nothing queued
    std::vector<uint8_t> arg;
  } cases[] = {
      {kn::StepStart, nullptr, CmdTestIdentify, {}},
      {kn::StepVersion, nullptr, -1, {}},
      {kn::StepCft, nullptr, -1, {}},
      {kn::StepSim, nullptr, -1, {}},
      {kn::StepGps, &option, CmdTestGps, {}},
      {kn::StepGsr, nullptr, CmdTestGsr, {}},
      {kn::StepLed, &on, CmdTestLed, {1}},
      {kn::StepIo, nullptr, CmdTestIo, {}},
      {kn::Step433, nullptr, CmdTest433, {}},
      {kn::StepRs232, nullptr, CmdTestRs232, {}},
      {kn::StepGprs, nullptr, CmdTestGprs, {}},
      {kn::StepTemperature, nullptr, CmdTestTemperature, {}},
      {kn::StepVoltage, nullptr, CmdTestVoltage, {}},
      {kn::StepFinish, &finishAction, CmdTestFinish, {1, 5}},
  };
  for (const auto& c : cases) {
    g_cmds.clear();
    EXPECT_EQ(kn::OnBenchRequest(c.step, kn::RequestStart, c.data), 0) << c.step;
    if (c.command < 0) {
      EXPECT_TRUE(g_cmds.empty()) << c.step;
      continue;
    }
    ASSERT_EQ(g_cmds.size(), 1u) << c.step;
    EXPECT_EQ(g_cmds[0].command, c.command);
    // An empty expected argument is not compared. For the GPS step this means that the byte Build
    // copies goes unchecked.
    if (!c.arg.empty()) {
      EXPECT_EQ(g_cmds[0].arg, c.arg);
    }
  }
  EXPECT_TRUE(g_feeds.empty());
}

// A result of 0 passes, 5 becomes code 14, and both 8 and 9 become code 15.
TEST_F(BenchRequests, BluetoothStep) {
  const struct { int auth, code; } cases[] = {{0, 0}, {5, 14}, {9, 15}, {8, 15}};
  for (const auto& c : cases) {
    g_authResult = c.auth;
    EXPECT_EQ(kn::OnBenchRequest(kn::StepBl, kn::RequestStart, nullptr), c.code) << c.auth;
  }
  // This host has no authenticate callback, and the step then gives 14, the same code as an
  // authentication result of 5.
  kn::BenchHost none;
  none.feed = Feed;
  kn::InstallBenchHost(none);
  EXPECT_EQ(kn::OnBenchRequest(kn::StepBl, kn::RequestStart, nullptr), 14) << "no Bluetooth plug-in";
}

// An alias of 30 characters is stored, one of 31 is left empty and not cut, and both succeed. A
// file for family 2 does not match the session's family 1 and gives 9; a file that is not there
// gives 7.
TEST_F(BenchRequests, ConfigurationStep) {
  const std::string good = ConfigFile("good.cfg", 1, 9), other = ConfigFile("other.cfg", 2, 9);
  const std::string missing = (std::filesystem::path(kn_test::ScratchDir("console_bench")) / "none.cfg").string();
  const struct {
    std::string path, alias;
    int code;
    std::string stored;
  } cases[] = {
      {good, std::string(30, 'A'), 0, std::string(30, 'A')},
      {good, std::string(31, 'B'), 0, ""},
      {other, "x", 9, ""},
      {missing, "x", 7, ""},
  };
  for (const auto& c : cases) {
    g_cmds.clear();
    // This step's data is an array of two C strings, the path first and then the alias.
    const char* texts[2] = {c.path.c_str(), c.alias.c_str()};
    ASSERT_EQ(kn::OnBenchRequest(kn::StepCfgPath, kn::RequestStart, texts), c.code) << c.path;
    if (c.code) {
      EXPECT_TRUE(g_cmds.empty());
      continue;
    }
    ASSERT_EQ(g_cmds.size(), 1u);
    EXPECT_EQ(g_cmds[0].command, CmdBenchWriteParameters);
    const std::vector<uint8_t>& image = g_cmds[0].arg;
    // The alias sits at offset 128 of the image as zero-terminated text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 128)), c.stored);
    // The marker byte from the file shows that the rest of the image was passed on.
    EXPECT_EQ(image[200], 0x42);
    // The password parameters (0 and 3) are never sent from a file; the PINs (1 and 2) are.
    EXPECT_EQ(image[0], 0xFF & ~0x09);
  }
}

// The file is written before the session is dropped, so a missing unit is the only reason left for
// a failure.
TEST_F(BenchRequests, AUnitThatLeftGetsNothing) {
  const std::string good = ConfigFile("gone.cfg", 1, 9);
  kn::DropSession(session->linkId);
  const char* texts[2] = {good.c_str(), ""};
  // The configuration and Bluetooth steps report the lost unit in their return value. A step that
  // only queues a command returns 0, and its failure arrives through the feed instead.
  EXPECT_EQ(kn::OnBenchRequest(kn::StepCfgPath, kn::RequestStart, texts), 1);
  EXPECT_EQ(kn::OnBenchRequest(kn::StepBl, kn::RequestStart, nullptr), 1);
  EXPECT_EQ(kn::OnBenchRequest(kn::StepIo, kn::RequestStart, nullptr), 0);
  EXPECT_TRUE(g_cmds.empty());
  // The step fails at once as one the unit did not answer.
  ASSERT_EQ(g_feeds.size(), 1u);
  EXPECT_EQ(g_feeds[0].first, kn::FeedResult);
  EXPECT_EQ(kn::Get32(g_feeds[0].second.data()), 1u);
}

// Build gives empty frames for these two commands, so no answer could ever arrive. Each step is
// failed at once with result 1, as for a unit that left.
TEST_F(BenchRequests, CommandsThatCannotBeQueuedFailTheirStep) {
  g_refuse = {CmdTestGsr, CmdTestGps};
  const uint8_t option = 0;
  kn::OnBenchRequest(kn::StepGsr, kn::RequestStart, nullptr);
  kn::OnBenchRequest(kn::StepGps, kn::RequestStart, &option);
  ASSERT_EQ(g_feeds.size(), 2u);
  for (const auto& f : g_feeds) EXPECT_EQ(kn::Get32(f.second.data()), 1u);
}

TEST_F(BenchRequests, MeasuringStepsReportAFailureFedBeforeTheirValue) {
  const uint8_t gprs[4] = {3, 17, 0, 0};
  uint32_t volts = 4120;
  // A pass shows the measured text.
  kn::OnBenchRequest(kn::StepGprs, kn::RequestStart, nullptr);
  kn::OnBenchRequest(kn::StepGprs, kn::RequestResult, gprs);
  kn::OnBenchRequest(kn::StepVoltage, kn::RequestStart, nullptr);
  kn::OnBenchRequest(kn::StepVoltage, kn::RequestResult, &volts);
  // Two notes from four requests: starting a step notifies nobody, only the results do.
  ASSERT_EQ(g_notes.size(), 2u);
  EXPECT_EQ(g_notes[0].first, kn::NotifyBenchText);
  std::u16string text(reinterpret_cast<const char16_t*>(g_notes[1].second.data()));
  EXPECT_EQ(text, u"4120mv");
  // "4120mv" has 6 characters, so with the terminator 7 times 2, or 14 bytes, are sent.
  EXPECT_EQ(g_notes[1].second.size(), (text.size() + 1) * 2) << "sent with its terminating zero";
  EXPECT_EQ(kn::g_benchPassed.load(), 1);
  // A time-out fed for the step: the last value would read as a pass.
  g_notes.clear();
  kn::OnBenchRequest(kn::StepTemperature, kn::RequestStart, nullptr);
  // The failure must be fed between the start and the result of the step, because the report for
  // that step then carries it in place of the value.
  kn::FeedBenchResult(1);
  // Zero as a measured value would give a text like the ones above. The expected note is a result
  // with code 1 instead.
  uint32_t last = 0;
  kn::OnBenchRequest(kn::StepTemperature, kn::RequestResult, &last);
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].first, kn::NotifyBenchResult);
  EXPECT_EQ(kn::Get32(g_notes[0].second.data()), 1u);
  // One failed step clears the flag for the run, even though the two steps before it passed.
  EXPECT_EQ(kn::g_benchPassed.load(), 0);
  // The finish step tells the unit it failed.
  const uint8_t action = 2;
  g_cmds.clear();
  kn::OnBenchRequest(kn::StepFinish, kn::RequestStart, &action);
  ASSERT_EQ(g_cmds.size(), 1u);
  // Compare {1, 5} in StepsQueueTheirCommands: the first byte is now 0 because the temperature
  // step failed, and the second is again the action.
  EXPECT_EQ(g_cmds[0].arg, (std::vector<uint8_t>{0, 2}));
}

// Waiting, a result, a question and the end each give one notification with its own code. The LED
// step measures nothing, so its result 16 is passed on as a number and not as text.
TEST_F(BenchRequests, RunnerNotifications) {
  const uint32_t code = 16;
  kn::OnBenchRequest(kn::StepIo, kn::RequestWaiting, nullptr);
  kn::OnBenchRequest(kn::StepLed, kn::RequestResult, &code);
  kn::OnBenchRequest(kn::StepLed, kn::RequestAsk, nullptr);
  kn::OnBenchRequest(kn::StepFinish, kn::RequestEnded, nullptr);
  ASSERT_EQ(g_notes.size(), 4u);
  EXPECT_EQ(g_notes[0].first, kn::NotifyBenchProgress);
  EXPECT_EQ(g_notes[1].first, kn::NotifyBenchResult);
  EXPECT_EQ(kn::Get32(g_notes[1].second.data()), 16u);
  EXPECT_EQ(g_notes[2].first, kn::NotifyBenchQuestion);
  // The question carries the step it belongs to, so the runner knows what to ask.
  EXPECT_EQ(kn::Get32(g_notes[2].second.data()), uint32_t(kn::StepLed));
  EXPECT_EQ(g_notes[3].first, kn::NotifyBenchDone);
}

// Without field 15 only the identity record is fed. With it, its eight bytes go first as the
// versions, and the identity follows.
TEST_F(BenchRequests, IdentityHandOver) {
  uint8_t record[76] = {'V', '1'};
  kn::HandOverTestIdentity(*session.get(), record);
  ASSERT_EQ(g_feeds.size(), 1u);
  EXPECT_EQ(g_feeds[0].first, kn::FeedIdentity);
  g_feeds.clear();
  session->deviceInfo[offsetof(kn::DeviceInfo, hasField15)] = 1;
  // Eight different values, so that a wrong offset or order would show.
  for (int i = 0; i < 8; ++i) session->deviceInfo[offsetof(kn::DeviceInfo, bytes15) + size_t(i)] = uint8_t(i + 1);
  kn::HandOverTestIdentity(*session.get(), record);
  ASSERT_EQ(g_feeds.size(), 2u);
  EXPECT_EQ(g_feeds[0].first, kn::FeedVersions);
  EXPECT_EQ(g_feeds[0].second, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(g_feeds[1].first, kn::FeedIdentity);
}

}  // namespace

namespace {
// Type and first 32-bit value of what passes through the session services' own feed, kept apart
// from g_feeds, which records the bench host's feed.
std::vector<std::pair<int, uint32_t>> g_routed;

// A time-out is reported through the session services and not by the bench code itself.
// RouteBenchResults makes such a failure count for the running step and still passes it on.
TEST_F(BenchRequests, RoutedFailuresReachTheMeasuringStepsReport) {
  g_routed.clear();
  services.benchFeed = [](int type, const void* data) {
    // Data may be null and is then recorded as 0.
    g_routed.push_back({type, data ? kn::Get32(static_cast<const uint8_t*>(data)) : 0});
  };
  kn::InstallSessionServices(services);
  // Called after the services are installed, because the routing goes around the feed that is in
  // place by then.
  kn::RouteBenchResults();
  kn::OnBenchRequest(kn::StepVoltage, kn::RequestStart, nullptr);
  const uint32_t timedOut = 1;
  kn::Services().benchFeed(kn::FeedResult, &timedOut);  // as the sender's time-out feeds it
  EXPECT_EQ(g_routed, (std::vector<std::pair<int, uint32_t>>{{kn::FeedResult, 1}})) << "still reaches the plug-in";
  // 3700 alone would be reported as a measured text. The routed failure takes precedence, so the
  // note is a result with code 1.
  uint32_t last = 3700;
  kn::OnBenchRequest(kn::StepVoltage, kn::RequestResult, &last);
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].first, kn::NotifyBenchResult);
  EXPECT_EQ(kn::Get32(g_notes[0].second.data()), 1u);
}
}  // namespace
