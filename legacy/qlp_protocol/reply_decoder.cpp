/*
 * Turns each received frame into at most one host report, and often into the next request on the
 * same link. DispatchReply copies the payload and picks a handler by command byte. The handler
 * compares the pending key, claims the waiting frame where one is needed, then fills the link's
 * result area and reports, or asks for the next part and leaves the outcome empty. Group and
 * way-point reads span many replies, so their data gathers in one shared State() under its lock,
 * while their progress lives in the link's markers.
 */
#include "legacy/qlp_protocol/reply_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/bytes.h"
#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/group_parser.h"
#include "legacy/qlp_protocol/param_write.h"

namespace qlp {
namespace {

using kn::Get16;
using kn::Get32;
using kn::Put16;
using kn::Put32;

// Gathered over many replies apart from the result area, which any event with data in
// between overwrites; copied into it with the event that hands them over.
struct Gathered {
  // Guards the readout, the way points and the parser together, so MemoryLayoutFlag cannot read
  // the flag in the middle of a parse.
  std::mutex lock;
  UnitReadout readout;
  // Laid out as the host gets it: u16 count, two more bytes of the reply, then slots of 68 bytes,
  // so point 3 starts at 4 + 2 * 68 = 140.
  uint8_t waypoints[kWaypointListSize];
  GroupParser parser{nullptr};
};

// One object for the whole process, built at first use: all links gather into the same buffers.
Gathered& State() {
  static Gathered state;
  return state;
}

ReplyHooks& NoHooks() {
  static ReplyHooks none;
  return none;
}
std::atomic<ReplyHooks*> g_hooks{nullptr};
// Loads the pointer once, so the null test and the object returned agree even when SetReplyHooks
// runs in between.
ReplyHooks& Hooks() {
  ReplyHooks* h = g_hooks;
  return h ? *h : NoHooks();
}

constexpr uint8_t kGroupAsk = 0x0E;  // the unit's answer: ask the fixed identity group

// Stores the pointer, not the bytes, so callers pass the link's result area and no local buffer.
void Report(ReplyOutcome& out, int32_t event, const void* data = nullptr) {
  out.result = 0;
  out.event = event;
  out.data = data;
}
void ReportStatus(ReplyOutcome& out, int32_t status) {
  out.result = status;
  out.event = LEVT_STATUS;
  out.data = nullptr;
}

uint8_t* Result(LinkServices& link) { return link.Result().bytes; }

// Copies at most `cap` of the `want` bytes at `from` of the payload, never past what arrived.
size_t Available(const ReceivedFrame& f, size_t from) { return f.length > from ? f.length - from : 0; }

// Call with State().lock held, as OnGroupReply does. It must not take the lock itself: std::mutex
// is not recursive.
void HandOverReadout(LinkServices& link, ReplyOutcome& out, int32_t event) {
  std::memcpy(Result(link), &State().readout, sizeof(UnitReadout));
  Report(out, event, Result(link));
}

// ---- ACK --------------------------------------------------------------------------------

int32_t AckEventOf3(uint8_t sub) {
  // -1 makes OnAck report nothing. Subs 0x01 and 0x08 never get here, because OnAck handles them
  // first.
  switch (sub) {
    case 0x02:
      return LEVT_PASSWORD_SET;
    case 0x03:
      return LEVT_PIN_SET;
    case 0x04:
      return LEVT_SMS_PASSWORD_SET;
    case 0x05:
      return LEVT_POSITIONS_CLEARED;
    case 0x06:
      return LEVT_PANIC_OFF;
    case 0x07:
      return LEVT_OUTPUT_SET;
    case 0x09:
      return LEVT_DISARMED_SET;
    case 0x0A:
      return LEVT_PARKING_SET;
    case 0x0B:
      return LEVT_BUZZER_SET;
    case 0x0C:
      return LEVT_EVENT_MASK_SET;
    case 0x0E:
      return LEVT_ALERT_SET;
    case 0x0F:
      return LEVT_PASSWORD_ACCEPTED;
    case 0x10:
      return LEVT_OUTPUT_SET;
    case 0x11:
      return LEVT_EXIO_MASK_STORED;
    case 0x12:
      return LEVT_IGNITION_CALIBRATION;
    case 0x13:
      return LEVT_PANIC_ON;
    case 0x14:
      return LEVT_SEAL_ON;
    case 0x15:
      return LEVT_SEAL_OFF;
    default:
      return -1;
  }
}
int32_t AckEventOf8(uint8_t sub) {
  // Subs 0 and 2 are the reads; their answers are '8' replies, taken by OnWaypointReply.
  switch (sub) {
    case 0x01:
      return LEVT_WAYPOINT_ADDED;
    case 0x03:
      return LEVT_WAYPOINT_CHANGED;
    case 0x04:
      return LEVT_WAYPOINT_DELETED;
    case 0x05:
      return LEVT_WAYPOINTS_CLEARED;
    case 0x06:
      return LEVT_WAYPOINT_PRIORITY_SET;
    case 0x07:
      return LEVT_WAYPOINT_GROUP_SET;
    default:
      return -1;
  }
}
int32_t AckEventOfAccessory(uint8_t sub) {
  // Sub 0x01 is dealt with in OnAck, and sub 0x03 is answered by code 15 in OnAccessoryReply.
  switch (sub) {
    case 0x02:
      return LEVT_ACCESSORY_IDS_WRITTEN;
    case 0x04:
      return LEVT_ACCESSORY_QUERY_DONE;
    case 0x05:
      return LEVT_INFO_TARGET_SET;
    case 0x06:
      return LEVT_ACCESSORY_CONFIG_SENT;
    case 0x08:
      return LEVT_TEXT_SENT;
    case 0x09:
      return LEVT_STORED_TEXT_SENT;
    case 0x0A:
      return LEVT_TEXT_WRITTEN;
    case 0x0C:
      return LEVT_GROUP_NAME_WRITTEN;
    case 0x0E:
      return LEVT_GROUP_DELETED;
    default:
      return -1;
  }
}

void OnAck(LinkServices& link, const ReceivedFrame& f, ReplyOutcome& out) {
  // What an ACK means comes from the key of the frame that waits, not from the ACK itself.
  const uint16_t key = link.PendingKey();
  const uint8_t cmd = KeyCommand(key), sub = KeySub(key);
  // A chunk ACK with another CRC is not the chunk's answer: its time-out sends it again.
  if (cmd == ':' && !Hooks().DownloadChunkMatches(Get16(f.payload))) return;
  // With nothing waiting, or a claim that fails, the ACK is dropped without event or hook call.
  // The chunk test comes first because a claim would end the wait that the resend depends on.
  if (key == kNoPendingKey || !link.ClaimPending()) return;
  int32_t event = -1;
  switch (cmd) {
    case '+':
      event = LEVT_GPRS_PAUSED;
      break;
    case '4':
      event = LEVT_POWERED_OFF;
      break;
    case '5':
      event = LEVT_RESET_DONE;
      break;
    case '/':
      event = LEVT_WAYPOINTS_EX_WRITTEN;
      break;
    case '?':
      event = LEVT_RAW_SENT;
      break;
    case ',':
      // The event stays -1 for both aiding ACKs, so the host hears nothing of them.
      Hooks().AidingStartAcknowledged(link);
      break;
    case '-':
      Hooks().AidingChunkAcknowledged(link);
      break;
    case '9':
      Put32(Result(link), Hooks().DownloadStarted(link));
      return Report(out, LEVT_DOWNLOAD_STARTED, Result(link));
    case ':': {
      uint32_t offset = 0;
      if (!Hooks().DownloadChunkAcknowledged(link, offset)) return Report(out, LEVT_DOWNLOAD_CANCELLED);
      Put32(Result(link), offset);
      return Report(out, LEVT_DOWNLOAD_PROGRESS, Result(link));
    }
    case ';':
      Hooks().DownloadFinished();
      event = LEVT_DOWNLOAD_DONE;
      break;
    case '3':
      if (sub == 0x01) {
        // The event goes out just when this returns true; the ACKs of other write frames end
        // silently.
        if (ParameterFrameAcknowledged(link.Markers())) event = LEVT_CONFIG_WRITTEN;
      } else if (sub == 0x08) {
        // The unit applied its defaults: read the identity again and report it as such.
        link.Markers().defaultsMarker = true;
        {
          std::lock_guard<std::mutex> hold(State().lock);
          std::memset(&State().readout, 0, sizeof(UnitReadout));
        }
        link.Markers().groupFromSequence = false;
        // Set before the request goes out, because OnGroupReply takes the group from this marker
        // and not from the reply.
        link.Markers().currentGroup = kIdentityGroup;
        RequestParameterGroup(link);
      } else {
        event = AckEventOf3(sub);
      }
      break;
    case '8':
      event = AckEventOf8(sub);
      break;
    case '=':
      if (sub == 0x01) {
        // The ACK that ends the list query is reported as a list with count 0, in the layout
        // OnAccessoryReply uses for lists with entries.
        Put16(Result(link), 0);
        return Report(out, LEVT_ACCESSORY_LIST, Result(link));
      }
      event = AckEventOfAccessory(sub);
      break;
    default:
      break;
  }
  if (event >= 0) Report(out, event);
}

// ---- NAK --------------------------------------------------------------------------------

void OnNak(LinkServices& link, const ReceivedFrame& f, ReplyOutcome& out) {
  const uint8_t reason = f.payload[0];
  const uint16_t key = link.PendingKey();
  const uint8_t cmd = KeyCommand(key), sub = KeySub(key);
  // Unlike an ACK, a NAK with nothing waiting is still reported, as the status of its reason.
  if (key != kNoPendingKey && link.ClaimPending()) {
    // The hook calls do not return from here, so the host gets the status below as well.
    if (cmd == '9' || cmd == ':' || cmd == ';') Hooks().DownloadRefused();
    if (cmd == ',' || cmd == '-' || cmd == '.') Hooks().AidingRefused();
    if (cmd == '3') {
      if (sub == 0x0F) return Report(out, LEVT_PASSWORD_REFUSED);
      if (sub == 0x10) return Report(out, LEVT_EXIO_OUTPUT_REFUSED);
      if (sub == 0x11) return Report(out, LEVT_EXIO_MASK_REFUSED);
      // Only a write frame's refusal touches the write; the status follows.
      if (sub == 0x01) ParameterFrameFailed(link.Markers());
    }
    // With any other reason the same sub falls through to the plain status.
    if (cmd == '=' && sub == 0x09 && reason == 0x53) return Report(out, LEVT_TEXT_REFUSED);
    if (cmd == '?') return Report(out, LEVT_RAW_REFUSED);
  }
  ReportStatus(out, NakReasonStatus(reason));
}

// ---- '2' parameter groups ----------------------------------------------------------------

void OnGroupReply(LinkServices& link, const ReceivedFrame& f, ReplyOutcome& out) {
  // The whole key must match, so a group reply nobody waits for cannot change the readout or move
  // the sequence on.
  if (link.PendingKey() != ResponseKey(0, '2') || !link.ClaimPending()) return;
  LinkMarkers& m = link.Markers();
  const uint8_t group = m.currentGroup;
  // Happens once per read at most: the group is 0xFF afterwards, and a 0x0E answer to that one is
  // parsed like any reply.
  if (f.length > 0 && f.payload[0] == kGroupAsk && group == kIdentityGroup) {
    m.currentGroup = kIdentityGroupFixed;
    RequestParameterGroup(link);
    return;
  }
  Gathered& g = State();
  std::lock_guard<std::mutex> hold(g.lock);
  // A read starts with a cleared readout: an identity group fills it whole, a sequence from
  // its first group on.
  const bool first =
      group == kIdentityGroup || group == kIdentityGroupFixed || (m.groupFromSequence && m.sequencePosition == 0);
  // Later groups of a sequence, and a group read on its own, are parsed on top of what the readout
  // already holds.
  if (first) std::memset(&g.readout, 0, sizeof g.readout);
  g.parser.codePage = &UnitCodePage();
  g.parser.Parse(f.payload, f.length, g.readout);
  int32_t event = LEVT_IDENTITY_READ;
  if (group == kIdentityGroup || group == kIdentityGroupFixed) {
    // exchange clears the marker as it reads it, so one reset of the unit gives one such event.
    if (m.defaultsMarker.exchange(false)) event = LEVT_DEFAULTS_APPLIED;
    // Comes last on purpose of order: for a coordinator it replaces either event above, and the
    // defaults marker is already cleared by then.
    if (link.Kind() == LKIND_COORDINATOR) event = LEVT_ALL_GROUPS_READ;
    return HandOverReadout(link, out, event);
  }
  if (m.groupFromSequence) {
    // The position moves on once a group is parsed. With a table of 3 bytes, the replies give 1
    // and 2, which ask the next group, then 3, which ends the sequence and hands the whole readout
    // over.
    uint8_t pos = uint8_t(m.sequencePosition + 1);
    m.sequencePosition = pos;
    if (pos < sizeof kGroupReadSequence) {
      m.currentGroup = kGroupReadSequence[pos];
      RequestParameterGroup(link);
      return;
    }
    m.groupFromSequence = false;
    return HandOverReadout(link, out, LEVT_ALL_GROUPS_READ);
  }
  // A group read on its own also hands over the full readout, under LEVT_IDENTITY_READ.
  HandOverReadout(link, out, event);
}

// ---- '8' way points ----------------------------------------------------------------------

void OnWaypointReply(LinkServices& link, const ReceivedFrame& f, ReplyOutcome& out) {
  const uint16_t key = link.PendingKey();
  // The first byte must repeat the sub that was asked; a reply to another request is dropped and
  // the wait goes on. An empty payload reads as sub 0 and so as a count of 0.
  if (KeyCommand(key) != '8' || f.payload[0] != KeySub(key)) return;
  LinkMarkers& m = link.Markers();
  Gathered& g = State();
  if (f.payload[0] == 0) {
    if (!link.ClaimPending()) return;
    // The list holds 2000 points: a larger count is cut there and no point beyond is asked.
    uint16_t count = uint16_t(std::min<size_t>(Get16(f.payload + 1), kMaxWaypoints));
    std::lock_guard<std::mutex> hold(g.lock);
    std::memset(g.waypoints, 0, sizeof g.waypoints);
    // The cut count is stored, so it agrees with the points gathered: 2500 announced becomes 2000.
    Put16(g.waypoints, count);
    std::memcpy(g.waypoints + 2, f.payload + 3, 2);
    m.waypointCount = count;
    if (count == 0) {
      // An empty list is just its 4-byte header, and no point is asked.
      std::memcpy(Result(link), g.waypoints, 4);
      return Report(out, LEVT_WAYPOINTS_READ, Result(link));
    }
    // Points are numbered from 1; index 0 means that no read runs. From here each point's reply
    // asks for the next one.
    m.waypointIndex = 1;
    RequestWaypoint(link, 1);
    return;
  }
  if (f.payload[0] != 2 || !link.ClaimPending()) return;
  const uint16_t count = m.waypointCount, index = m.waypointIndex;
  if (index == 0 || index > count) return;  // no read of points under way
  std::lock_guard<std::mutex> hold(g.lock);
  WaypointEntry entry{};
  UnpackWaypointRule(f.payload + 1, entry);
  // The last point possible, 2000, starts at 4 + 68 * 1999 = 135936 and ends at 136004, exactly
  // kWaypointListSize.
  std::memcpy(g.waypoints + 4 + 68 * (index - 1), &entry, sizeof entry);
  if (index < count) {
    m.waypointIndex = uint16_t(index + 1);
    RequestWaypoint(link, uint16_t(index + 1));
    return;
  }
  // Closes the read before the hand-over. For 3 points, 4 + 3 * 68 = 208 bytes are copied.
  m.waypointIndex = 0;
  std::memcpy(Result(link), g.waypoints, 4 + size_t(count) * 68);
  Report(out, LEVT_WAYPOINTS_READ, Result(link));
}

// ---- '/' extended way points ----------------------------------------------------------------

void OnWaypointsExReply(LinkServices& link, const ReceivedFrame& f, ReplyOutcome& out) {
  // The claim is remembered, not required: a block that answers no waiting frame is still
  // reported, but asks for nothing more.
  const bool claimed = KeyCommand(link.PendingKey()) == '/' && link.ClaimPending();
  if (f.payload[0] != 1) return;
  const uint16_t total = Get16(f.payload + 1);
  // The two u16s add up to the start of the next block. With 40 and 20 it is 60, so a total of 100
  // asks again from 60 and a total of 60 ends the read.
  const uint16_t next = uint16_t(Get16(f.payload + 7) + Get16(f.payload + 5));
  uint8_t* r = Result(link);
  size_t n = std::min(Available(f, 1), kLinkResultSize);
  std::memcpy(r, f.payload + 1, n);
  // Wipes what a longer block may have left behind this one. A payload never exceeds
  // kReceiveAreaSize, so that many bytes are enough, and the min keeps the wipe inside the result
  // area.
  std::memset(r + n, 0, std::min(kLinkResultSize - n, size_t(kReceiveAreaSize)));
  link.Markers().waypointsExTotal = total;
  link.Markers().waypointsExNext = next;
  // Each block is an event of its own; nothing is gathered across blocks here.
  Report(out, LEVT_WAYPOINTS_EX_READ, r);
  if (claimed && next < total) RequestWaypointsExBlock(link, next);
}

// ---- '=' accessories ---------------------------------------------------------------------------

void OnAccessoryReply(LinkServices& link, const ReceivedFrame& f, ReplyOutcome& out) {
  const uint16_t key = link.PendingKey();
  const uint8_t code = f.payload[0];
  uint8_t* r = Result(link);
  // Compares the command and not the sub. Codes 11, 6 and 7 ignore the answer and report even a
  // reply nobody waited for.
  auto claim = [&] { return KeyCommand(key) == '=' && link.ClaimPending(); };
  switch (code) {
    case 0: {  // a list of 8-byte entries; the wait goes on until the query's ACK
      // Counts whole entries that arrived: 5 announced with 20 bytes behind the header give 20 / 8
      // = 2.
      size_t count = std::min<size_t>(f.payload[1], Available(f, 2) / 8);
      Put16(r, uint16_t(count));
      std::memcpy(r + 2, f.payload + 2, count * 8);
      return Report(out, LEVT_ACCESSORY_LIST, r);
    }
    case 11: {
      claim();
      size_t n = std::min<size_t>(f.payload[1], Available(f, 2));
      // The host gets a u32 length, the text, and the index byte right behind it, so the place of
      // the index moves with the length.
      Put32(r, uint32_t(n));
      std::memcpy(r + 4, f.payload + 2, n);
      r[4 + n] = f.payload[2 + n];  // the text's index, zero when the reply ends before it
      return Report(out, LEVT_TEXT_READ, r);
    }
    case 13: {
      bool claimed = claim();
      // Five fixed bytes, then as many as the fifth of them says: 10 there makes 15, less if the
      // reply is shorter.
      size_t n = std::min<size_t>(5 + size_t(f.payload[5]), Available(f, 1));
      // 5 + 255 is the longest such record, so no bytes of an earlier result remain behind a short
      // one.
      std::memset(r, 0, 5 + 255);
      std::memcpy(r, f.payload + 1, n);
      Report(out, LEVT_GROUP_INFO_READ, r);
      const uint8_t* p = f.payload;
      // These tests gate just the follow-up request; the event above is already reported either
      // way.
      if (claimed && p[1] && p[2] && p[3] && p[4] && p[4] >= p[2])
        RequestAccessoryText(link, link.Markers().accessoryGroup);
      return;
    }
    case 15: {
      // Stricter than the other codes: without the exact key waiting, the list is dropped and not
      // reported.
      if (key != ResponseKey(0x03, '=') || !link.ClaimPending()) return;
      size_t count = std::min<size_t>(Get16(f.payload + 3), Available(f, 5) / 4);
      std::memcpy(r, f.payload + 1, 2);
      // The count written is the bounded one, so it matches the 4-byte ids copied behind it.
      Put16(r + 2, uint16_t(count));
      std::memcpy(r + 4, f.payload + 5, count * 4);
      return Report(out, LEVT_ACCESSORY_IDS_READ, r);
    }
    case 6: {
      claim();
      size_t n = std::min<size_t>(f.payload[1], Available(f, 2));
      r[0] = uint8_t(n);
      std::memcpy(r + 1, f.payload + 2, n);
      return Report(out, LEVT_ACCESSORY_CONFIG_READ, r);
    }
    case 7:
      claim();
      r[0] = f.payload[1];
      return Report(out, LEVT_ACCESSORY_CONFIG_RESULT, r);
    default:
      return;
  }
}

// ---- 'A' DVR ----------------------------------------------------------------------------------

void OnDvrReply(LinkServices& link, const ReceivedFrame& f, ReplyOutcome& out) {
  // The reply answers the awaited DVR frame; left waiting, that frame would be written again
  // every time-out and hold every frame behind it, the next DVR step included.
  if (KeyCommand(link.PendingKey()) == 'A') link.ClaimPending();
  const uint8_t status = f.payload[2];
  LinkMarkers& m = link.Markers();
  if (status == 0) {
    // Above 0 a chain of DVR steps runs; at 0 the reply belongs to a single command and is
    // reported at once.
    int32_t step = m.dvrStep;
    if (step > 0) {
      ++step;
      // A good reply to step 9 stores and sends step 10 without an event. The reply to step 10
      // gives 11 and ends the chain; a nonzero fourth byte ends it at any step, as
      // LEVT_DVR_FAILED.
      if (step <= 10 && f.payload[3] == 0) {
        m.dvrStep = step;
        SendDvrStep(link);
        return;
      }
      m.dvrStep = 0;
      // The record is let go with the chain, whether it succeeded or failed.
      m.dvrRecord = nullptr;
    }
    return Report(out, f.payload[3] == 0 ? LEVT_DVR_OK : LEVT_DVR_FAILED);
  }
  if (status == 7) {
    // n counts the bytes from its own u32 on; a reply shorter than n gives what arrived.
    size_t n = std::min<size_t>(Get32(f.payload + 4), Available(f, 4));
    uint8_t* r = Result(link);
    std::memcpy(r, f.payload + 4, n);
    // Corrects the count to what was copied: 100 announced with 60 arrived becomes 60. Below 4
    // bytes there is no whole count to correct.
    if (n >= 4) Put32(r, uint32_t(n));
    return Report(out, LEVT_DVR_DATA, r);
  }
}

}  // namespace

// Keeps the pointer and takes no ownership: the object must live as long as replies may reach it.
void SetReplyHooks(ReplyHooks* hooks) { g_hooks = hooks; }

uint8_t MemoryLayoutFlag() {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().parser.memoryLayout;
}

void ResetReplyState(LinkServices& link) {
  Gathered& g = State();
  {
    std::lock_guard<std::mutex> hold(g.lock);
    std::memset(&g.readout, 0, sizeof g.readout);
    std::memset(g.waypoints, 0, sizeof g.waypoints);
    // The flag's resting value is 1, not 0; MemoryLayoutFlag returns it until a reply is parsed.
    g.parser.memoryLayout = 1;
  }
  LinkMarkers& m = link.Markers();
  m.currentGroup = 0;
  m.sequencePosition = 0;
  m.groupFromSequence = false;
  m.writesInFlight = 0;
  m.lastWriteFrame = false;
  m.defaultsMarker = false;
  m.waypointCount = 0;
  m.waypointIndex = 0;
  m.waypointsExTotal = 0;
  m.waypointsExNext = 0;
  m.dvrStep = 0;
}

void OnPositionReport(LinkServices& link, const uint8_t* p, size_t length, ReplyOutcome& out) {
  // Appended before the answer, so the unit gets no ACK for a report the hook has not had. A
  // refused report is appended and reported to the host too, but not used for aiding.
  Hooks().AppendPositionReport(p, length);
  if (link.Markers().refusePositions) {
    SendNak(link, 0x53);
  } else {
    SendAck(link);
    Hooks().PositionForAiding(link, p, length);
  }
  if (length == 0 || p[0] != 0x0A) return Report(out, LEVT_POSITION_REPORT);
  // The text follows the fixed 22 bytes and the blocks the flags announce.
  const uint8_t flags = p[1];
  // Flags 0x05 put the text length at 22 + 8 + 8 = 38. Flag 0x02 adds 8 bytes for each unit in the
  // high half of p[21]: 0x30 there adds 24.
  size_t at = 22;
  if (flags & 0x01) at += 8;
  if (flags & 0x02) at += 8 * size_t(p[21] >> 4);
  if (flags & 0x04) at += 8;
  for (uint8_t bit : {0x08, 0x10, 0x20, 0x40, 0x80})
    if (flags & bit) at += 4;
  if (kn::Get32(p + 16) & 0x80000000u) at += 8;
  // Zero when the report ends before the length field, which gives an empty text.
  size_t announced = at + 2 <= length ? Get16(p + at) : 0;
  // Takes the smallest of the announced length, the record's room and the bytes left: at 38 in a
  // report of 60, 50 announced gives 60 - 38 - 2 = 20.
  size_t n = std::min({announced, kPositionTextMax, length > at + 2 ? length - at - 2 : size_t(0)});
  uint8_t* r = Result(link);
  std::memset(r, 0, sizeof(PositionTextRecord));
  Put32(r, Get16(p + 2));
  Put32(r + 4, uint32_t(n));
  std::memcpy(r + 8, p + at + 2, n);
  Report(out, LEVT_POSITION_TEXT, r);
}

namespace {
// `chain`: the reply answers the awaited frame, so the next part may be asked.
void LogReply(LinkServices& link, const uint8_t* p, size_t length, ReplyOutcome& out, bool chain) {
  // While the stop is wanted, replies are neither stored nor reported, and the stop is sent just
  // in answer to an awaited one.
  if (link.Markers().logStop) {
    if (chain) SendLogStop(link);
    return;
  }
  const uint8_t code = p[0];
  if (code == 0 || code == 4) {
    const uint16_t count = Get16(p + 2);
    // The file is started before the first part is asked, so the parts have somewhere to go. A
    // count of 0 starts none and ends the read here.
    if (count != 0) Hooks().StartLogFile();
    Put16(Result(link), count);
    Report(out, LEVT_LOG_TOTAL, Result(link));
    if (count != 0 && chain) RequestLogPart(link);
    return;
  }
  // A part announces its length; what is stored is bounded by what arrived.
  size_t n = std::min<size_t>(Get16(p + 2), length > 4 ? length - 4 : 0);
  // Stored before the next part is asked, which keeps the records in the order they were read.
  Hooks().AppendLogRecord(p + 4, n);
  Report(out, LEVT_LOG_PART);
  // Code 1 marks the last part: it is stored and reported, and nothing more is asked.
  if (code != 1 && chain) RequestLogPart(link);
}
}  // namespace

void OnLogReply(LinkServices& link, const uint8_t* p, size_t length, ReplyOutcome& out) {
  // A direct call counts as the answer to an awaited frame, so it chains.
  LogReply(link, p, length, out, true);
}

void DispatchReply(LinkServices& link, const ReceivedFrame& frame, ReplyOutcome& out) {
  // Starts empty, so a handler that returns without a report leaves nothing for the host.
  out = ReplyOutcome{};
  // Handlers read a zero-padded copy: fixed offsets past a short payload read zeros, and no
  // read depends on the caller's area being larger than the payload.
  uint8_t padded[kReceiveAreaSize + 64] = {};
  ReceivedFrame f = frame;
  // A longer payload is cut to the copy; its 64 spare bytes keep reads at small fixed offsets
  // inside the buffer even after a full one.
  f.length = std::min<uint32_t>(frame.length, kReceiveAreaSize);
  if (f.length) std::memcpy(padded, frame.payload, f.length);
  f.payload = padded;
  const uint8_t* p = f.payload;
  switch (f.command) {
    case kCmdAck:
      return OnAck(link, f, out);
    case kCmdNak:
      return OnNak(link, f, out);
    case kCmdHeartbeat:
      // Claims just a waiting heartbeat, so an unasked one does not end the wait of some other
      // frame. Both are reported.
      if (KeyCommand(link.PendingKey()) == kCmdHeartbeat) link.ClaimPending();
      return Report(out, LEVT_HEARTBEAT);
    case '(':
      return Report(out, LEVT_UNIT_PACKET);
    case '7':
      return Report(out, LEVT_GPRS_READY);
    case kCmdStar:
      SendStarAnswer(link);
      return;
    case '1':
      return OnPositionReport(link, p, f.length, out);
    case '2':
      return OnGroupReply(link, f, out);
    case '3':
      // The mask counts just as the answer to its own query; otherwise it is dropped without an
      // event.
      if (link.PendingKey() != ResponseKey(0x11, '3') || !link.ClaimPending()) return;
      std::memcpy(Result(link), p, 2);
      return Report(out, LEVT_EXIO_MASK_READ, Result(link));
    case '8':
      return OnWaypointReply(link, f, out);
    case '/':
      return OnWaypointsExReply(link, f, out);
    case '<': {
      // A repeated part is still stored and reported, but without a claim it does not start a
      // second chain of requests.
      const bool claimed = KeyCommand(link.PendingKey()) == '<' && link.ClaimPending();
      return LogReply(link, p, f.length, out, claimed);
    }
    case '=':
      return OnAccessoryReply(link, f, out);
    case '>': {
      if (KeyCommand(link.PendingKey()) == '>') link.ClaimPending();
      uint8_t* r = Result(link);
      std::memset(r, 0, kLinkResultSize);
      std::memcpy(r, p, std::min<size_t>(f.length, kLinkResultSize));
      return Report(out, LEVT_ICCID_READ, r);
    }
    case 'A':
      return OnDvrReply(link, f, out);
    // Ignored on purpose here, as the default would report it as LST_UNKNOWN_REPLY.
    case '?':
      return;
    default:
      return ReportStatus(out, LST_UNKNOWN_REPLY);
  }
}

}  // namespace qlp
