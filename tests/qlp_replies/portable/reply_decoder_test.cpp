/*
 * Feeds hand-built reply frames to DispatchReply through a fake link and compares what comes out:
 * the result code, the event, whether the awaited frame was claimed, the bytes placed in the
 * result area and the frames sent in answer. Most tests are tables of Row values that Run plays
 * one after another on the fixture's single link. Run resets the pending key, the claim count, the
 * sent list and the start of the result area, but not link.markers, so counters and steps carry
 * over from row to row and the order of rows matters. Command tests share this state through
 * DispatchCommand, and the last link type acknowledges write frames from inside SendFrame.
 */
#include "legacy/qlp_protocol/reply_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/param_write.h"
#include "reply_fakes.h"
#include "support/hex.h"

using namespace kn_test;
using namespace qlp;

namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

constexpr int kNone = -1;  // no event reported

// Expected result of one dispatched frame. A result of 1 means nothing was reported, and the event
// is then not compared. A result of 0 goes with an event; other values are statuses, for which the
// event is expected to be 0. A data value of "*" leaves the data pointer and bytes unchecked.
struct Outcome {
  int32_t result, event;
  bool claimed;
  std::string data;  // hex prefix of the result area, "" = no data pointer
  Strings sent;
};

// One frame to feed and what must follow. The name and payload are bare pointers, so a string
// built at run time must outlive the Run call; the tests keep such strings in locals.
struct Row {
  const char* name;
  // Key of the frame the link is waiting for. In the keys used here the low byte is the command
  // character and the high byte a sub-code, so 0x0238 is sub-code 2 of command '8' (0x38).
  uint16_t pending;
  uint8_t command;
  const char* payload;
  Outcome want;
  // Runs after the per-row reset and before the frame is fed, so it can override claimable or put
  // markers into the state the row needs. What it writes to markers stays there for later rows.
  std::function<void(FakeLink&)> setup = nullptr;
  std::function<void(FakeLink&)> check = nullptr;
};

class Replies : public ::testing::Test {
 protected:
  // The hooks are registered without naming a link, so they are shared by whatever runs in the
  // process. Each test installs its own recorder and starts from a reset reply state.
  void SetUp() override {
    SetReplyHooks(&hooks);
    SetUnitCodePage(nullptr);
    ResetReplyState(link);
  }
  // The recorder is a member of the fixture and dies with it, so the registered pointer has to be
  // dropped first.
  void TearDown() override { SetReplyHooks(nullptr); }

  // Delivers one frame directly, without the resets and comparisons of Run. Callers that use it
  // alone must set link.pending themselves. The payload must fit in kReceiveAreaSize.
  ReplyOutcome Feed(uint8_t command, const Bytes& payload) {
    // Clears the bytes of the previous payload. Otherwise a decoder that reads past the frame's
    // length could pick up an older frame, and the outcome would depend on the order of the rows.
    std::memset(area, 0, sizeof area);
    if (!payload.empty()) std::memcpy(area, payload.data(), payload.size());
    ReceivedFrame f{0xA0, command, 7, area, uint32_t(payload.size()), 0x1234};
    ReplyOutcome out;
    DispatchReply(link, f, out);
    return out;
  }

  // Plays one row: reset, setup, dispatch, comparisons, then the row's own check. The check comes
  // last so that it sees the markers as the dispatch left them.
  void Run(const Row& r) {
    SCOPED_TRACE(r.name);
    link.pending = r.pending;
    link.claims = 0;
    link.claimable = true;
    link.sent.clear();
    // The filler makes untouched bytes visible: an expected 00 in the result can only match if the
    // decoder wrote it. Just the first 64 bytes are refilled, so later offsets keep what earlier
    // replies put there.
    std::memset(link.result->bytes, 0xEE, 64);
    if (r.setup) r.setup(link);
    ReplyOutcome out = Feed(r.command, Hex(r.payload));
    // A result of 1 carries no event, so out.event is left out of the comparison.
    const bool reported = out.result != 1;
    EXPECT_EQ(out.result, r.want.result);
    if (reported) {
      EXPECT_EQ(out.event, r.want.event);
    }
    // Claiming takes the awaited frame off the wait. The count must be exactly 0 or 1, so a reply
    // that claims twice fails as well.
    EXPECT_EQ(link.claims, r.want.claimed ? 1 : 0);
    if (r.want.data.empty()) {
      EXPECT_EQ(out.data, nullptr);
    } else if (r.want.data != "*") {
      // The data must be handed over in the link's own result area, not in the receive buffer. A
      // mismatch leaves Run at once, skipping the sent list and the row's check, but the caller
      // goes on with its next row.
      ASSERT_EQ(out.data, link.result->bytes);
      Bytes want = Hex(r.want.data);
      EXPECT_EQ(ToHex(link.result->bytes, want.size()), ToHex(want));
    }
    EXPECT_EQ(link.sent, r.want.sent);
    if (r.check) r.check(link);
  }

  FakeLink link;
  RecordingHooks hooks;
  uint8_t area[kReceiveAreaSize];
};

