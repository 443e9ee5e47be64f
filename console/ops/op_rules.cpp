/*
 * Turns a numbered device operation into a run of steps, each of which queues one command on the
 * session or ends the operation with a message. Start sends the first command; the caller then
 * feeds each answer back through OnAccepted, OnRefused or OnTimedOut until a step is no longer
 * Sent. Counters in the session carry the state of multi-command transfers between steps, while
 * the machine itself only remembers how long a transfer has stood still. The remaining functions
 * are stateless checks and conversions of text typed into dialogs, plus the hexadecimal view of
 * received bytes.
 */
#include "console/ops/op_rules.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "console/core/text_utils.h"
#include "console/lang/ids_ops.h"
#include "console/sessions/protocol_events.h"
#include "console/sessions/sessions.h"
#include "plugins/protocol/commands.h"

namespace kn {
namespace {

// Indexed directly by operation number, so the rows must stay in the order of DeviceOperation.
// Rows 6 and 7 share a title, but only 7 shows the bar and ends with a message.
const OpSpec kOps[kDeviceOperationCount] = {
    {IDS_OP_READ_CONFIG, 0, false},           {IDS_OP_WRITE_CONFIG, IDS_DONE, false},
    {IDS_OP_DEFAULTS, IDS_DONE, false},       {IDS_OP_CLEAR_POSITIONS, IDS_DONE, false},
    {IDS_OP_RESET, IDS_DONE, false},          {IDS_OP_POWER_OFF, IDS_DONE, false},
    {IDS_OP_STORED_POSITIONS, 0, false},      {IDS_OP_STORED_POSITIONS, IDS_DONE, true},
    {IDS_OP_ODOMETER, IDS_DONE, false},       {IDS_OP_HOURMETER, IDS_DONE, false},
    {IDS_OP_PANIC_ON, IDS_DONE, false},       {IDS_OP_PANIC_OFF, IDS_DONE, false},
    {IDS_OP_OUTPUT, IDS_DONE, false},         {IDS_OP_OUTPUT, IDS_DONE, false},
    {IDS_OP_OUTPUT, IDS_DONE, false},         {IDS_OP_OUTPUT, IDS_DONE, false},
    {IDS_OP_DISARMED, IDS_DONE, false},       {IDS_OP_PARKING_ON, IDS_DONE, false},
    {IDS_OP_PARKING_OFF, IDS_DONE, false},    {IDS_OP_READ_WAYPOINTS, 0, true},
    {IDS_OP_WRITE_WAYPOINTS, IDS_DONE, true}, {IDS_OP_CALIBRATE, IDS_DONE, false},
    {IDS_OP_READ_ACCESSORIES, 0, false},      {IDS_OP_WRITE_ACCESSORIES, IDS_DONE, false},
    {IDS_OP_RS232, IDS_DONE, false},          {IDS_OP_PARAM182, IDS_DONE, false},
    {IDS_OP_CLEAR_CONFIG, IDS_DONE, false},
};

bool QueueByte(DeviceSession* s, int32_t command, uint8_t b) { return QueueCommand(s, command, &b); }
bool QueueU32(DeviceSession* s, int32_t command, uint32_t v) {
  uint8_t a[4];
  Put32(a, v);
  return QueueCommand(s, command, a);
}
bool QueueOutput(DeviceSession* s, uint8_t kind, uint8_t b1, uint8_t b2) {
  OutputRequest r{kind, b1, b2, 0, 0, 0};
  return QueueCommand(s, CmdOutputControl, &r);
}
// Sends the next batch of at most 100 ids and moves accessorySent past it at once, before any
// acknowledgement: 250 ids go out as 100, 100 and 50. The request points into the session's own
// list. Call it only while ids remain, as OnAccepted does, otherwise the batch would be empty.
bool QueueAccessoryIds(DeviceSession* s) {
  int32_t n = std::min(s->accessoryCount - s->accessorySent, 100);
  AccessoryIdsRequest r{uint16_t(n), s->accessoryIds + s->accessorySent};
  s->accessorySent += n;
  return QueueCommand(s, CmdWriteAccessoryIds, &r);
}

}  // namespace

const OpSpec* FindOpSpec(int32_t op) { return op >= 0 && op < kDeviceOperationCount ? &kOps[op] : nullptr; }

OpStep OpMachine::Send(bool queued) {
  OpStep step;
  step.kind = queued ? OpStep::Sent : OpStep::Failed;
  step.message = queued ? 0 : IDS_REFUSED;
  return step;
}

OpStep OpMachine::Progress(bool queued, int32_t high, int32_t pos) {
  OpStep step = Send(queued);
  step.progressChanged = true;
  step.rangeHigh = high;
  step.position = pos;
  return step;
}

// Compares the counter with its value in the previous round; any change resets the idle count.
// With the counter stuck at 40 and last_ at 40, the first two calls return false and the third
// returns true. Accepted and timed-out rounds of a download share this one count.
bool OpMachine::Stalled(int32_t now) {
  if (now != last_) {
    last_ = now;
    idle_ = 0;
    return false;
  }
  return ++idle_ >= kOpStallRounds;
}

OpStep OpMachine::Start() {
  DeviceSession* s = s_;
  // The later steps use the session without testing it again, so they may only follow a Start that
  // returned Sent.
  if (!s || !FindOpSpec(op_)) return Send(false);
  switch (op_) {
    case OpReadParameters:
      return Send(QueueCommand(s, CmdReadParameters, nullptr));
    // Both operations write the edited image as it stands, so the caller must have prepared
    // imageEdit beforehand; here they differ only in their title.
    case OpWriteParameters:
    case OpClearConfiguration:
      return Send(QueueCommand(s, CmdWriteParameters, s->imageEdit));
    case OpRestoreDefaults:
      return Send(QueueCommand(s, CmdRestoreDefaults, nullptr));
    case OpClearStoredPositions:
      return Send(QueueCommand(s, CmdClearStoredPositions, nullptr));
    case OpResetUnit:
      return Send(QueueByte(s, CmdResetUnit, 5));
    case OpPowerOff:
      return Send(QueueByte(s, CmdPowerOff, 30));
    case OpReadStoredRange:
      return Send(QueueCommand(s, CmdReadStoredPositionRange, nullptr));
    case OpReadStoredPositions:
      // Seeding last_ with the current count makes a first answer that brings nothing count as an
      // idle round. The count itself is not reset here.
      last_ = s->downloadCount;
      return Progress(ReadStoredPositionsCommand(s->downloadFirst, s->downloadLast, s), s->downloadTarget,
                      s->downloadCount);
    case OpSetOdometer:
      return Send(QueueU32(s, CmdSetOdometer, s->odometerValue));
    case OpSetHourMeter:
      return Send(QueueU32(s, CmdSetHourMeter, s->hourMeterValue));
    case OpPanicOn:
      return Send(QueueCommand(s, CmdPanicOn, nullptr));
    case OpPanicOff:
      return Send(QueueCommand(s, CmdPanicOff, nullptr));
    case OpOutputSwitch:
      return Send(QueueOutput(s, 0, s->outputState, s->outputNumber));
    case OpOutputKind1:
      return Send(QueueOutput(s, 1, 0, 0));
    case OpOutputKind2:
      return Send(QueueOutput(s, 2, 0, 0));
    case OpOutputTimed:
      return Send(OutputTestCommand(s));
    case OpDisarmedMode:
      return Send(QueueCommand(s, CmdDisarmedMode, nullptr));
    case OpParkingOn:
      return Send(QueueByte(s, CmdParkingMode, 1));
    case OpParkingOff:
      return Send(QueueByte(s, CmdParkingMode, 0));
    case OpReadWaypoints:
      last_ = s->waypointCount;
      return Progress(ReadWaypointsCommand(uint16_t(s->waypointCount), s), s->waypointTotal, s->waypointCount);
    case OpWriteWaypoints:
      last_ = s->waypointSent;
      return Progress(WriteWaypointsNext(s), s->waypointTotal, s->waypointSent);
    case OpCalibrateIgnition:
      return Send(QueueCommand(s, CmdCalibrateIgnition, nullptr));
    case OpReadAccessoryIds:
      // A list read again starts over; the end of the last one does not end this one.
      s->accessoryCount = 0;
      s->accessoryDone = 0;
      last_ = 0;
      return Send(ReadAccessoryIdsCommand(0, s));
    case OpWriteAccessoryIds:
      // The clear command goes out alone, and its acknowledgement triggers the first batch. With
      // an empty list that same acknowledgement finishes the operation, leaving the unit's list
      // cleared.
      s->accessorySent = 0;
      return Send(QueueCommand(s, CmdClearAccessoryIds, nullptr));
    case OpSendRs232: {
      // The length is held between zero and the buffer size, so the request never covers bytes
      // beyond rs232SendData.
      Rs232Request r{uint16_t(std::clamp(s->rs232SendLength, 0, int32_t(sizeof s->rs232SendData))), s->rs232SendData};
      return Send(QueueCommand(s, CmdSendRs232Data, &r));
    }
    case OpWriteParameter182:
      return Send(QueueCommand(s, CmdWriteParameter182, nullptr));
    default:
      return Send(false);
  }
}

// Single-command operations are done at their first acknowledgement; the chained ones test for
// their end before queuing more.
OpStep OpMachine::OnAccepted() {
  DeviceSession* s = s_;
  OpStep done;
  done.kind = OpStep::Done;
  done.message = FindOpSpec(op_) ? FindOpSpec(op_)->success : 0;
  switch (op_) {
    case OpReadStoredPositions:
      if (s->downloadCount >= s->downloadTarget) return done;
      if (Stalled(s->downloadCount)) return OpStep{OpStep::Failed, IDS_TIMED_OUT};
      return Progress(ReadStoredPositionsCommand(s->downloadFirst, s->downloadLast, s), s->downloadTarget,
                      s->downloadCount);
    case OpReadWaypoints:
      if (s->waypointCount >= s->waypointTotal) return done;
      if (Stalled(s->waypointCount)) return OpStep{OpStep::Failed, IDS_TIMED_OUT};
      return Progress(ReadWaypointsCommand(uint16_t(s->waypointCount), s), s->waypointTotal, s->waypointCount);
    case OpWriteWaypoints:
      // A chunk counts as sent only once it is acknowledged, so the bar never runs ahead of the
      // unit.
      s->waypointSent += s->waypointChunk;
      if (s->waypointSent >= s->waypointTotal) return done;
      if (Stalled(s->waypointSent)) return OpStep{OpStep::Failed, IDS_TIMED_OUT};
      return Progress(WriteWaypointsNext(s), s->waypointTotal, s->waypointSent);
    case OpReadAccessoryIds:
      // This read has no total to compare against, so the end flag decides, not the count.
      if (s->accessoryDone == 1) return done;
      if (Stalled(s->accessoryCount)) return OpStep{OpStep::Failed, IDS_TIMED_OUT};
      return Send(ReadAccessoryIdsCommand(uint16_t(s->accessoryCount), s));
    case OpWriteAccessoryIds:
      // No stall check is needed: every batch sent from here advances accessorySent by at least
      // one. The acknowledgement of the last batch finds both counters equal and ends the
      // operation.
      if (s->accessorySent >= s->accessoryCount) return done;
      return Send(QueueAccessoryIds(s));
    default:
      return done;
  }
}

OpStep OpMachine::OnRefused() const {
  const bool noPowerOff = op_ == OpPowerOff && s_ && s_->deviceInfo[261] == 0;
  return OpStep{OpStep::Failed, noPowerOff ? uint32_t(IDS_POWER_OFF_UNSUPPORTED) : uint32_t(IDS_REFUSED)};
}

OpStep OpMachine::OnTimedOut() {
  DeviceSession* s = s_;
  // Every other operation, the waypoint and accessory chains included, fails at its first
  // time-out.
  if (op_ != OpReadStoredPositions) return OpStep{OpStep::Failed, IDS_TIMED_OUT};
  // The download goes on where it stopped, unless time-outs keep bringing nothing.
  if (Stalled(s->downloadCount)) return OpStep{OpStep::Failed, IDS_TIMED_OUT};
  return Progress(ReadStoredPositionsCommand(s->downloadFirst, s->downloadLast, s), s->downloadTarget,
                  s->downloadCount);
}

uint32_t CheckHourMeter(const std::u16string& text, uint32_t* value) {
  std::optional<uint32_t> v = ParseU32Digits(text);
  // The limit is 71582788, the largest value whose product with 60 still fits in 32 bits
  // (4294967280); one more would overflow. On failure the output is left untouched.
  if (!v || *v > 4294967295u / 60) return IDS_HOURMETER_RANGE;
  *value = *v;
  return 0;
}

uint32_t CheckOdometer(const std::u16string& text, uint32_t* value) {
  std::optional<uint32_t> v = ParseU32Digits(text);
  if (!v) return IDS_ODOMETER_RANGE;
  *value = *v;
  return 0;
}

int CheckTimedOutput(const std::u16string& a, const std::u16string& b, const std::u16string& repeat,
                     TimedOutputValues* out) {
  struct Field {
    const std::u16string& text;
    uint32_t low, high;
  } fields[3] = {{a, 1, 65535}, {b, 0, 65534}, {repeat, 1, 255}};
  uint32_t got[3] = {};
  for (int i = 0; i < 3; ++i) {
    // Text longer than 99 characters counts as no number. The first bad field ends the check, so
    // "65535" as the second field returns 1 whatever the third holds.
    std::optional<uint32_t> v = fields[i].text.size() > 99 ? std::nullopt : ParseU32Digits(fields[i].text);
    if (!v || *v < fields[i].low || *v > fields[i].high) return i;
    got[i] = *v;
  }
  // Written only after all three fields pass, so a failure leaves the output unchanged. The upper
  // limits above guarantee that these narrowing casts lose nothing.
  out->a = uint16_t(got[0]);
  out->b = uint16_t(got[1]);
  out->repeat = uint8_t(got[2]);
  return -1;
}

uint32_t CheckPasswordInput(int mode, const std::u16string& password, const std::u16string& repeat) {
  const size_t n = password.size();
  const bool allowed = mode == 3 ? n == 4 : (n >= 4 && n <= 8);
  // An empty password passes when the repeat is empty too. The order of the tests picks the
  // message: "abc" fails on length, "abcd" against "abcde" as different, and "ab-d" against "abxd"
  // on its characters, before the contents are compared.
  if (n != 0 && !allowed) return IDS_PASSWORD_LENGTH;
  if (n != repeat.size()) return IDS_PASSWORD_DIFFERS;
  if (n > 0) {
    for (char16_t c : password) {
      const bool ok = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
      if (!ok) return IDS_PASSWORD_CHARS;
    }
    if (password != repeat) return IDS_PASSWORD_DIFFERS;
  }
  return 0;
}

void StorePasswordInput(const std::u16string& password, uint8_t out[16]) {
  // Clearing first keeps old bytes out of the tail: "ab1" is stored as 61 00 62 00 31 00 followed
  // by ten zeros.
  std::memset(out, 0, 16);
  for (size_t i = 0; i < password.size() && i < 8; ++i) Put16(out + 2 * i, uint16_t(password[i]));
}

std::optional<std::vector<uint8_t>> ParseRs232Hex(const std::u16string& text) {
  std::vector<uint8_t> out;
  // Each step covers two digits and a separator, whose position is passed over unread: "1a 2b"
  // gives 0x1a and 0x2b. A lone digit before a space or the end is a whole byte, so "5" gives
  // 0x05. Empty text yields an empty list, not a failure.
  for (size_t i = 0; i < text.size(); i += 3) {
    int hi = HexDigit(uint32_t(text[i]));
    if (hi < 0) return std::nullopt;
    if (i + 1 < text.size() && text[i + 1] != u' ') {
      int lo = HexDigit(uint32_t(text[i + 1]));
      if (lo < 0) return std::nullopt;
      hi = hi * 16 + lo;
    }
    out.push_back(uint8_t(hi));
  }
  return out;
}

std::u16string Rs232HexView(const uint8_t* data, int32_t n) {
  static const char kDigits[] = "0123456789abcdef";
  // Three characters per byte let 1000 bytes fit the view; a negative count shows nothing. The
  // result, such as "0a ff ", keeps its trailing space and can be read back by ParseRs232Hex.
  const int32_t shown = std::clamp(n, 0, kMaxRs232View / 3);
  std::u16string out;
  out.reserve(size_t(shown) * 3);
  for (int32_t i = 0; i < shown; ++i) {
    out.push_back(char16_t(kDigits[data[i] >> 4]));
    out.push_back(char16_t(kDigits[data[i] & 15]));
    out.push_back(u' ');
  }
  return out;
}

}  // namespace kn
