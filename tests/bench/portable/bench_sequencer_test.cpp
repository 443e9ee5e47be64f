/*
 * Checks the order of requests a bench run makes and how it reacts to what the host feeds back. A
 * Rig saves project items into an in-memory environment and builds a sequencer over the resulting
 * plan; a ScriptedHost then runs that sequencer on a second thread. The sequencer's callbacks
 * arrive at the host, which compares them with the next expected Row and feeds the scripted answer
 * before returning. The run ends with a request of type 4, which releases the waiting test thread.
 * Most scenarios sit in one parameter table, and those needing hooks or repeated runs are separate
 * tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "bench_fixture.h"
#include "common/bytes.h"
#include "plugins/bench/bench_slots.h"

using kn_test::OptionText;
using kn_test::Rows;

namespace {

// Identity sends a whole record built from the Unit; Result, Measured and Answer send feedValue as
// four bytes; Wake sends no data.
enum class Do { Nothing, Identity, Result, Measured, Answer, Wake };
// Both markers are negative so that they cannot collide with the arguments the rows expect, which
// run from 0 to 3.
constexpr int64_t kNoArg = -1;
// Turns off the argument check, for start requests only. The configuration step needs it because
// its argument points to two texts and not to a number.
constexpr int64_t kAny = -2;

// One request the scripted host expects, and what it feeds back before returning.
struct Row {
  // Rows are written positionally: {8, 3, 0, Do::Answer, kYes} means step 8, request type 3, value
  // 0, and an answer of 6 fed back.
  int step, type;
  int64_t value;  // type 0: the pointed argument (kNoArg: no data); type 2: the reported value
  Do feed = Do::Nothing;
  uint32_t feedValue = 0;
  // A non-zero result from a start request can fail the step without a feed: {3, 0, kAny,
  // Do::Nothing, 0, 9} is followed directly by {3, 2, 9}, with no waiting request between them.
  int ret = 0;  // the callback's result
};

struct Unit {
  std::string text = "VEK 2.0";
  // Bit 20 decides the Cft step. A value of 0 is reported as 5, and 0x0FEFFFFF, where bit 20 is
  // the one clear bit among the low 28, is reported as 6.
  uint32_t valueA = 1u << 20;
  // The Sim step passes with 3; the case that sets 2 expects result 11.
  uint32_t valueB = 3;
  // The cases give eight bytes, compared as two pairs of two. {1, 2, 9, 2, ...} differs in the
  // first pair and gives 18; {1, 2, 1, 2, 5, 6, 5, 7} differs in the second and gives 19.
  std::vector<uint8_t> versions;  // fed before the identity when not empty
};

// Serves a single run: the promise behind done_ hands out its future once, so a test that runs the
// sequencer again builds a new host.
class ScriptedHost {
 public:
  ScriptedHost(kn::BenchSequencer& seq, std::vector<Row> rows, Unit unit)
      : seq_(seq), rows_(std::move(rows)), unit_(unit) {}

  // The sequencer takes a plain function pointer without a context argument, so the call reaches
  // the object through current_.
  static int KN_CDECL Callback(int step, int type, const void* data) { return current_->OnRequest(step, type, data); }

  // Prepare hands over the signal before the thread exists, so the run cannot start without it.
  void Run(kn::BenchSignal& signal, kn::BenchTimings t = {2, 40}) {
    current_ = this;
    seq_.Prepare(&signal);
    std::thread th([&] { seq_.Run(&Callback, t); });
    // Acts as a watchdog. After five seconds the test records where the script got stuck and stops
    // the sequencer, since the join below would otherwise block for good.
    if (done_.get_future().wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "run did not end; stuck after row " << next_;
      seq_.Stop();
    }
    th.join();
    // The thread has been joined, so next_ is final here. A smaller value than the row count means
    // the run ended before making all the expected requests.
    EXPECT_EQ(next_, rows_.size()) << "requests missing";
  }

  // Called on the sequencer's thread before the row is checked, so a test can stop the run or
  // plant a signal hook at an exact request.
  std::function<void(int step, int type)> onRequest;
  std::function<int(int step)> startResult;  // replaces the rows' results of start requests
  // Path first, alias second, copied while the request is still being handled so that nothing
  // depends on the sequencer's pointers afterwards.
  std::vector<std::string> cfgTexts;

 private:
  int OnRequest(int step, int type, const void* data) {
    if (onRequest) onRequest(step, type);
    // Released before the last row is compared; the join in Run still waits for that comparison to
    // finish.
    if (type == kn::RequestEnded) done_.set_value();
    if (next_ >= rows_.size()) {
      ADD_FAILURE() << "unexpected request step " << step << " type " << type;
      // Counting goes on past the end, so Run reports the mismatch as well. With 6 rows the stop
      // comes when next_ is 26, at the 21st surplus request, which keeps a looping run from
      // flooding the output.
      if (next_++ == rows_.size() + 20) seq_.Stop();
      return 0;
    }
    // The index moves on first, so the messages below print next_ - 1, the zero-based number of
    // this row.
    const Row r = rows_[next_++];
    EXPECT_EQ(step, r.step) << "row " << next_ - 1;
    EXPECT_EQ(type, r.type) << "row " << next_ - 1 << " step " << step;
    if (type == kn::RequestStart && r.value != kAny) {
      if (r.value == kNoArg) {
        EXPECT_EQ(data, nullptr) << "row " << next_ - 1;
      } else if (!data) {
        ADD_FAILURE() << "row " << next_ - 1 << " has no argument";
      } else if (step == kn::StepLed) {
        // The Led argument is a single byte; reading it as an int32_t like the others would run
        // past it.
        EXPECT_EQ(*static_cast<const uint8_t*>(data), r.value) << "row " << next_ - 1;
      } else {
        EXPECT_EQ(*static_cast<const int32_t*>(data), r.value) << "row " << next_ - 1;
      }
    }
    if (type == kn::RequestStart && step == kn::StepCfgPath && data) {
      auto texts = static_cast<const char* const*>(data);
      cfgTexts = {texts[0], texts[1]};
    }
    if (type == kn::RequestResult) {
      // Compared as 32 bits, so 4120 matches directly, while kAny would be taken as 0xFFFFFFFE and
      // is no wildcard here.
      EXPECT_EQ(kn::Get32(static_cast<const uint8_t*>(data)), uint32_t(r.value)) << "row " << next_ - 1;
      // The runner dialog shows the result, then wakes the test thread for the next step.
      seq_.Feed(kn::FeedWake, nullptr);
    }
    FeedBack(r);
    // startResult, when set, overrides the row's ret for start requests of all steps, so it has to
    // return 0 for the steps it does not care about.
    return type == kn::RequestStart && startResult ? startResult(step) : r.ret;
  }

  // Runs inside the callback, so the answer has been delivered by the time the sequencer gets
  // control back.
  void FeedBack(const Row& r) {
    uint8_t v[4];
    kn::Put32(v, r.feedValue);
    switch (r.feed) {
      case Do::Identity: {
        uint8_t rec[kn::kTestIdentitySize] = {};
        // At most 63 bytes are copied, so a longer text is cut; the zeroed record ends a shorter
        // one such as "VEK 2.0".
        std::memcpy(rec, unit_.text.data(), std::min<size_t>(unit_.text.size(), 63));
        kn::Put32(rec + kn::kIdentityValueA, unit_.valueA);
        kn::Put32(rec + kn::kIdentityValueB, unit_.valueB);
        // No length goes along with the bytes, so a non-empty list must hold everything the
        // sequencer will read.
        if (!unit_.versions.empty()) seq_.Feed(kn::FeedVersions, unit_.versions.data());
        seq_.Feed(kn::FeedIdentity, rec);
        break;
      }
      case Do::Result:
        seq_.Feed(kn::FeedResult, v);
        break;
      case Do::Measured:
        seq_.Feed(kn::FeedMeasured, v);
        break;
      case Do::Answer:
        seq_.Feed(kn::FeedAnswer, v);
        break;
      case Do::Wake:
        seq_.Feed(kn::FeedWake, nullptr);
        break;
      case Do::Nothing:
        break;
    }
  }

  // Shared by all hosts and set by Run, so two hosts must not run at the same time.
  static ScriptedHost* current_;
  kn::BenchSequencer& seq_;
  std::vector<Row> rows_;
  Unit unit_;
  size_t next_ = 0;
  std::promise<void> done_;
};
ScriptedHost* ScriptedHost::current_ = nullptr;

// Answers to a type 3 request. kYes lets the step go on; kNo fails it, with 4 for the version and
// 16 for the Led step.
constexpr uint32_t kYes = 6, kNo = 7;

Unit Named(const char* text) {
  Unit u;
  u.text = text;
  return u;
}

// An empty unit in the table means the default Unit, which satisfies the version, Cft and Sim
// checks of the case where every step passes.
struct Case {
  const char* name;
  std::vector<std::pair<const char*, std::u16string>> items;
  Unit unit;
  std::vector<Row> rows;
};

// Index 1 is the enabled choice of an on/off item; the first case uses index 0 for Cft and expects
// no request for step 2.
std::u16string On(const char* key) { return OptionText(key, 1); }

// The rows follow a common pattern. Steps come in ascending order, and those without an enabled
// item leave no trace. A non-zero result jumps to step 15 unless FailIgnore is on: Io failing with
// 2 skips Rs232 and Temperature, while with FailIgnore a 3 from Io is still followed by step 13. A
// failed step 0 ends the run without step 15 even then.
std::vector<Case> Cases() {
  // Feeding the record at once avoids a still-waiting request. Where nothing is fed, as for step 6
  // in the Gsr case, type 1 requests repeat until a result arrives.
  const Row identify = {0, 0, kNoArg, Do::Identity};
  const Row identified = {0, 2, 0};
  // Step 15 comes just before this in runs that reach it, and its argument follows FinishAction:
  // option 2 gives {15, 0, 2}, and a project without that item gives 0.
  const Row ended = {0, 4, 0};
  return {
      {"OnlyStartAndFinish",
       {{"FinishAction", OptionText("FinishAction", 2)}, {"Cft", OptionText("Cft", 0)}},
       {},
       {identify, identified, {15, 0, 2}, ended}},
      {"EveryStepPasses",
       {{"Version", u"VEK 2.0"},
        {"Cft", On("Cft")},
        {"CfgPath", u"C:\\a.cfg"},
        {"CfgAlias", u"Alias"},
        {"Sim", On("Sim")},
        {"Gps", OptionText("Gps", 3)},
        {"Gsr", On("Gsr")},
        {"Bl", On("Bl")},
        {"Led", On("Led")},
        {"Io", On("Io")},
        {"433", On("433")},
        {"Rs232", On("Rs232")},
        {"GPRS", On("GPRS")},
        {"Temperature", On("Temperature")},
        {"Voltage", On("Voltage")}},
       {},
       {identify,
        identified,
        {1, 2, 0},  // saved version equals the unit's
        {2, 2, 0},
        {3, 0, kAny, Do::Result, 0},
        {3, 2, 0},
        {4, 2, 0},
        {5, 0, 3, Do::Result, 0},
        {5, 2, 0},
        {6, 0, kNoArg, Do::Result, 0},
        {6, 2, 0},
        {7, 0, kNoArg},
        {7, 2, 0},
        {8, 0, 1},
        {8, 3, 0, Do::Answer, kYes},
        {8, 2, 0},
        {8, 0, 0},
        {9, 0, kNoArg, Do::Result, 0},
        {9, 2, 0},
        {10, 0, kNoArg, Do::Result, 0},
        {10, 2, 0},
        {11, 0, kNoArg, Do::Result, 0},
        {11, 2, 0},
        {12, 0, kNoArg, Do::Measured, 0x1103},
        {12, 2, 0x1103},
        {13, 0, kNoArg, Do::Measured, 25},
        {13, 2, 25},
        {14, 0, kNoArg, Do::Measured, 4120},
        {14, 2, 4120},
        {15, 0, 0},
        ended}},
      {"FailedIoJumpsToFinish",
       {{"Io", On("Io")}, {"Rs232", On("Rs232")}, {"Temperature", On("Temperature")}},
       {},
       {identify, identified, {9, 0, kNoArg, Do::Result, 2}, {9, 2, 2}, {15, 0, 0}, ended}},
      {"FailIgnoreKeepsGoing",
       {{"FailIgnore", OptionText("FailIgnore", 1)}, {"Io", On("Io")}, {"Temperature", On("Temperature")}},
       {},
       {identify,
        identified,
        {9, 0, kNoArg, Do::Result, 3},
        {9, 2, 3},
        {13, 0, kNoArg, Do::Measured, 31},
        {13, 2, 31},
        {15, 0, 0},
        ended}},
      {"FailedIdentityEndsWithoutFinish",
       {{"FailIgnore", OptionText("FailIgnore", 1)}, {"Io", On("Io")}},
       {},
       {{0, 0, kNoArg, Do::Result, 1}, {0, 2, 1}, ended}},
      {"NoFeedGivesStillWaitingEachWait",
       {{"Gsr", On("Gsr")}},
       {},
       {identify,
        identified,
        {6, 0, kNoArg},
        {6, 1, 0},
        {6, 1, 0},
        {6, 1, 0, Do::Result, 0},
        {6, 2, 0},
        {15, 0, 0},
        ended}},
      {"VersionAskedAcceptedThenPairsChecked",
       {{"Version", u"VEK 1.9"}},
       {"VEK 2.0", 1u << 20, 3, {1, 2, 1, 2, 5, 6, 5, 7}},
       {identify, identified, {1, 3, 0, Do::Answer, kYes}, {1, 2, 19}, {15, 0, 0}, ended}},
      {"VersionRefusedByOperator",
       {{"Version", u"VEK 1.9"}},
       {},
       {identify, identified, {1, 3, 0, Do::Answer, kNo}, {1, 2, 4}, {15, 0, 0}, ended}},
      {"VersionFirstPairDiffers",
       {{"Version", u"VEK 2.0"}},
       {"VEK 2.0", 1u << 20, 3, {1, 2, 9, 2, 5, 6, 5, 6}},
       {identify, identified, {1, 2, 18}, {15, 0, 0}, ended}},
      {"CftWithoutValue",
       {{"Cft", On("Cft")}},
       {"VEK", 0, 3, {}},
       {identify, identified, {2, 2, 5}, {15, 0, 0}, ended}},
      {"CftBitClearAndSimMissing",
       {{"FailIgnore", OptionText("FailIgnore", 1)}, {"Cft", On("Cft")}, {"Sim", On("Sim")}},
       {"VEK", 0x0FEFFFFF, 2, {}},
       {identify, identified, {2, 2, 6}, {4, 2, 11}, {15, 0, 0}, ended}},
      {"CfgFileRefusedByHostSkipsTheWait",
       {{"CfgPath", u"C:\\b.cfg"}},
       {},
       {identify, identified, {3, 0, kAny, Do::Nothing, 0, 9}, {3, 2, 9}, {15, 0, 0}, ended}},
      {"CfgWriteRefusedByUnit",
       {{"CfgPath", u"C:\\b.cfg"}},
       {},
       {identify, identified, {3, 0, kAny}, {3, 1, 0, Do::Result, 10}, {3, 2, 10}, {15, 0, 0}, ended}},
      {"LedRefusedSwitchesItOff",
       {{"Led", On("Led")}},
       {},
       {identify, identified, {8, 0, 1}, {8, 3, 0, Do::Answer, kNo}, {8, 2, 16}, {8, 0, 0}, {15, 0, 0}, ended}},
      {"BluetoothStepTakesTheCallbackResult",
       {{"Bl", On("Bl")}, {"Io", On("Io")}},
       {},
       {identify, identified, {7, 0, kNoArg, Do::Nothing, 0, 15}, {7, 2, 15}, {15, 0, 0}, ended}},
  };
}

using Items = std::vector<std::pair<const char*, std::u16string>>;

// Project 0 saved with these items (none saved without) and a sequencer over its plan.
struct Rig {
  Rig() = default;
  // The body runs after the members are built, so the sequencer already exists when the project is
  // saved and sees the plan through p.
  explicit Rig(const Items& items) : rows(Rows(items)) { Save(); }
  void Save() { p.SaveProject(0, rows.data(), int(rows.size())); }
  kn_test::MemoryEnv env;
  // Declaration order matters: p needs env, and seq needs the plan owned by p.
  kn::BenchProjects p{env};
  // Kept so that a test can save the same items a second time.
  std::vector<kn::BenchItemRow> rows;
  kn::BenchSequencer seq{p.plan()};
  kn_test::CvSignal signal;
};

class BenchRunTable : public ::testing::TestWithParam<Case> {};

TEST_P(BenchRunTable, RequestsAndFeedsInOrder) {
  const Case& c = GetParam();
  Rig r(c.items);
  ScriptedHost host(r.seq, c.rows, c.unit);
  host.Run(r.signal);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Steps, BenchRunTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BenchRun, CfgTextsReachTheHost) {
  Rig r({{"CfgPath", u"C:\\u\\x.cfg"}, {"CfgAlias", u"North"}});
  ScriptedHost host(
      r.seq, {{0, 0, kNoArg, Do::Identity}, {0, 2, 0}, {3, 0, kAny, Do::Result}, {3, 2, 0}, {15, 0, 0}, {0, 4, 0}}, {});
  host.Run(r.signal);
  EXPECT_EQ(host.cfgTexts, (std::vector<std::string>{"C:\\u\\x.cfg", "North"}));
}

// Four runs share one sequencer and plan. The saved 1.9 differs from the unit's 2.0, so the
// operator is asked and agrees; 2.0 then passes silently, and 2.1 fails with 4 without a question.
TEST(BenchRun, ConfirmedVersionRefusesAnotherWithoutAsking) {
  Rig r({{"Version", u"VEK 1.9"}});
  {
    ScriptedHost first(
        r.seq, {{0, 0, kNoArg, Do::Identity}, {0, 2, 0}, {1, 3, 0, Do::Answer, kYes}, {1, 2, 0}, {15, 0, 0}, {0, 4, 0}},
        Named("VEK 2.0"));
    first.Run(r.signal);
  }
  // The accepted text has replaced the saved 1.9 in the plan, which is what the next two runs are
  // compared with.
  EXPECT_STREQ(r.p.plan().version, "VEK 2.0");
  ScriptedHost same(r.seq, {{0, 0, kNoArg, Do::Identity}, {0, 2, 0}, {1, 2, 0}, {15, 0, 0}, {0, 4, 0}},
                    Named("VEK 2.0"));
  same.Run(r.signal);
  ScriptedHost other(r.seq, {{0, 0, kNoArg, Do::Identity}, {0, 2, 0}, {1, 2, 4}, {15, 0, 0}, {0, 4, 0}},
                     Named("VEK 2.1"));
  other.Run(r.signal);
  // Saving the project again forgets the confirmation.
  r.Save();
  ScriptedHost asked(
      r.seq, {{0, 0, kNoArg, Do::Identity}, {0, 2, 0}, {1, 3, 0, Do::Answer, kNo}, {1, 2, 4}, {15, 0, 0}, {0, 4, 0}},
      Named("VEK 2.1"));
  asked.Run(r.signal);
}

// A feed that lands after the wait has timed out but before the event is reset still counts.
TEST(BenchRun, FeedBetweenTimeOutAndResetIsKept) {
  Rig r({{"Gsr", On("Gsr")}});
  ScriptedHost host(r.seq, {{0, 0, kNoArg, Do::Identity}, {0, 2, 0}, {6, 0, kNoArg}, {6, 2, 7}, {15, 0, 0}, {0, 4, 0}},
                    {});
  host.onRequest = [&](int step, int type) {
    if (step == 6 && type == 0)
      r.signal.afterTimeout = [&] {
        uint8_t v[4];
        kn::Put32(v, 7);
        r.seq.Feed(kn::FeedResult, v);
      };
  };
  host.Run(r.signal);
}

// Stopping from inside the callback leads straight to the ended request: no result for step 9, no
// step 10 and no step 15.
TEST(BenchRun, StopDuringAWaitEndsTheRun) {
  Rig r({{"Io", On("Io")}, {"Rs232", On("Rs232")}});
  ScriptedHost host(r.seq, {{0, 0, kNoArg, Do::Identity}, {0, 2, 0}, {9, 0, kNoArg}, {9, 1, 0}, {0, 4, 0}}, {});
  host.onRequest = [&](int step, int type) {
    if (step == 9 && type == 1) r.seq.Stop();
  };
  host.Run(r.signal);
}

// Nothing is saved in this Rig, so even the identity request is absent.
TEST(BenchRun, WithoutAStepListEndsAtOnce) {
  Rig r;
  ScriptedHost host(r.seq, {{0, 4, 0}}, {});
  host.Run(r.signal);
}

// The host's side of the Bluetooth step: no plug-in, no radio, no authentication.
int KN_CDECL AuthNoRadio(const uint8_t*) { return 5; }
int KN_CDECL AuthFails(const uint8_t*) { return 9; }
int KN_CDECL AuthUnknown(const uint8_t*) { return 8; }
// Checks the first and last byte, so a reversed address would fail.
int KN_CDECL AuthOk(const uint8_t* a) { return a[0] == 0x11 && a[5] == 0x66 ? 0 : 9; }

// A null function and the code 5 both become 14, the other failures 8 and 9 become 15, and 0 stays
// 0.
TEST(BenchBluetoothStep, ResultsWithAndWithoutThePlugin) {
  const uint8_t address[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  EXPECT_EQ(kn::BenchBluetoothStep(nullptr, address), 14);
  EXPECT_EQ(kn::BenchBluetoothStep(&AuthNoRadio, address), 14);
  EXPECT_EQ(kn::BenchBluetoothStep(&AuthFails, address), 15);
  EXPECT_EQ(kn::BenchBluetoothStep(&AuthUnknown, address), 15);
  EXPECT_EQ(kn::BenchBluetoothStep(&AuthOk, address), 0);
}

TEST(BenchBluetoothStep, MissingPluginFailsTheStepAndJumpsToFinish) {
  Rig r({{"Bl", On("Bl")}, {"Io", On("Io")}});
  ScriptedHost host(r.seq, {{0, 0, kNoArg, Do::Identity}, {0, 2, 0}, {7, 0, kNoArg}, {7, 2, 14}, {15, 0, 0}, {0, 4, 0}},
                    {});
  // The host answers step 7 from the Bluetooth plug-in's table, here without the plug-in.
  const BluelinkAuthenticateFn emptySlot = nullptr;
  const uint8_t address[6] = {1, 2, 3, 4, 5, 6};
  // The return value alone decides step 7, here 14, and the enabled Io step is then skipped on the
  // way to step 15.
  host.startResult = [&](int step) { return step == kn::StepBl ? kn::BenchBluetoothStep(emptySlot, address) : 0; };
  host.Run(r.signal);
}

}  // namespace