// Stands for a frame that is ignored: no event, no claim, no data and nothing sent. The awaited
// frame stays awaited, unlike the rows spelled {1, 0, true, ...}, where it is claimed without an
// event.
const Outcome Nothing{1, 0, false, "", {}};
Outcome Event(int e, bool claimed = true, std::string data = "", Strings sent = {}) {
  return {0, e, claimed, data, sent};
}
Outcome Status(int s, bool claimed) { return {s, 0, claimed, "", {}}; }

}  // namespace

TEST_F(Replies, AcknowledgementsByPendingKey) {
  // An ACK has no content that names its event, so the pending key decides. With no key, or when
  // the claim fails, it is ignored. Keys without an event of their own, such as 0x0238 or 0x033D,
  // still claim their frame, so the wait ends quietly. The accessory query is the one ACK here
  // that brings data: an empty list, written as a zero count.
  const Row rows[] = {
      {"no frame awaited", kNoPendingKey, 0x02, "34 12", Nothing},
      {"awaited frame gone", 0x002B, 0x02, "34 12", Nothing, [](FakeLink& l) { l.claimable = false; }},
      {"gprs pause", 0x002B, 0x02, "34 12", Event(LEVT_GPRS_PAUSED)},
      {"power off", 0x0034, 0x02, "", Event(LEVT_POWERED_OFF)},
      {"reset", 0x0035, 0x02, "", Event(LEVT_RESET_DONE)},
      {"extended way points", 0x002F, 0x02, "", Event(LEVT_WAYPOINTS_EX_WRITTEN)},
      {"raw text", 0x003F, 0x02, "", Event(LEVT_RAW_SENT)},
      {"position request", 0x0031, 0x02, "", {1, 0, true, "", {}}},
      {"heartbeat by ACK", 0x0088, 0x02, "", {1, 0, true, "", {}}},
      {"way point added", 0x0138, 0x02, "", Event(LEVT_WAYPOINT_ADDED)},
      {"way point changed", 0x0338, 0x02, "", Event(LEVT_WAYPOINT_CHANGED)},
      {"way point deleted", 0x0438, 0x02, "", Event(LEVT_WAYPOINT_DELETED)},
      {"way points cleared", 0x0538, 0x02, "", Event(LEVT_WAYPOINTS_CLEARED)},
      {"way point priority", 0x0638, 0x02, "", Event(LEVT_WAYPOINT_PRIORITY_SET)},
      {"way point group", 0x0738, 0x02, "", Event(LEVT_WAYPOINT_GROUP_SET)},
      {"way point sub-key 2", 0x0238, 0x02, "", {1, 0, true, "", {}}},
      {"accessory query", 0x013D, 0x02, "", Event(LEVT_ACCESSORY_LIST, true, "00 00")},
      {"accessory ids written", 0x023D, 0x02, "", Event(LEVT_ACCESSORY_IDS_WRITTEN)},
      {"accessory query done", 0x043D, 0x02, "", Event(LEVT_ACCESSORY_QUERY_DONE)},
      {"info target", 0x053D, 0x02, "", Event(LEVT_INFO_TARGET_SET)},
      {"accessory config sent", 0x063D, 0x02, "", Event(LEVT_ACCESSORY_CONFIG_SENT)},
      {"text sent", 0x083D, 0x02, "", Event(LEVT_TEXT_SENT)},
      {"stored text sent", 0x093D, 0x02, "", Event(LEVT_STORED_TEXT_SENT)},
      {"text written", 0x0A3D, 0x02, "", Event(LEVT_TEXT_WRITTEN)},
      {"group name", 0x0C3D, 0x02, "", Event(LEVT_GROUP_NAME_WRITTEN)},
      {"group deleted", 0x0E3D, 0x02, "", Event(LEVT_GROUP_DELETED)},
      {"accessory other", 0x033D, 0x02, "", {1, 0, true, "", {}}},
      {"aiding start", 0x002C, 0x02, "", {1, 0, true, "", {}}, nullptr, [](FakeLink&) {}},
      {"other command byte", 0x0041, 0x02, "", {1, 0, true, "", {}}},
  };
  for (const Row& r : rows) Run(r);
  // Sub-codes of command '3' and the event their ACK reports. Two different sub-codes, 0x07 and
  // 0x10, lead to the same LEVT_OUTPUT_SET. Entries with kNone must claim the frame but report
  // nothing.
  const std::pair<uint8_t, int> settings[] = {
      {0x02, LEVT_PASSWORD_SET},
      {0x03, LEVT_PIN_SET},
      {0x04, LEVT_SMS_PASSWORD_SET},
      {0x05, LEVT_POSITIONS_CLEARED},
      {0x06, LEVT_PANIC_OFF},
      {0x07, LEVT_OUTPUT_SET},
      {0x09, LEVT_DISARMED_SET},
      {0x0A, LEVT_PARKING_SET},
      {0x0B, LEVT_BUZZER_SET},
      {0x0C, LEVT_EVENT_MASK_SET},
      {0x0E, LEVT_ALERT_SET},
      {0x0F, LEVT_PASSWORD_ACCEPTED},
      {0x10, LEVT_OUTPUT_SET},
      {0x11, LEVT_EXIO_MASK_STORED},
      {0x12, LEVT_IGNITION_CALIBRATION},
      {0x13, LEVT_PANIC_ON},
      {0x14, LEVT_SEAL_ON},
      {0x15, LEVT_SEAL_OFF},
      {0x0D, kNone},
      {0x16, kNone},
  };
  for (auto [sub, event] : settings) {
    Row r{"setting", ResponseKey(sub, '3'), 0x02, "", event == kNone ? Outcome{1, 0, true, "", {}} : Event(event)};
    Run(r);
  }
}

