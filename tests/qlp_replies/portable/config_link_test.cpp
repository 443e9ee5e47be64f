// Configuration reads and writes through the real link engine and its threads, against the
// simulated legacy unit behind an in-memory transport.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <thread>

#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/engine.h"
#include "legacy/qlp_protocol/param_write.h"
#include "legacy/qlp_protocol/reply_decoder.h"
#include "link_harness.h"
#include "reply_fakes.h"
#include "tests/sim/legacy_unit.h"
#include "tests/sim/legacy_unit_config.h"

using namespace qlp;
using namespace kn_test;

namespace {

ConfigImage Zero() {
  ConfigImage im;
  std::memset(im.bytes, 0, sizeof im.bytes);
  return im;
}

// `offset` must be the first byte of a field: the lookup gives null for an offset inside one, and
// its result is used unchecked.
void SetText(ConfigImage& im, size_t offset, const std::u16string& s) {
  const ImageField& f = *FindImageField(offset);
  WriteFieldText(im.bytes, f, s.data(), s.size());
}

// An image with a value in every written field: texts of letters (some filling their field),
// hex texts as a unit gives them back.
ConfigImage Filled(int seed) {
  ConfigImage im = Zero();
  int n = seed;
  for (const ImageField& f : kConfigImageFields) {
    if (f.id < 4) continue;
    ++n;
    if (f.kind == FieldKind::kHex) {
      std::u16string s;
      for (int i = 0; i < 32; ++i) s += char16_t("0123456789abcdef"[(n + i) % 16]);
      SetText(im, f.offset, s);
    } else if (IsTextKind(f.kind)) {
      std::u16string s;
      // Every third count fills the field, the others give 1 to FieldChars letters, never an empty
      // text. For n = 4 and a field of 8 that is 1 + 4 % 8 = 5 letters, "efghi".
      size_t len = (n % 3 == 0) ? FieldChars(f) : 1 + size_t(n) % FieldChars(f);
      for (size_t i = 0; i < len; ++i) s += char16_t('a' + (n + i) % 26);
      SetText(im, f.offset, s);
    } else {
      // Seeds 3 and 8 put these bytes 5 x 7 = 35 apart modulo 256, and texts 5 letters apart, so a
      // write between the two images has a difference in all filled fields.
      for (size_t i = 0; i < f.width; ++i) im.bytes[f.offset + i] = uint8_t(n * 7 + i + 1);
    }
  }
  return im;
}

// Gives the first differing field by offset, or an empty string if there is none. Texts are
// compared as texts, other fields byte for byte; ids below 4 are passed over, as in Filled.
std::string FirstWrittenDifference(const ConfigImage& a, const ConfigImage& b) {
  for (const ImageField& f : kConfigImageFields) {
    if (f.id < 4) continue;
    bool same = IsTextKind(f.kind) ? FieldTextsEqual(a.bytes, b.bytes, f) : FieldBytesEqual(a.bytes, b.bytes, f);
    if (!same) return "field at " + std::to_string(f.offset);
  }
  return "";
}

// Runs one rig per test. `unit`, `config` and `engine` are borrowed from the rig, which owns them,
// and are null until Start has succeeded.
class ConfigLink : public ::testing::TestWithParam<int32_t> {
 protected:
  void Start(int32_t kind) {
    ASSERT_TRUE(rig.Start(kind, 0.05));
    unit = rig.unit.get();
    config = rig.config.get();
    engine = rig.engine.get();
  }
  // Also runs after a failed ASSERT has left the test body, so the rig is stopped in that case
  // too.
  void TearDown() override { rig.Stop(); }
  int32_t Command(int32_t command, void* argument = nullptr) { return rig.Command(command, argument); }

  LinkRig rig;
  kn_sim::LegacyUnit* unit = nullptr;
  kn_sim::LegacyConfigUnit* config = nullptr;
  LinkEngine* engine = nullptr;
};

}  // namespace

TEST_P(ConfigLink, IdentityReadGivesTheReadout) {
  Start(GetParam());
  ConfigImage im = Filled(1);
  config->SetImage(im);
  ASSERT_EQ(Command(2), 0);
  Recorded r = Recorder().WaitFor(LEVT_IDENTITY_READ);
  ASSERT_EQ(r.data.size(), kUnitReadoutSize);
  // Settings sit at the same offsets in the readout as in the image; the two texts from 2336 on
  // come after the image's last field.
  EXPECT_EQ(std::memcmp(r.data.data() + 676, im.bytes + 676, 2), 0);
  EXPECT_EQ(std::memcmp(r.data.data() + 2331, im.bytes + 2331, 2), 0);
  EXPECT_EQ(ReadoutWide(r.data, 2336, 16), u"1234567");
  EXPECT_EQ(ReadoutWide(r.data, 2368, 64), u"VEK550_V02.07_2019-05-06 07:08:09");
  EXPECT_EQ(Recorder().Count(LEVT_IDENTITY_READ), 1);
}

