/*
 * Routes each incoming protocol event to its session, where the data is stored, logged or passed
 * on as notes to dialogs and the bench self-test. A reply must first claim the command pending in
 * the session's reply object; the sender waiting on it is woken only after the handler has
 * finished. Position reports and polls need no claim and are answered at once, past the queue. The
 * functions at the end work the other way: they pack arguments into small buffers and queue
 * commands, whose answers come back through the same event routine.
 */
#include "console/sessions/protocol_events.h"

#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "console/sessions/position_log.h"
#include "console/sessions/sessions.h"
#include "plugins/bench/bench_items.h"
#include "plugins/protocol/records.h"

namespace kn {
namespace {

// Upper bound for OnProtocolEvent: an event numbered above it is dropped until this is raised.
constexpr int kLastProtocolEvent = EvtPoll53;

// The hooks are optional, and without one the note is dropped. The data often lies in a caller's
// local, so a hook that hands it on for later use has to copy it.
void Notify(int32_t dialog, int32_t code, const void* data, int32_t n) {
  if (Services().notify) Services().notify(dialog, code, data, n);
}
void NotifyLink(int32_t dialog, int32_t code, int32_t link) { Notify(dialog, code, &link, 4); }

void BenchFeed(int type, const void* data) {
  if (Services().benchFeed) Services().benchFeed(type, data);
}
void BenchResult(uint32_t code) { BenchFeed(FeedResult, &code); }

// Without the hook the link counts as LinkNone, which keeps a NAK with reason 'V' on the ordinary
// refusal path.
int32_t CurFunc() { return Services().curFunc ? Services().curFunc() : LinkNone; }

// Wakes the sender once the claimed answer is handled.
struct WakeOnExit {
  DeviceSession* s;
  ~WakeOnExit() { s->reply.Wake(); }
};

// Replies that carry data are matched by command alone; ACK and NAK are matched by checksum
// instead.
bool ClaimCommand(DeviceSession* s, int32_t command, PendingReply::Info* taken) {
  return s->reply.Claim([&](const PendingReply::Info& i) { return i.command == command; }, taken);
}

// Acknowledgement table: codes 0 and 1 by the command they answer.
void RouteAnswer(DeviceSession* s, int32_t command, bool accepted) {
  const int32_t x = accepted ? NotifyAccepted : NotifyRefused;
  switch (command) {
    case CmdVerifyPassword:
      NotifyLink(DlgPassword, x, s->linkId);
      break;
    // Ends the wait, but no dialog is told, whether accepted or refused.
    case CmdSetDeviceTime:
      break;
    case CmdFirmwareStart:
    case CmdFirmwareData:
    case CmdFirmwareEnd:
      NotifyLink(DlgFirmware, x, s->linkId);
      break;
    case CmdBenchWriteParameters:
      BenchResult(accepted ? BenchPassed : BenchWriteRefused);
      break;
    case CmdTestIdentify:
    case CmdTestGsr:
    case CmdTestIo:
    case CmdTestRs232:
    case CmdTestGps:
    case CmdTest433:
    case CmdTestGprs:
    case CmdTestTemperature:
    case CmdTestVoltage:
      // A refused test brings no result of its own; the self-test would wait for it forever.
      if (!accepted)
        BenchResult(BenchTestRefused);
      else
        NotifyLink(DlgProgress, x, s->linkId);
      break;
    case CmdCanFileStart:
    case CmdCanFileData:
    case CmdCanFileEnd:
      NotifyLink(DlgCanFile, x, s->linkId);
      break;
    default:
      NotifyLink(DlgProgress, x, s->linkId);
      break;
  }
}

// Builds an immediate answer on the session's context and sends it past the queue.
void AnswerAtOnce(DeviceSession* s, int32_t command, const void* param) {
  const ProtocolTable& p = Services().protocol;
  if (!p.build) return;
  // Held until SendFrame has returned, because the frame is reached through a pointer from the
  // builder and another build on this context could change it.
  std::lock_guard<std::recursive_mutex> g(s->buildLock);
  FrameDescriptor* d = p.build(s->protocolContext, command, param);
  // A null, empty or overlong frame is dropped without a report to the caller.
  if (d && d->length > 0 && d->length <= kMaxEncodedFrame) SendFrame(d->bytes, s->linkId, d->length);
}

// Stores and logs the record before answering, so the device hears back only after both were
// tried. A negative index from the list suppresses the notes to the dialogs, not the answer.
void OnLiveReport(DeviceSession* s, const uint8_t* record) {
  int32_t index = AppendPositionEntry(s, record, DeliveredExtra(record));
  // With no autoLog hook, logging is on.
  if (!Services().autoLog || Services().autoLog()) AppendPositionLog(nullptr, record, DeliveredExtra(record), s);
  const uint16_t crc = Get16(record + kRecFrameCrc);
  if (s->refuseReports) {
    // The builder's argument has the checksum first and the reason last; a received NAK is read
    // with the reason first.
    uint8_t nak[3];
    Put16(nak, crc);
    nak[2] = 'S';
    AnswerAtOnce(s, CmdNak, nak);
  } else {
    uint8_t ack[2];
    Put16(ack, crc);
    AnswerAtOnce(s, CmdAck, ack);
  }
  if (index < 0) return;
  uint8_t note[8];
  Put32(note, uint32_t(s->linkId));
  Put32(note + 4, uint32_t(index));
  Notify(DlgPositionList, NotifyPositionReceived, note, 8);
  Notify(DlgPositionView, NotifyPositionReceived, note, 8);
}

// The block starts with four 16-bit values: total, a second header value, start index and count.
// The first two are taken even when the records are then dropped.
void OnWaypointBlock(DeviceSession* s, const uint8_t* b, int n) {
  if (!b || n < 8) return;
  // The editor treats the total as the length of its list, which holds 2000 records.
  const int32_t room = int32_t(kMaxWaypoints);
  int32_t total = Get16(b);
  s->waypointTotal = total > room ? room : total;
  s->waypointHeader2 = Get16(b + 2);
  const int32_t start = Get16(b + 4);
  int32_t count = Get16(b + 6);
  const int32_t held = (n - 8) / int32_t(kWaypointRecordSize);
  // Trusts the bytes present over the count claimed: a count of 35 with bytes for 20 records takes
  // 20.
  if (count > held) count = held;
  // Accepts only a block that begins where the list ends. With 35 held, a block starting at 35 is
  // added, while a repeat starting at 0 is dropped and leaves no duplicates.
  if (start != s->waypointCount || s->waypointCount < 0 || s->waypointCount > room) return;
  // With 1990 held, a block of 35 adds just 10.
  if (count > room - s->waypointCount) count = room - s->waypointCount;
  for (int32_t i = 0; i < count; ++i)
    s->waypoints[s->waypointCount + i] = DecodeWaypoint(b + 8 + size_t(i) * kWaypointRecordSize);
  s->waypointCount += count;
}

void OnAccessoryIds(DeviceSession* s, const uint8_t* b, int n) {
  if (!b || n < 8) return;
  uint32_t count = Get32(b);
  const uint32_t held = uint32_t(n - 8) / 4;
  if (count > held) count = held;
  // Reached for a count of zero and also for a block with no complete id behind its 8-byte header;
  // either ends the read.
  if (count == 0) {
    s->accessoryDone = 1;
    return;
  }
  int32_t have =
      s->accessoryCount < 0 ? 0 : (s->accessoryCount > kMaxAccessoryIds ? kMaxAccessoryIds : s->accessoryCount);
  uint32_t room = uint32_t(kMaxAccessoryIds - have);
  uint32_t take = count < room ? count : room;
  for (uint32_t i = 0; i < take; ++i) s->accessoryIds[have + int32_t(i)] = Get32(b + 8 + 4 * i);
  s->accessoryCount = have + int32_t(take);
  // A full list ends the read: asking for more could never store anything.
  if (s->accessoryCount == kMaxAccessoryIds) s->accessoryDone = 1;
}

void OnStoredPosition(DeviceSession* s, const uint8_t* record) {
  // downloadFirst is the number expected next, so repeated records and records after a gap are
  // ignored. The cast below makes it wrap from 65535 to 0.
  if (Get16(record + kRecSequence) != s->downloadFirst) return;
  AppendPositionLog(s->downloadLogPath, record, DeliveredExtra(record), s);
  s->downloadFirst = uint16_t(s->downloadFirst + 1);
  s->downloadCount += 1;
}

// Reads a value of 4, 2 or 1 bytes by the length received; 3 bytes use the first two, and an empty
// reply gives 0.
uint32_t Widen(const void* data, int n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (!p || n <= 0) return 0;
  if (n >= 4) return Get32(p);
  if (n >= 2) return Get16(p);
  return p[0];
}

// Replies that end the wait of the command they answer, each taken while it is claimed.
void TakeParameterSet(DeviceSession* s, const uint8_t* d, int n) {
  // Only an image of the exact size is taken; otherwise the previous one stays and the progress
  // dialog is told of a refusal.
  if (d && n == kParameterImageBytes) {
    std::memcpy(s->imageRead, d, kParameterImageBytes);
    NotifyLink(DlgConfig, NotifyConfigReceived, s->linkId);
    NotifyLink(DlgProgress, NotifyAccepted, s->linkId);
  } else {
    NotifyLink(DlgProgress, NotifyRefused, s->linkId);
  }
}

void TakeDeviceInfo(DeviceSession* s, const uint8_t* d, int n) {
  // A longer reply is cut to the buffer; a shorter one replaces only the front and leaves earlier
  // bytes behind it.
  if (d && n > 0) std::memcpy(s->deviceInfo, d, size_t(n < kDeviceInfoBytes ? n : kDeviceInfoBytes));
  NotifyLink(DlgMain, NotifyDeviceInfo, s->linkId);
}

void TakeStoredPositionRange(DeviceSession* s, const uint8_t* d, int n) {
  if (d && n >= 4) {
    // Sets the number OnStoredPosition expects first, so the range has to be read before the
    // records.
    s->downloadFirst = Get16(d);
    s->downloadLast = Get16(d + 2);
  }
  NotifyLink(DlgProgress, NotifyAccepted, s->linkId);
}

void TakeWaypointBlock(DeviceSession* s, const uint8_t* d, int n) {
  OnWaypointBlock(s, d, n);
  NotifyLink(DlgProgress, NotifyAccepted, s->linkId);
}

void TakeAccessoryIds(DeviceSession* s, const uint8_t* d, int n) {
  OnAccessoryIds(s, d, n);
  NotifyLink(DlgProgress, NotifyAccepted, s->linkId);
}

void TakeTestIdentity(DeviceSession* s, const uint8_t* d, int n) {
  // Four bytes are a result code in place of an identity, so this length is tested first.
  if (n == 4 && d) {
    BenchResult(Get32(d));
  } else if (d && n >= int(kTestIdentitySize)) {
    // Versions come from the device info already held in the session and are fed ahead of the
    // identity, if its flag is set.
    if (s->deviceInfo[offsetof(DeviceInfo, hasField15)])
      BenchFeed(FeedVersions, s->deviceInfo + offsetof(DeviceInfo, bytes15));
    BenchFeed(FeedIdentity, d);
  }
}

void TakeTestResult(DeviceSession*, const uint8_t* d, int n) { BenchResult(Widen(d, n)); }

// Hands on the bare value; whether it passes is not decided here.
void TakeTestMeasurement(DeviceSession*, const uint8_t* d, int n) {
  uint32_t value = Widen(d, n);
  BenchFeed(FeedMeasured, &value);
}

struct ClaimedReply {
  int event;
  int32_t command;  // the command whose wait the reply ends
  void (*take)(DeviceSession* s, const uint8_t* d, int n);
};
// An event listed here never reaches the switch in OnProtocolEvent, even when its claim fails. A
// new reply of this kind needs just a row and a take function.
constexpr ClaimedReply kClaimedReplies[] = {
    {EvtParameterSet, CmdReadParameters, TakeParameterSet},
    {EvtDeviceInfo, CmdReadDeviceInfo, TakeDeviceInfo},
    {EvtStoredPositionRange, CmdReadStoredPositionRange, TakeStoredPositionRange},
    {EvtWaypointBlock, CmdReadWaypoints, TakeWaypointBlock},
    {EvtAccessoryIds, CmdReadAccessoryIds, TakeAccessoryIds},
    {EvtTestIdentity, CmdTestIdentify, TakeTestIdentity},
    {EvtTestGsr, CmdTestGsr, TakeTestResult},
    {EvtTestIo, CmdTestIo, TakeTestResult},
    {EvtTestRs232, CmdTestRs232, TakeTestResult},
    {EvtTestGps, CmdTestGps, TakeTestResult},
    {EvtTest433, CmdTest433, TakeTestResult},
    {EvtTestGprs, CmdTestGprs, TakeTestMeasurement},
    {EvtTestTemperature, CmdTestTemperature, TakeTestMeasurement},
    {EvtTestVoltage, CmdTestVoltage, TakeTestMeasurement},
};

const ClaimedReply* ClaimedReplyOf(int event) {
  for (const ClaimedReply& r : kClaimedReplies)
    if (r.event == event) return &r;
  return nullptr;
}

}  // namespace

const uint8_t* DeliveredExtra(const uint8_t* record) {
  // Tested first so that a reference left in a record without extra data is never followed.
  if (Get16(record + kRecExtraLength) == 0) return nullptr;
  // A record is bytes only, so any address is one.
  return GetExtraData(*reinterpret_cast<const PositionRecord*>(record));
}

// Returns 0 on every path, so the caller cannot tell a handled event from a dropped one. The
// SessionRef holds the session until the return.
int KN_CDECL OnProtocolEvent(ProtocolContext* context, int code, const void* data, int n) {
  SessionRef ref = AcquireSessionByContext(context);
  if (!ref || code < 0 || code > kLastProtocolEvent) return 0;
  DeviceSession* s = ref.get();
  const uint8_t* d = static_cast<const uint8_t*>(data);
  PendingReply::Info taken;
  if (const ClaimedReply* r = ClaimedReplyOf(code)) {
    // A reply that no command waits for is dropped before it can change the session.
    if (!ClaimCommand(s, r->command, &taken)) return 0;
    WakeOnExit wake{s};
    r->take(s, d, n);
    return 0;
  }
  switch (code) {
    case EvtAck: {
      if (!d || n < 2) break;
      const uint16_t crc = Get16(d);
      if (s->reply.Claim([&](const PendingReply::Info& i) { return i.crc == crc; }, &taken)) {
        WakeOnExit wake{s};
        RouteAnswer(s, taken.command, true);
      } else {
        // An ACK with no matching command wakes nobody; what is pending is only looked at for the
        // log line.
        PendingReply::Info p = s->reply.Peek();
        LogFormat("not wait ack %d %d %d", p.pending ? int(p.command) : 0, p.pending ? int(p.crc) : 0, int(crc));
      }
      break;
    }
    case EvtNak: {
      if (!d || n < 3) break;
      const uint8_t reason = d[0];
      const uint16_t crc = Get16(d + 1);
      if (!s->reply.Claim([&](const PendingReply::Info& i) { return i.crc == crc; }, &taken)) break;
      WakeOnExit wake{s};
      const int32_t f = CurFunc();
      // On these three links the session loses its verified state, and the password note replaces
      // the usual refusal, so the command's own dialog gets none. On other links 'V' is a plain
      // refusal.
      if (reason == 'V' && (f == LinkUart || f == LinkUsb || f == LinkBluetooth)) {
        s->verified = 0;
        if (Services().broadcast) Services().broadcast();
        NotifyLink(DlgMain, NotifyPasswordReset, s->linkId);
      } else {
        RouteAnswer(s, taken.command, false);
      }
      break;
    }
    case EvtStoredPosition: {
      if (d) {
        // Peek rather than Claim: more records may follow, so the command must stay pending until
        // the event arrives without data.
        PendingReply::Info p = s->reply.Peek();
        if (p.pending && p.command == CmdReadStoredPositions && n >= kPositionRecordSize) OnStoredPosition(s, d);
        break;
      }
      if (!ClaimCommand(s, CmdReadStoredPositions, &taken)) break;
      WakeOnExit wake{s};
      // Null data with length 0 sets the count equal to the target, however many records arrived.
      if (n == 0) s->downloadCount = s->downloadTarget;
      NotifyLink(DlgProgress, NotifyAccepted, s->linkId);
      break;
    }
    case EvtGpsFieldTestData: {
      if (n < 0 || (n > 0 && !d)) break;
      // The note is the length in 4 bytes followed by the data; an empty event still sends those 4
      // bytes.
      std::vector<uint8_t> note(4 + size_t(n));
      Put32(note.data(), uint32_t(n));
      if (n > 0) std::memcpy(note.data() + 4, d, size_t(n));
      Notify(DlgFieldTest, NotifyNmeaData, note.data(), int32_t(note.size()));
      break;
    }
    case EvtPositionReport:
      // OnLiveReport reads at fixed offsets, so anything shorter than a full record is ignored.
      if (d && n >= kPositionRecordSize) OnLiveReport(s, d);
      break;
    case EvtPoll2A:
      AnswerAtOnce(s, CmdPollReply2A, nullptr);
      break;
    case EvtPoll53:
      AnswerAtOnce(s, CmdPollReply53, nullptr);
      break;
    default:
      break;
  }
  return 0;
}

bool SendPasswordCommand(DeviceSession* s, const char16_t* password) {
  std::string text;
  if (Services().toAnsi) {
    text = Services().toAnsi(password);
  } else {
    // Without a converter, characters outside ASCII become '?'; a null password gives an empty
    // text.
    for (const char16_t* p = password; p && *p; ++p) text.push_back(*p < 0x80 ? char(*p) : '?');
  }
  // Wiping the buffer afterwards relies on QueueCommand having finished with the pointer when it
  // returns.
  bool ok = QueueCommand(s, CmdVerifyPassword, text.c_str());
  // The text does not outlive the call.
  std::fill(text.begin(), text.end(), '\0');
  return ok;
}

// The records are taken only from downloadFirst onwards, so a different first makes
// OnStoredPosition drop them until that number comes.
bool ReadStoredPositionsCommand(uint16_t first, uint16_t last, DeviceSession* s) {
  uint8_t a[4];
  Put16(a, first);
  Put16(a + 2, last);
  return QueueCommand(s, CmdReadStoredPositions, a);
}

bool OutputTestCommand(DeviceSession* s) {
  // OutputRequest {kind, b1, b2, b3, w4, w6}.
  uint8_t a[8] = {3, 0, s->outputNumber, s->outputRepeat};
  Put16(a + 4, s->outputValueA);
  Put16(a + 6, s->outputValueB);
  return QueueCommand(s, CmdOutputControl, a);
}

// OnWaypointBlock adds only a block that starts at waypointCount, so start should be that count.
bool ReadWaypointsCommand(uint16_t start, DeviceSession* s) {
  uint8_t a[2];
  Put16(a, start);
  return QueueCommand(s, CmdReadWaypoints, a);
}

// Queues the next block of at most 35 waypoints: a total of 80 goes out as 35, 35 and 10.
// waypointSent is not advanced here; waypointChunk tells the caller how far to move it once the
// block is through. With nothing left, a block with count 0 is still queued.
bool WriteWaypointsNext(DeviceSession* s) {
  const int32_t room = int32_t(kMaxWaypoints);
  int32_t total = s->waypointTotal > room ? room : s->waypointTotal;
  int32_t sent = s->waypointSent < 0 ? 0 : s->waypointSent;
  int32_t n = total - sent;
  if (n < 0) n = 0;
  if (n > 35) n = 35;
  s->waypointChunk = n;
  std::vector<uint8_t> a(8 + size_t(n) * kWaypointRecordSize);
  Put16(a.data(), uint16_t(s->waypointTotal));
  Put16(a.data() + 2, uint16_t(s->waypointHeader2));
  Put16(a.data() + 4, uint16_t(s->waypointSent));
  Put16(a.data() + 6, uint16_t(n));
  for (int32_t i = 0; i < n; ++i)
    EncodeWaypoint(s->waypoints[sent + i], a.data() + 8 + size_t(i) * kWaypointRecordSize);
  return QueueCommand(s, CmdWriteWaypoints, a.data());
}

// The option is byte 0 and the time bytes 4 to 7, with zeros between; without a clock hook the
// time is 0.
bool TestGpsCommand(DeviceSession* s, uint8_t option) {
  uint8_t a[8] = {option};
  Put32(a + 4, Services().deviceTimeNow ? Services().deviceTimeNow() : 0);
  return QueueCommand(s, CmdTestGps, a);
}

// OnAccessoryIds appends without checking a start index, so start has to match the number already
// held or ids would be doubled or missed.
bool ReadAccessoryIdsCommand(uint16_t start, DeviceSession* s) {
  uint8_t a[2];
  Put16(a, start);
  return QueueCommand(s, CmdReadAccessoryIds, a);
}

bool CanFileDataCommand(DeviceSession* s, const uint8_t* bytes, int32_t n, uint32_t offset) {
  // The limit matches the buffer: 4 bytes of offset, 2 of count and up to 128 of data. A length of
  // 0 is allowed, even with null bytes.
  if (n < 0 || n > 128 || (n > 0 && !bytes)) return false;
  uint8_t a[6 + 128];
  Put32(a, offset);
  Put16(a + 4, uint16_t(n));
  if (n > 0) std::memcpy(a + 6, bytes, size_t(n));
  return QueueCommand(s, CmdCanFileData, a);
}

}  // namespace kn