TEST_F(Replies, DownloadAndAidingAcknowledgementsGoToTheirHandlers) {
  // These calls form one sequence, and the hook list at the end depends on their order. Download
  // acknowledgements take their event and data from the hooks' side, while the two aiding ones
  // claim the frame and report nothing.
  Run({"download start", 0x0039, 0x02, "", Event(LEVT_DOWNLOAD_STARTED, true, "ec 03 00 00")});
  Run({"chunk", 0x003A, 0x02, "78 56", Event(LEVT_DOWNLOAD_PROGRESS, true, "20 03 00 00")});
  hooks.chunkMatches = false;
  // The checksum is compared before the claim. A foreign one, 0x1111 here, leaves the chunk
  // awaited, and the hook list shows "chunk crc 1111" with no "chunk acknowledged" behind it.
  Run({"chunk of another crc", 0x003A, 0x02, "11 11", Nothing});
  hooks.chunkMatches = true;
  hooks.cancelled = true;
  // Cancelling does not stop the chunk's ACK from being matched and counted: both chunk hooks
  // still run, and then the cancelled event replaces the progress event.
  Run({"chunk after cancel", 0x003A, 0x02, "78 56", Event(LEVT_DOWNLOAD_CANCELLED)});
  Run({"end", 0x003B, 0x02, "", Event(LEVT_DOWNLOAD_DONE)});
  Run({"aiding start", 0x002C, 0x02, "", {1, 0, true, "", {}}});
  Run({"aiding chunk", 0x002D, 0x02, "", {1, 0, true, "", {}}});
  // A refusal reaches the download handler too, as the last hook call shows, yet the caller still
  // gets the plain status for reason 0x49.
  Run({"download refused", 0x003A, 0x03, "49", Status(LST_NAK_REFUSED, true)});
  EXPECT_EQ(hooks.calls,
            (Strings{"download start", "chunk crc 5678", "chunk acknowledged", "chunk crc 1111", "chunk crc 5678",
                     "chunk acknowledged", "download done", "aiding start", "aiding chunk", "download refused"}));
}

TEST_F(Replies, RefusalsByKeyThenReason) {
  // The first payload byte is the reason. Codes with no status of their own, tried here with 0x4A,
  // 0x00 and 0xFF, fall back to LST_NAK_REFUSED.
  const std::pair<uint8_t, int> reasons[] = {
      {0x48, LST_NAK_CRC},     {0x49, LST_NAK_REFUSED}, {0x50, LST_NAK_REFUSED}, {0x51, LST_NAK_REFUSED},
      {0x52, LST_NAK_STATE},   {0x53, LST_NAK_STATE},   {0x54, LST_NAK_STATE},   {0x55, LST_NAK_STATE},
      {0xA0, LST_NAK_A0},      {0xA1, LST_NAK_A1},      {0xA2, LST_NAK_A2},      {0x4A, LST_NAK_REFUSED},
      {0x00, LST_NAK_REFUSED}, {0xFF, LST_NAK_REFUSED},
  };
  for (auto [reason, status] : reasons) {
    std::string payload = ToHex(&reason, 1) + " 34 12";
    Row r{"reason", 0x0035, 0x03, payload.c_str(), Status(status, true)};
    Run(r);
    // A refusal with no frame awaited is still reported with the same status. It differs only in
    // that there is nothing to claim.
    Row none{"no frame awaited", kNoPendingKey, 0x03, payload.c_str(), Status(status, false)};
    Run(none);
  }
  // Some keys turn a refusal into their own event in place of the status. For the stored text key
  // this also depends on the reason: 0x53 gives LEVT_TEXT_REFUSED, while 0x52 keeps LST_NAK_STATE.
  // The key counts only if the frame can still be claimed, so a password refusal arriving after
  // the timeout falls back to the plain status.
  const Row rows[] = {
      {"password refused", 0x0F33, 0x03, "49", Event(LEVT_PASSWORD_REFUSED)},
      {"expander output refused", 0x1033, 0x03, "49", Event(LEVT_EXIO_OUTPUT_REFUSED)},
      {"expander mask refused", 0x1133, 0x03, "49", Event(LEVT_EXIO_MASK_REFUSED)},
      {"stored text refused", 0x093D, 0x03, "53", Event(LEVT_TEXT_REFUSED)},
      {"stored text, other reason", 0x093D, 0x03, "52", Status(LST_NAK_STATE, true)},
      {"raw text refused", 0x003F, 0x03, "a0", Event(LEVT_RAW_REFUSED)},
      {"password frame refused", 0x0233, 0x03, "52", Status(LST_NAK_STATE, true)},
      {"refusal that timed out meanwhile", 0x0F33, 0x03, "49", Status(LST_NAK_REFUSED, false),
       [](FakeLink& l) { l.claimable = false; }},
  };
  for (const Row& r : rows) Run(r);
}