TEST_P(ConfigLink, AllGroupsReadWithTextReportsBetween) {
  Start(GetParam());
  config->SetImage(Filled(2));
  ASSERT_EQ(Command(36), 0);
  std::vector<uint8_t> report(40, 0);
  report[0] = 0x0A;
  report[22] = 3;
  std::memcpy(report.data() + 24, "abc", 3);
  // The reports arrive while groups are being read. The read must neither stop at them nor swallow
  // them, hence the checks for one end event and three position texts.
  for (int i = 0; i < 3; ++i) {
    unit->SendFrame('1', report);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Recorded r = Recorder().WaitFor(LEVT_ALL_GROUPS_READ);
  ConfigImage im = Filled(2);
  EXPECT_EQ(std::memcmp(r.data.data() + 1818, im.bytes + 1818, 202), 0);  // group 15's first text
  EXPECT_EQ(std::memcmp(r.data.data() + 2282, im.bytes + 2282, 6), 0);    // 0xF6's last bytes
  EXPECT_EQ(r.data[1502], 0);                                             // no group carries it
  EXPECT_EQ(Recorder().Count(LEVT_ALL_GROUPS_READ), 1);
  // Command 36 reports its own end event and not the one of command 2 as well.
  EXPECT_EQ(Recorder().Count(LEVT_IDENTITY_READ), 0);
  EXPECT_EQ(Recorder().WaitCount(LEVT_POSITION_TEXT, 3), 3);
  // One request per group: an interleaved report must not cause a group to be asked for again.
  EXPECT_EQ(unit->Count('2'), 19u);
}

TEST_P(ConfigLink, WriteSendsTheDifferencesAndReportsOnce) {
  Start(GetParam());
  ConfigImage old = Filled(3), neu = Filled(8);
  config->SetImage(old);
  ConfigWriteRecord rec{&old, &neu};
  ASSERT_EQ(Command(5, &rec), 0);
  Recorder().WaitFor(LEVT_CONFIG_WRITTEN);
  EXPECT_EQ(FirstWrittenDifference(config->Image(), neu), "");
  // Comparing with the builder's own count shows that no frame was left out or sent twice.
  EXPECT_EQ(size_t(config->WriteFrames()),
            BuildParameterPayloads(old, neu, ParameterFrameLimit(GetParam()), kn::Latin1CodePage()).size());
  // Leaves time for a wrong second event to arrive before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Recorder().Count(LEVT_CONFIG_WRITTEN), 1);
  EXPECT_EQ(engine->Markers().writesInFlight, 0);
  // Read back.
  ASSERT_EQ(Command(2), 0);
  Recorded r = Recorder().WaitFor(LEVT_IDENTITY_READ);
  EXPECT_EQ(std::memcmp(r.data.data() + 77, neu.bytes + 77, 1), 0);
  EXPECT_EQ(std::memcmp(r.data.data() + 812, neu.bytes + 812, 66), 0);
  EXPECT_EQ(std::memcmp(r.data.data() + 1622, neu.bytes + 1622, 130), 0);
  // Identical images: nothing goes out, nothing comes back.
  const int before = config->WriteFrames();
  // The record is used again with both pointers on `neu`. The command still returns 0, and the
  // event count stays at 1, left from the first write because the recorder is not cleared in
  // between.
  rec.oldImage = &neu;
  ASSERT_EQ(Command(5, &rec), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(config->WriteFrames(), before);
  EXPECT_EQ(Recorder().Count(LEVT_CONFIG_WRITTEN), 1);
}

TEST_P(ConfigLink, RefusedWriteFrameFailsTheWrite) {
  Start(GetParam());
  ConfigImage old = Filled(3), neu = Filled(9);
  config->SetImage(old);
  // The second write frame is refused, so the write fails with frames already accepted before it.
  config->RefuseWriteFrame(2, 0x52);
  ConfigWriteRecord rec{&old, &neu};
  ASSERT_EQ(Command(5, &rec), 0);
  Recorded s = Recorder().WaitFor(LEVT_STATUS);
  EXPECT_EQ(s.status, LST_NAK_STATE);
  // The frames queued behind it still go and count; a new write waits for them.
  while (engine->Markers().writesInFlight != 0) {
    EXPECT_EQ(Command(5, &rec), LERR_WRITE_PENDING);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Acknowledgements of the later frames must not turn the failed write into a reported success.
  EXPECT_EQ(Recorder().Count(LEVT_CONFIG_WRITTEN), 0);
  // Written again, everything goes through.
  config->SetImage(old);
  ASSERT_EQ(Command(5, &rec), 0);
  Recorder().WaitFor(LEVT_CONFIG_WRITTEN);
  EXPECT_EQ(FirstWrittenDifference(config->Image(), neu), "");
}

TEST_P(ConfigLink, UnansweredWriteFrameTimesOut) {
  Start(GetParam());
  ConfigImage old = Zero(), neu = Zero();
  // One changed byte makes a single frame, so ignoring frame 1 leaves the whole write unanswered.
  neu.bytes[77] = 5;
  config->IgnoreWriteFrame(1);
  ConfigWriteRecord rec{&old, &neu};
  ASSERT_EQ(Command(5, &rec), 0);
  Recorded s = Recorder().WaitFor(LEVT_STATUS);
  EXPECT_EQ(s.status, LST_TIMEOUT);
  // The timeout must bring the count back to zero as well, because a new write is refused with
  // LERR_WRITE_PENDING while frames are in flight.
  EXPECT_EQ(engine->Markers().writesInFlight, 0);
  EXPECT_EQ(Recorder().Count(LEVT_CONFIG_WRITTEN), 0);
}

TEST_P(ConfigLink, AnotherSettingTimingOutLeavesTheWrite) {
  Start(GetParam());
  ConfigImage old = Zero(), neu = Zero();
  neu.bytes[77] = 5;
  config->SetImage(old);
  kn_sim::Answer silent;
  silent.kind = kn_sim::Answer::Silent;
  unit->SetAnswer('3', silent);  // the password frame gets no answer
  char16_t password[] = u"1234";
  ASSERT_EQ(Command(12, password), 0);
  ConfigWriteRecord rec{&old, &neu};
  ASSERT_EQ(Command(5, &rec), 0);  // queued behind the password frame
  // This timeout belongs to the password frame. It must not be charged to the write queued behind
  // it, which still has to go out and report once.
  EXPECT_EQ(Recorder().WaitFor(LEVT_STATUS).status, LST_TIMEOUT);
  Recorder().WaitFor(LEVT_CONFIG_WRITTEN);
  EXPECT_EQ(Recorder().Count(LEVT_CONFIG_WRITTEN), 1);
  EXPECT_EQ(config->Image().bytes[77], 5);
}

TEST_P(ConfigLink, ApplyReportsDefaultsOnce) {
  Start(GetParam());
  ConfigImage defaults = Filled(5);
  config->SetImage(Filled(6));
  config->SetDefaults(defaults);
  // Two null images ask for the defaults to be applied instead of a difference to be written.
  ConfigWriteRecord apply{nullptr, nullptr};
  ASSERT_EQ(Command(5, &apply), 0);
  Recorded r = Recorder().WaitFor(LEVT_DEFAULTS_APPLIED);
  EXPECT_EQ(std::memcmp(r.data.data() + 678, defaults.bytes + 678, 2), 0);
  EXPECT_EQ(config->Applies(), 1);
  // A later identity read must raise its ordinary event again; the defaults event stays at one.
  ASSERT_EQ(Command(2), 0);
  Recorder().WaitFor(LEVT_IDENTITY_READ);
  EXPECT_EQ(Recorder().Count(LEVT_DEFAULTS_APPLIED), 1);
}

TEST_P(ConfigLink, FixedIdentityGroupIsAskedOnRequest) {
  Start(GetParam());
  config->SetImage(Filled(4));
  config->AnswerIdentityWithAsk(true);
  ASSERT_EQ(Command(2), 0);
  Recorded r = Recorder().WaitFor(LEVT_IDENTITY_READ);
  ConfigImage im = Filled(4);
  EXPECT_EQ(std::memcmp(r.data.data() + 78, im.bytes + 78, 202), 0);
  // Two '2' frames: the first request, which the unit answers by asking, and the request sent in
  // response to that.
  EXPECT_EQ(unit->Count('2'), 2u);
}

TEST_P(ConfigLink, WaypointRead) {
  Start(GetParam());
  std::vector<kn_sim::WaypointRuleBytes> points(3);
  for (size_t i = 0; i < points.size(); ++i) {
    points[i].fill(0);
    points[i][0] = uint8_t(10 + i);
    points[i][4] = uint8_t(i);
  }
  config->SetWaypoints(points);
  ASSERT_EQ(Command(14), 0);
  Recorded r = Recorder().WaitFor(LEVT_WAYPOINTS_READ);
  // Four bytes with the count in front, then 68 bytes per waypoint: 4 + 3 x 68 = 208, with the
  // last entry starting at 140.
  ASSERT_EQ(r.data.size(), 4u + 3 * 68);
  EXPECT_EQ(r.data[0], 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.data[4 + 68 * i], 10 + i);
    EXPECT_EQ(r.data[4 + 68 * i + 4], i);
  }
}

TEST_P(ConfigLink, LogReadAsksPartAfterPart) {
  Start(GetParam());
  RecordingHooks hooks;
  SetReplyHooks(&hooks);
  config->SetLogParts({{1, 2, 3}, {4, 5}, {6}});
  const uint8_t request[5] = {1, 0, 0, 0, 0};
  ASSERT_EQ(Command(4, const_cast<uint8_t*>(request)), 0);
  Recorded total = Recorder().WaitFor(LEVT_LOG_TOTAL);
  // The total is two bytes, low byte first: {3, 0} is 3 parts.
  EXPECT_EQ(total.data, (std::vector<uint8_t>{3, 0}));
  EXPECT_EQ(Recorder().WaitCount(LEVT_LOG_PART, 3), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // `hooks` is local, while the engine runs on until TearDown, so it is taken out before the test
  // body ends.
  SetReplyHooks(nullptr);
  // The records are numbered downwards from the total. With the request for the total itself,
  // three parts make four '<' frames.
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"log file", "log record 3", "log record 2", "log record 1"}));
  EXPECT_EQ(unit->Count('<'), 4u);
}