TEST_F(Replies, WriteFramesEndTheWriteOnlyByTheirOwnAnswers) {
  // Three frames are announced before any answer. Each answer to key 0x0133 takes one off, 3 to 2
  // to 1 to 0, and the event comes with the step to 0. Further ACKs of that key with nothing in
  // flight report nothing.
  ASSERT_TRUE(BeginParameterWrite(link.markers, 3));
  Run({"first frame", 0x0133, 0x02, "", {1, 0, true, "", {}}});
  // A refused password frame, or an ACK of another '3' key, leaves the write alone.
  Run({"password refused", 0x0233, 0x03, "49", Status(LST_NAK_REFUSED, true)});
  Run({"panic off", 0x0633, 0x02, "", Event(LEVT_PANIC_OFF)});
  EXPECT_EQ(link.markers.writesInFlight, 2);
  Run({"second frame", 0x0133, 0x02, "", {1, 0, true, "", {}}});
  Run({"last frame", 0x0133, 0x02, "", Event(LEVT_CONFIG_WRITTEN)});
  Run({"stray write ACK", 0x0133, 0x02, "", {1, 0, true, "", {}}});

  // A refused write frame fails the write: no event 14, the count runs down its frames.
  ASSERT_TRUE(BeginParameterWrite(link.markers, 2));
  Run({"refused", 0x0133, 0x03, "52", Status(LST_NAK_STATE, true)});
  EXPECT_EQ(link.markers.writesInFlight, 1);
  Run({"queued frame behind it", 0x0133, 0x02, "", {1, 0, true, "", {}}});
  EXPECT_EQ(link.markers.writesInFlight, 0);
}

TEST_F(Replies, ApplyRereadsTheIdentityAndReportsDefaultsOnce) {
  // The ACK of apply does not finish the operation. It sets defaultsMarker and asks for group
  // 0xFE, and the reply to that read is then reported as LEVT_DEFAULTS_APPLIED. The marker is used
  // up by it, so the next identity reply is an ordinary one.
  Run({"apply ACK", 0x0833, 0x02, "", {1, 0, true, "", {"group fe"}}, nullptr, [](FakeLink& l) {
         EXPECT_TRUE(l.markers.defaultsMarker);
       }});
  Bytes identity = Hex("fe 01 00 00 00");
  Run({"re-read", 0x0032, '2', "fe 01 00 00 00", Event(LEVT_DEFAULTS_APPLIED, true, "*")});
  Run({"next identity read", 0x0032, '2', "fe", Event(LEVT_IDENTITY_READ, true, "*")});
  // A re-read that timed out leaves its marker: the next command 2 clears it.
  Run({"apply ACK", 0x0833, 0x02, "", {1, 0, true, "", {"group fe"}}});
  // Run leaves the "group fe" of the ACK in the list. It is removed so that the comparison below
  // sees just the request made by command 2.
  link.sent.clear();
  EXPECT_EQ(DispatchCommand(link, 2, nullptr), 0);
  EXPECT_EQ(link.sent, Strings{"group fe"});
  EXPECT_FALSE(link.markers.defaultsMarker);
  Run({"identity", 0x0032, '2', "fe", Event(LEVT_IDENTITY_READ, true, "*")});
}

TEST_F(Replies, GroupReplies) {
  // Makes a setup step that states which group was asked for last. The decoder needs this because
  // the same reply byte can mean different things after different requests.
  auto group = [](uint8_t g) { return [g](FakeLink& l) { l.markers.currentGroup = g; }; };
  // A group reply counts only under the exact key 0x0032; 0x0132 is ignored. A reply of 0x0E after
  // asking for 0xFE leads to a second request, for 0xFF. When 0xFF was already the group asked
  // for, the same 0x0E is parsed as the identity, so the fallback cannot repeat itself. On a
  // coordinator link the identity reply already completes the reading of all groups.
  const Row rows[] = {
      {"unsolicited", kNoPendingKey, '2', "fe 01", Nothing},
      {"other key pending", 0x0132, '2', "fe 01", Nothing},
      {"0x0E to the identity group asks 0xFF",
       0x0032,
       '2',
       "0e",
       {1, 0, true, "", {"group ff"}},
       group(0xFE),
       [](FakeLink& l) { EXPECT_EQ(l.markers.currentGroup, 0xFF); }},
      {"0x0E to 0xFF is parsed", 0x0032, '2', "0e", Event(LEVT_IDENTITY_READ, true, "00 00 00 00 00"), group(0xFF)},
      {"identity", 0x0032, '2', "fe 04 03 02 01", Event(LEVT_IDENTITY_READ, true, "*"), group(0xFE)},
      {"identity on the coordinator link", 0x0032, '2', "fe", Event(LEVT_ALL_GROUPS_READ, true, "*"),
       [](FakeLink& l) { l.markers.currentGroup = 0xFE, l.kind = LKIND_COORDINATOR; }},
  };
  for (const Row& r : rows) Run(r);
  // Undoes the coordinator kind set by the last row, under which the meaning of a group reply
  // changes.
  link.kind = LKIND_UART;
  // A group reply fills the readout at its offsets; the readout goes over with the event.
  link.markers.currentGroup = 12;
  link.pending = 0x0032;
  // The first byte, 0x0C, is the group number 12, and the byte after it lands at offset 901 of the
  // readout.
  Feed('2', Hex("0c 5a"));
  EXPECT_EQ(link.result->bytes[901], 0x5A);
}

TEST_F(Replies, AllGroupsReadInSequenceWithTextReportsBetween) {
  // Command 36 sends the first request of the sequence. The later ones are sent by the reply
  // handler, one for each group that arrives.
  EXPECT_EQ(DispatchCommand(link, 36, nullptr), 0);
  Strings asked = link.sent;
  int reports = 0;
  for (int i = 0; i < 19; ++i) {
    link.pending = 0x0032;
    // The text report of the previous round has put its own answer in the list. Clearing it lets
    // the size check below count just the next group request.
    link.sent.clear();
    // The two content bytes differ in each round, so the offsets checked at the end also show
    // which reply filled them: 0x10 + 11 can only come from round 11.
    Bytes reply{kGroupReadSequence[i], uint8_t(0x10 + i), uint8_t(0x20 + i)};
    ReplyOutcome out = Feed('2', reply);
    if (i < 18) {
      EXPECT_EQ(out.result, 1) << i;
      ASSERT_EQ(link.sent.size(), 1u);
      asked.push_back(link.sent[0]);
      // a text report in between overwrites the result area, not the gathered readout
      Bytes report(40, 0);
      // The 0x0A makes this a text report. With no block flags set, the 16-bit text length follows
      // the 22-byte head directly and the text starts at byte 24.
      report[0] = 0x0A;
      report[22] = 4;
      std::memcpy(report.data() + 24, "ping", 4);
      ReplyOutcome text = Feed('1', report);
      EXPECT_EQ(text.event, LEVT_POSITION_TEXT);
      ++reports;
    } else {
      EXPECT_EQ(out.result, 0);
      EXPECT_EQ(out.event, LEVT_ALL_GROUPS_READ);
    }
  }
  Strings want;
  for (uint8_t g : kGroupReadSequence) want.push_back("group " + ToHex(&g, 1));
  EXPECT_EQ(asked, want);
  // the readout holds what the sequence brought: group 0's first text and group 12's byte
  EXPECT_EQ(link.result->bytes[5], 0x10);
  EXPECT_EQ(link.result->bytes[901], 0x10 + 11);
  EXPECT_EQ(link.result->bytes[77], 0x11);  // group 2's first byte
  EXPECT_EQ(reports, 18);
}

TEST_F(Replies, WaypointRead) {
  // Builds the count reply: sub-code 0, the count with its low byte first, then two fixed bytes
  // that must reappear behind the count in the result. For 5000 (0x1388) this is 00 88 13 07 00.
  auto count = [](uint16_t n) {
    std::string s = "00 " + ToHex(Bytes{uint8_t(n), uint8_t(n >> 8)}) + " 07 00";
    return s;
  };
  std::string zero = count(0), three = count(3);
  Run({"empty list", 0x0038, '8', zero.c_str(), Event(LEVT_WAYPOINTS_READ, true, "00 00 07 00")});
  Run({"wrong sub-code", 0x0038, '8', "02", Nothing});
  // A count above zero ends nothing yet. The reply is claimed and point 1 is asked for, and from
  // then on each point asks for the next until the count is reached. A zero count is reported
  // straight away.
  Run({"count", 0x0038, '8', three.c_str(), {1, 0, true, "", {"waypoint 1"}}});
  for (int i = 1; i <= 3; ++i) {
    Bytes rule(28, 0);
    rule[0] = uint8_t(i);
    rule[27] = uint8_t(0x40 + i);
    std::string p = "02 " + ToHex(rule);
    // Points 1 and 2 each request their successor, and point 3 reports the list. Run refills the
    // start of the result area before every point, so the expected bytes can only appear if the
    // list was gathered elsewhere and copied over at the end.
    Outcome want = i < 3 ? Outcome{1, 0, true, "", {"waypoint " + std::to_string(i + 1)}}
                         : Event(LEVT_WAYPOINTS_READ, true, "03 00 07 00 01 00 00 00");
    if (i == 2) {
      // a text report in between does not disturb the gathered list
      Bytes report(30, 0);
      report[0] = 0x0A;
      Feed('1', report);
    }
    Row r{"point", 0x0238, '8', p.c_str(), want};
    Run(r);
  }
  for (int i = 0; i < 3; ++i) {
    // The result is a 4-byte head followed by records of 68 bytes, so point 3 starts at 4 + 68 * 2
    // = 140. The 28 received bytes are spread over a wider record: byte 27 of the reply is found
    // at byte 23 of the record.
    EXPECT_EQ(link.result->bytes[4 + 68 * i], i + 1);
    EXPECT_EQ(link.result->bytes[4 + 68 * i + 23], 0x41 + i);  // top byte of field 5
  }
  // More points than the list holds: the count is cut and no point past it is asked.
  std::string many = count(5000);
  Run({"count 5000", 0x0038, '8', many.c_str(), {1, 0, true, "", {"waypoint 1"}}, nullptr, [](FakeLink& l) {
         EXPECT_EQ(l.markers.waypointCount, 2000);
       }});
  // Jumps to the end of the list instead of feeding 1999 points. The count is still 2000 from the
  // row before, so this point completes the list, and 2000 shows up as d0 07 in the head.
  link.markers.waypointIndex = 2000;
  Bytes rule(28, 1);
  std::string last = "02 " + ToHex(rule);
  Run({"point 2000 is the last", 0x0238, '8', last.c_str(), Event(LEVT_WAYPOINTS_READ, true, "d0 07 07 00")});
}