TEST_P(ConfigLink, ExtendedWaypointsBlockAfterBlock) {
  Start(GetParam());
  config->SetExtendedWaypoints(5);
  ASSERT_EQ(Command(50), 0);
  EXPECT_EQ(Recorder().WaitCount(LEVT_WAYPOINTS_EX_READ, 3), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Checked again after a pause, so that an extra request past the last block would show up.
  EXPECT_EQ(Recorder().Count(LEVT_WAYPOINTS_EX_READ), 3);
  EXPECT_EQ(unit->Count('/'), 3u);
}

TEST_P(ConfigLink, AccessoryListThenItsAcknowledgement) {
  Start(GetParam());
  config->SetAccessories({0x1111111111111111ull, 0x2222222222222222ull});
  const uint8_t list = 2;
  ASSERT_EQ(Command(20, const_cast<uint8_t*>(&list)), 0);
  Recorded first = Recorder().WaitFor(LEVT_ACCESSORY_LIST);
  // Two leading bytes, the first of them the count, then 8 bytes per accessory: 2 + 2 x 8 = 18.
  EXPECT_EQ(first.data.size(), 2u + 16);
  EXPECT_EQ(first.data[0], 2);
  // A second wait for the same event returns the next one, here the acknowledgement with its two
  // zero bytes.
  Recorded done = Recorder().WaitFor(LEVT_ACCESSORY_LIST);
  EXPECT_EQ(done.data, (std::vector<uint8_t>{0, 0}));
}

TEST_P(ConfigLink, DvrReplyDoesNotHoldTheQueue) {
  Start(GetParam());
  uint8_t on = 1;
  // The argument is one byte followed directly by a pointer, which is therefore unaligned and
  // copied in with memcpy.
  uint8_t request[1 + sizeof(void*)] = {1};
  const uint8_t* pointer = &on;
  std::memcpy(request + 1, &pointer, sizeof pointer);
  ASSERT_EQ(Command(48, request), 0);
  ASSERT_EQ(Command(6), 0);  // queued behind the DVR frame
  Recorder().WaitFor(LEVT_DVR_OK);
  Recorder().WaitFor(LEVT_POSITIONS_CLEARED);
  EXPECT_EQ(unit->Count('A'), 1u);  // answered, so never written again
}

TEST_P(ConfigLink, DvrRecordGoesOutInTenSteps) {
  Start(GetParam());
  // The request carries just the record's address; static storage keeps it valid for as long as
  // the engine runs, beyond the test body.
  static uint8_t record[kDvrRecordSize] = {};
  uint8_t request[1 + sizeof(void*)] = {5};
  const uint8_t* pointer = record;
  std::memcpy(request + 1, &pointer, sizeof pointer);
  ASSERT_EQ(Command(48, request), 0);
  Recorder().WaitFor(LEVT_DVR_OK);
  EXPECT_EQ(unit->Count('A'), 10u);
  EXPECT_EQ(Recorder().Count(LEVT_DVR_OK), 1);
  // Back at step 0 after the tenth frame, so another record would start from its beginning.
  EXPECT_EQ(engine->Markers().dvrStep, 0);
}

// Runs all the tests above once per link kind, with the kind's number in the test name, as in
// "kind4" for the TCP server.
INSTANTIATE_TEST_SUITE_P(Kinds, ConfigLink, ::testing::Values(LKIND_UART, LKIND_TCP_SERVER, LKIND_UDP_SERVER),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return "kind" + std::to_string(i.param); });