TEST_F(Replies, OtherReplies) {
  // Static storage lets the nested lambda use the array without capturing it and keeps the pointer
  // stored in the markers valid after the setup has returned.
  static uint8_t record[kDvrRecordSize] = {};
  // Puts the link in the middle of a recorder sequence. Success in step 3 sends step 4; step 10 or
  // a refusal ends the sequence and sets dvrStep back to 0, which the data rows further down rely
  // on.
  auto dvr = [](int step) {
    return [step](FakeLink& l) {
      l.markers.dvrStep = step;
      l.markers.dvrRecord = record;
    };
  };
  // Several replies are reported even when another frame is awaited, but then claim nothing. An
  // extended block is followed up when start plus number is below the total: 5 + 3 = 8 with a
  // total of 10 asks for 8, with a total of 8 it asks for nothing. The recorder's data length
  // includes its own four bytes, so an announced 0xFFFF with two bytes behind it is cut to 6.
  const Row rows[] = {
      {"unit packet", kNoPendingKey, '(', "", Event(LEVT_UNIT_PACKET, false)},
      {"gprs ready", 0x0035, '7', "", Event(LEVT_GPRS_READY, false)},
      {"star", kNoPendingKey, '*', "", {1, 0, false, "", {"star"}}},
      {"heartbeat awaited", 0x0088, 0x88, "", Event(LEVT_HEARTBEAT)},
      {"heartbeat, other frame awaited", 0x0035, 0x88, "", Event(LEVT_HEARTBEAT, false)},
      {"expander mask", 0x1133, '3', "05 06", Event(LEVT_EXIO_MASK_READ, true, "05 06")},
      {"'3' under another key", 0x0133, '3', "05 06", Nothing},
      {"iccid", 0x003E, '>', "38 39 35", Event(LEVT_ICCID_READ, true, "38 39 35 00")},
      {"iccid not awaited", 0x0035, '>', "38", Event(LEVT_ICCID_READ, false, "38 00")},
      {"raw text reply", 0x003F, '?', "24 01", Nothing},
      {"unknown command", 0x0035, 'Z', "", Status(LST_UNKNOWN_REPLY, false)},
      {"extended way points, more to come", 0x002F, '/', "01 0a 00 01 02 05 00 03 00",
       Event(LEVT_WAYPOINTS_EX_READ, true, "0a 00 01 02 05 00 03 00", {"waypoints ex 8"})},
      {"extended way points, the last block", 0x002F, '/', "01 08 00 01 02 05 00 03 00",
       Event(LEVT_WAYPOINTS_EX_READ, true, "08 00 01 02 05 00 03 00")},
      {"extended way points, not awaited", 0x0035, '/', "01 0a 00 01 02 05 00 03 00",
       Event(LEVT_WAYPOINTS_EX_READ, false, "*")},
      {"extended way points, other sub-code", 0x002F, '/', "02", {1, 0, true, "", {}}},
      {"dvr ok, no steps", 0x0041, 'A', "20 23 00 00", Event(LEVT_DVR_OK)},
      {"dvr failed", 0x0041, 'A', "20 23 00 01", Event(LEVT_DVR_FAILED)},
      {"dvr step goes on", 0x0041, 'A', "20 23 00 00", {1, 0, true, "", {"dvr step 4"}}, dvr(3)},
      {"dvr step 10 ends", 0x0041, 'A', "20 23 00 00", Event(LEVT_DVR_OK), dvr(10),
       [](FakeLink& l) { EXPECT_EQ(l.markers.dvrStep, 0); }},
      {"dvr step refused", 0x0041, 'A', "20 23 00 02", Event(LEVT_DVR_FAILED), dvr(2),
       [](FakeLink& l) { EXPECT_EQ(l.markers.dvrStep, 0); }},
      {"dvr data", 0x0041, 'A', "20 23 07 00 06 00 00 00 aa bb", Event(LEVT_DVR_DATA, true, "06 00 00 00 aa bb")},
      {"dvr data longer than sent", 0x0041, 'A', "20 23 07 00 ff ff 00 00 aa bb",
       Event(LEVT_DVR_DATA, true, "06 00 00 00 aa bb")},
      {"dvr other status", 0x0041, 'A', "20 23 03 00", {1, 0, true, "", {}}},
      {"dvr reply, other frame awaited", 0x0035, 'A', "20 23 00 00", Event(LEVT_DVR_OK, false)},
  };
  for (const Row& r : rows) Run(r);
}

TEST_F(Replies, AccessoryReplies) {
  // The reply does not contain the number used in the follow-up request. "accessory text 3" takes
  // it from this marker.
  auto group = [](FakeLink& l) { l.markers.accessoryGroup = 3; };
  // Announced lengths are cut to what arrived. A list count of 9 with 8 bytes behind it becomes 1,
  // since an entry takes 8 bytes; an id count of 9 with 4 bytes becomes 1, since an id takes 4; a
  // text length of 0xFF with one byte becomes 1. Counts and text lengths are also widened in the
  // result, so 02 turns into 02 00 and 03 into 03 00 00 00. The list leaves its frame awaited,
  // while the other recognised replies claim theirs.
  const Row rows[] = {
      {"list does not end the wait", 0x013D, '=', "00 02 01 02 03 04 05 06 07 08 11 12 13 14 15 16 17 18",
       Event(LEVT_ACCESSORY_LIST, false, "02 00 01 02 03 04 05 06 07 08 11 12")},
      {"list count beyond the reply", 0x013D, '=', "00 09 01 02 03 04 05 06 07 08",
       Event(LEVT_ACCESSORY_LIST, false, "01 00 01 02 03 04 05 06 07 08")},
      {"text", 0x0B3D, '=', "0b 03 61 62 63 05", Event(LEVT_TEXT_READ, true, "03 00 00 00 61 62 63 05")},
      {"text longer than the reply", 0x0B3D, '=', "0b ff 61", Event(LEVT_TEXT_READ, true, "01 00 00 00 61 00")},
      {"group info asks the first text", 0x0D3D, '=', "0d 04 10 02 12 02 67 31",
       Event(LEVT_GROUP_INFO_READ, true, "04 10 02 12 02 67 31", {"accessory text 3"}), group},
      {"group info with a zero", 0x0D3D, '=', "0d 04 00 02 12 00", Event(LEVT_GROUP_INFO_READ, true, "04 00 02 12 00")},
      {"group info, free text shorter", 0x0D3D, '=', "0d 04 10 02 08 00",
       Event(LEVT_GROUP_INFO_READ, true, "04 10 02 08 00")},
      {"ids", 0x033D, '=', "0f 07 00 02 00 01 00 00 00 02 00 00 00",
       Event(LEVT_ACCESSORY_IDS_READ, true, "07 00 02 00 01 00 00 00 02 00 00 00")},
      {"ids count beyond the reply", 0x033D, '=', "0f 07 00 09 00 01 00 00 00",
       Event(LEVT_ACCESSORY_IDS_READ, true, "07 00 01 00 01 00 00 00")},
      {"ids under another key", 0x023D, '=', "0f 07 00 00 00", Nothing},
      {"config block", 0x063D, '=', "06 02 aa bb", Event(LEVT_ACCESSORY_CONFIG_READ, true, "02 aa bb")},
      {"config result", 0x063D, '=', "07 01", Event(LEVT_ACCESSORY_CONFIG_RESULT, true, "01")},
      {"other sub-code", 0x063D, '=', "09 01", Nothing},
  };
  for (const Row& r : rows) Run(r);
}

TEST_F(Replies, PositionReportsAndLogs) {
  Bytes plain(22, 0);
  plain[2] = 5;
  std::string p = ToHex(plain);
  Run({"report", kNoPendingKey, '1', p.c_str(), Event(LEVT_POSITION_REPORT, false, "", {"ack"})});
  // Refusing changes the answer sent to the unit, not the event. The hook list below shows that a
  // refused report also skips the aiding check.
  link.markers.refusePositions = 1;
  Run({"refused report", kNoPendingKey, '1', p.c_str(), Event(LEVT_POSITION_REPORT, false, "", {"nak 53"})});
  link.markers.refusePositions = 0;
  // A text report: blocks skipped by the flags, then the text.
  Bytes text(22, 0);
  text[0] = 0x0A, text[1] = 0x03, text[2] = 0x34, text[3] = 0x12, text[21] = 0x20;
  text[19] = 0x80;  // status bit 31: cell data
  // The flags set above announce 8 + 16 + 8 = 32 bytes of blocks. If one were skipped with a wrong
  // size, the text length would be read from the filler or from the text.
  text.insert(text.end(), 8 + 16 + 8, 0xCC);
  // Length 3, low byte first, then the text. The result carries the report's number 0x1234 and the
  // length as 32-bit values ahead of the text.
  text.insert(text.end(), {3, 0, 'a', 'b', 'c'});
  std::string t = ToHex(text);
  Run({"text report", 0x0035, '1', t.c_str(),
       Event(LEVT_POSITION_TEXT, false, "34 12 00 00 03 00 00 00 61 62 63", {"ack"})});
  // A length past what arrived keeps what arrived.
  text[text.size() - 5] = 0xFF;
  t = ToHex(text);
  Run({"text cut", 0x0035, '1', t.c_str(),
       Event(LEVT_POSITION_TEXT, false, "34 12 00 00 03 00 00 00 61 62 63", {"ack"})});
  // Every other block flag: 8 + 8 + 5 x 4 bytes before the text.
  Bytes blocks(22, 0);
  blocks[0] = 0x0A, blocks[1] = 0xFD, blocks[2] = 9;
  blocks.insert(blocks.end(), 36, 0xDD);
  blocks.insert(blocks.end(), {1, 0, 'z'});
  std::string b = ToHex(blocks);
  Run({"all block flags", 0x0035, '1', b.c_str(),
       Event(LEVT_POSITION_TEXT, false, "09 00 00 00 01 00 00 00 7a", {"ack"})});
  // The numbers are whole frame lengths: 22 + 32 + 5 = 59 for the text reports and 22 + 36 + 3 =
  // 61 for the one with the other blocks.
  EXPECT_EQ(hooks.calls, (Strings{"position 22", "aiding check 22", "position 22", "position 59", "aiding check 59",
                                  "position 59", "aiding check 59", "position 61", "aiding check 61"}));
  // Leaves the log rows with a hook list of their own.
  hooks.calls.clear();

  // A total above zero and each part with sub-code 2 ask for the next part; sub-code 1 marks the
  // last one. A part that is not awaited is still recorded but asks for nothing, as a request
  // would belong to no running read. The stop row comes last because its marker would turn the
  // parts after it into "log stop" requests.
  const Row rows[] = {
      {"log total", 0x003C, '<', "00 00 05 00", Event(LEVT_LOG_TOTAL, true, "05 00", {"log part"})},
      {"log total 0", 0x003C, '<', "04 00 00 00", Event(LEVT_LOG_TOTAL, true, "00 00")},
      {"log part", 0x003C, '<', "02 00 03 00 aa bb cc", Event(LEVT_LOG_PART, true, "", {"log part"})},
      {"last log part", 0x003C, '<', "01 00 02 00 aa bb", Event(LEVT_LOG_PART, true)},
      {"part longer than sent", 0x003C, '<', "02 00 ff ff aa", Event(LEVT_LOG_PART, true, "", {"log part"})},
      {"part not awaited asks nothing", 0x0035, '<', "02 00 01 00 aa", Event(LEVT_LOG_PART, false)},
      {"stopped",
       0x003C,
       '<',
       "02 00 01 00 aa",
       {1, 0, true, "", {"log stop"}},
       [](FakeLink& l) { l.markers.logStop = 1; }},
  };
  for (const Row& r : rows) Run(r);
  // The record sizes are those that arrived: the part announcing 0xFFFF counts as 1. The stopped
  // part has no entry, so its content is dropped.
  EXPECT_EQ(hooks.calls, (Strings{"log file", "log record 3", "log record 2", "log record 1", "log record 1"}));
}

// A unit that answers before the next frame is even queued: every ACK arrives inside the
// write's own queueing.
class InstantAckLink : public FakeLink {
 public:
  std::vector<int32_t> events;
  // Answers a parameter write frame before returning, so DispatchReply runs while WriteParameters
  // is still queueing on the same link. Frames with other keys are just recorded.
  int32_t SendFrame(uint8_t command, const uint8_t* payload, size_t length, uint16_t key) override {
    FakeLink::SendFrame(command, payload, length, key);
    if (key != kKeyParameterWrite) return 0;
    // The key must be pending before the dispatch, since an ACK is matched by the key awaited.
    pending = key;
    uint8_t area[kReceiveAreaSize] = {0x34, 0x12};
    ReceivedFrame ack{0xA0, 0x02, 7, area, 2, 0};
    ReplyOutcome out;
    DispatchReply(*this, ack, out);
    if (out.result == 0) events.push_back(out.event);
    return 0;
  }
};

TEST(ParameterWriteLink, AnswersFasterThanTheQueueingStillEndTheWriteOnce) {
  InstantAckLink link;
  link.kind = LKIND_UDP_SERVER;
  ResetReplyState(link);
  ConfigImage a, b;
  std::memset(a.bytes, 0, sizeof a.bytes);
  std::memset(b.bytes, 0, sizeof b.bytes);
  // Makes the two images differ in 54 neighbouring bytes, enough that one frame cannot hold the
  // changes.
  for (int o = 2282; o < 2336; ++o) b.bytes[o] = 1;  // many one-byte items: several frames
  ASSERT_EQ(WriteParameters(link, a, b, kn::Latin1CodePage()), 0);
  EXPECT_GT(link.sent.size(), 2u);
  // One event for several frames requires the full frame count to be in the markers before the
  // first is queued. If frames were counted as they went out, the count would run 1, 0, 1, 0 and
  // each ACK would report the write as finished.
  EXPECT_EQ(link.events, std::vector<int32_t>{LEVT_CONFIG_WRITTEN});
  EXPECT_EQ(link.markers.writesInFlight, 0);
  // and the next write is accepted at once
  EXPECT_EQ(WriteParameters(link, b, a, kn::Latin1CodePage()), 0);
  EXPECT_EQ(link.events.size(), 2u);
}

TEST_F(Replies, ApplyIsRefusedWhileWriteFramesAreOut) {
  // Two null images make command 5 an apply without a write. A record with just one of them set is
  // rejected, as the last lines show.
  ConfigWriteRecord apply{nullptr, nullptr};
  ASSERT_TRUE(BeginParameterWrite(link.markers, 1));
  // Refused before anything is sent. The same call succeeds once the last write frame has been
  // acknowledged and the count is 0.
  EXPECT_EQ(DispatchCommand(link, 5, &apply), LERR_WRITE_PENDING);
  EXPECT_TRUE(link.sent.empty());
  Run({"the write's last frame", 0x0133, 0x02, "", Event(LEVT_CONFIG_WRITTEN)});
  EXPECT_EQ(DispatchCommand(link, 5, &apply), 0);
  EXPECT_EQ(link.sent, Strings{"apply"});
  ConfigImage one{};
  ConfigWriteRecord half{&one, nullptr};
  EXPECT_EQ(DispatchCommand(link, 5, &half), LERR_NULL_ARGUMENT);
}
