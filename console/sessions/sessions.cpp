/*
 * Keeps the list of device sessions and moves bytes between them and the bound transport.
 * Transport events create sessions and feed received bytes to the session's protocol context. In
 * the other direction QueueCommand builds a frame, copies it into the session's queue and wakes
 * its sender thread, which sends the frames in order and waits for an answer where one is
 * expected. Lookups take a counted reference under the list lock, so a session can be unlisted and
 * stopped while another thread still works on it; its memory goes with the last reference. The
 * services must be installed before any of this runs.
 */
#include "console/sessions/sessions.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "console/sessions/protocol_events.h"
#include "plugins/bench/bench_items.h"
#include "plugins/bl/bluelink.h"
#include "plugins/net/net_rules.h"
#include "plugins/protocol/records.h"
#include "plugins/uartlink/uart_rules.h"

namespace kn {
namespace {

SessionServices g_services;
std::atomic<uint32_t> g_serial{0};

LockedList* Sessions() { return g_services.sessionList; }

int32_t CurFunc() { return g_services.curFunc ? g_services.curFunc() : LinkNone; }

void Notify(int32_t dialog, int32_t code, const void* data, int32_t n) {
  if (g_services.notify) g_services.notify(dialog, code, data, n);
}

// The pointer handed on is the address of this call's own parameter, so the four bytes are valid
// only until the notify service returns.
void NotifyLink(int32_t dialog, int32_t code, int32_t linkId) { Notify(dialog, code, &linkId, 4); }

// A list node holds a pointer to the session, not the session itself; the memcpy reads it without
// relying on the payload's alignment.
DeviceSession* SessionAt(ListNode* node) {
  DeviceSession* s;
  std::memcpy(&s, ListPayload(node), sizeof s);
  return s;
}

// Walks SessionList under its lock; `pick` sees each session and returns true to take it.
template <typename Pick>
SessionRef Find(Pick pick) {
  LockedList* list = Sessions();
  if (!list) return SessionRef();
  ListGuard g(list);
  for (ListNode* n = list->head; n; n = n->next) {
    DeviceSession* s = SessionAt(n);
    if (pick(s)) {
      // The reference is taken while the list lock is held. Unlist needs the same lock, so a
      // listed session still has the list's reference here and its count cannot reach zero before
      // this one is added.
      RetainSession(s);
      return SessionRef(s);
    }
  }
  return SessionRef();
}

// The last reference went: the sender has ended (DestroySession), so nothing else uses it.
void FreeSession(DeviceSession* s) {
  if (s->senderThread.joinable()) {  // never destroyed through DestroySession
    s->stopFlag = 1;
    s->reply.Stop();
    s->queueEvent.Set();
    s->senderThread.join();
  }
  {
    ListGuard g(&s->sendQueue);
    ListClear(&s->sendQueue);
  }
  if (s->protocolContext && g_services.protocol.destroy) g_services.protocol.destroy(s->protocolContext);
  s->protocolContext = nullptr;
  // The entries own their extra blocks through raw pointers, so these are deleted before ListFree
  // gives up the list that leads to them.
  ClearPositionList(s);
  ListFree(&s->sendQueue);
  ListFree(&s->positions);
  delete s;
}

// Frames whose bytes may carry a password or the unit's key are logged by command only.
bool SecretCommand(int32_t command) {
  return command == CmdVerifyPassword || command == CmdWriteParameters || command == CmdBenchWriteParameters;
}

// The transport is chosen by the console's current function, not by anything stored in the
// session, so that function has to agree with the link type that was opened. An offline console,
// an unlisted type or an empty table entry gives 0 and sends nothing.
int Transmit(const uint8_t* bytes, int32_t linkId, int32_t n) {
  const TransportTable& t = g_services.transport;
  switch (CurFunc()) {
    case LinkUart:
    case LinkUsb:
    case LinkUartBench:
    case LinkUsbBench:
      return t.uartSend ? t.uartSend(linkId, bytes, n) : 0;
    case LinkBluetooth:
      return t.bluelinkSend ? t.bluelinkSend(linkId, bytes, n) : 0;
    case LinkTcpServer:
    case LinkUdpServer:
      return t.netSend ? t.netSend(linkId, bytes, n) : 0;
    default:
      return 0;
  }
}

// Secret frames go straight to Transmit because SendFrame would log their first bytes; for them
// the log gets only the command and the size.
int SendQueued(const uint8_t* bytes, int32_t linkId, int32_t n, int32_t command) {
  if (!SecretCommand(command)) return SendFrame(bytes, linkId, n);
  LogFormat("packet --> command %d, %d bytes", int(command), int(n));
  return Transmit(bytes, linkId, n);
}

void RouteTimeout(DeviceSession* s, int32_t command) {
  const int32_t link = s->linkId;
  switch (command) {
    case CmdVerifyPassword:
      NotifyLink(DlgPassword, NotifyTimedOut, link);
      break;
    case CmdReadDeviceInfo:
      NotifyLink(DlgMain, NotifyDeviceInfoTimedOut, link);
      break;
    // A missing answer to these commands is dropped silently; no dialog is told.
    case CmdSetDeviceTime:
    case CmdTestLed:
    case CmdTestFinish:
      break;
    case CmdFirmwareStart:
    case CmdFirmwareData:
    case CmdFirmwareEnd:
      NotifyLink(DlgFirmware, NotifyTimedOut, link);
      break;
    case CmdTestIdentify:
    case CmdBenchWriteParameters:
    case CmdTestGsr:
    case CmdTestIo:
    case CmdTestRs232:
    case CmdTestGps:
    case CmdTest433:
    case CmdTestGprs:
    case CmdTestTemperature:
    case CmdTestVoltage:
      // The bench takes a missing answer as a test result, so it is fed in as one rather than sent
      // as a notification. The code is a local and is valid only during the call.
      if (g_services.benchFeed) {
        uint32_t code = BenchNoAnswer;
        g_services.benchFeed(FeedResult, &code);
      }
      break;
    case CmdCanFileStart:
    case CmdCanFileData:
    case CmdCanFileEnd:
      NotifyLink(DlgCanFile, NotifyTimedOut, link);
      break;
    default:
      NotifyLink(DlgProgress, NotifyTimedOut, link);
      break;
  }
}

// The outer loop sleeps until the queue event is set, and the inner loop then empties the queue.
// Each frame is copied out under the queue lock and sent after the lock is released, so callers
// can go on queueing during a slow send or a long wait for an answer.
void SessionSenderThread(DeviceSession* s) {
  std::vector<uint8_t> frame;
  while (!s->stopFlag) {
    s->queueEvent.Wait();
    if (s->stopFlag) break;
    for (;;) {
      {
        ListGuard g(&s->sendQueue);
        ListNode* node = s->sendQueue.head;
        if (!node) {
          // Reset while the queue is seen empty: a frame queued later sets it again.
          s->queueEvent.Reset();
          break;
        }
        // Resetting with frames still queued loses nothing, because the inner loop comes back for
        // them without waiting. If the reset swallows the wake-up of DestroySession, stopFlag was
        // already set before it and the loops test that flag.
        s->queueEvent.Reset();
        frame.assign(static_cast<const uint8_t*>(ListPayload(node)),
                     static_cast<const uint8_t*>(ListPayload(node)) + node->size);
        ListUnlink(node, &s->sendQueue);
      }
      // An entry shorter than the 14-byte head has no complete command, length, time-out and CRC
      // to read, so it is skipped.
      if (frame.size() < size_t(kQueuedFrameHead)) continue;
      const int32_t command = GetI32(frame.data());
      int32_t length = GetI32(frame.data() + 4);
      const int32_t timeout = GetI32(frame.data() + 8);
      const uint16_t crc = Get16(frame.data() + 12);
      // The stated length is cut to the bytes present: an entry of 20 bytes has 6 after the head,
      // so a length of 10, or a negative one, becomes 6.
      if (length < 0 || size_t(length) > frame.size() - kQueuedFrameHead)
        length = int32_t(frame.size() - kQueuedFrameHead);
      // The wait is registered before the frame is sent. The answer arrives on another thread and
      // may come before the send returns; Claim would refuse it if nothing were pending yet.
      if (timeout != 0) s->reply.Begin(command, crc);
      SendQueued(frame.data() + kQueuedFrameHead, s->linkId, length, command);
      // A time-out of zero means that no answer is awaited; a pause of 10 ms separates the frame
      // from the next one instead.
      if (timeout == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (s->stopFlag) return;
        continue;
      }
      PendingReply::Outcome r = s->reply.Wait(timeout);
      if (r == PendingReply::Stopped || s->stopFlag) return;
      // An answered frame needs nothing more here: the wait ends as Answered only after the event
      // routing has called Wake.
      if (r == PendingReply::TimedOut) RouteTimeout(s, command);
    }
  }
}

bool IsHexSafeType(uint8_t type) { return type != 0x50 && type != 0x29; }

// Follows the frames of the received bytes; true when a byte belongs to a frame that carries
// the unit's key or its configuration in the clear (identity and parameter replies).
bool ChunkCarriesSecret(DeviceSession* s, const uint8_t* p, int32_t n) {
  // The position, escape and secret marks live in the session because a frame may be split over
  // several chunks. The result covers the whole chunk, even if only one of its bytes belongs to a
  // secret frame.
  bool secret = false;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    // A start byte restarts the tracking wherever it appears, so a frame that broke off does not
    // affect the next one.
    if (b == 0x01) {
      s->rxFramePos = 1;
      s->rxEscape = 0;
      s->rxSecret = 0;
      continue;
    }
    if (s->rxFramePos == 0) continue;
    // Tested before the end byte is handled, so a chunk holding nothing but the last byte of a
    // secret frame still counts as secret.
    if (s->rxSecret) secret = true;
    if (b == 0x04) {
      s->rxFramePos = 0;
      s->rxSecret = 0;
      continue;
    }
    if (b == 0x10 && !s->rxEscape) {
      s->rxEscape = 1;
      continue;
    }
    if (s->rxEscape) {
      s->rxEscape = 0;
      b = uint8_t(b - 0x20);
    }
    // The type is the second byte after the start byte, counted after unescaping. For 01 AA 10 70,
    // AA moves the position from 1 to 2, 10 only sets the escape mark, and 70 becomes 50, which
    // marks the frame as secret.
    if (s->rxFramePos == 2) {  // the type byte; an encrypted frame's is not readable
      s->rxSecret = IsHexSafeType(b) ? 0 : 1;
      if (s->rxSecret) secret = true;
    }
    // The position stops at 3, so later bytes of the frame are never taken for its type.
    if (s->rxFramePos < 3) ++s->rxFramePos;
  }
  return secret;
}

}  // namespace

void InstallSessionServices(const SessionServices& services) { g_services = services; }
const SessionServices& Services() { return g_services; }

void LogFormat(const char* format, ...) {
  if (!g_services.log) return;
  char line[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  g_services.log(line);
}

std::string HexItems(const uint8_t* bytes, int32_t n) {
  // A log line holds 1021 bytes; more items than fit are never written.
  const int32_t limit = 340;
  // Each item takes three characters, so 340 items make 1020. A negative count passes through here
  // and yields an empty string.
  if (n > limit) n = limit;
  std::string out;
  out.reserve(size_t(n > 0 ? n : 0) * 3);
  char item[4];
  for (int32_t i = 0; i < n; ++i) {
    std::snprintf(item, sizeof item, "%02x ", bytes[i]);
    out += item;
  }
  return out;
}

// The reference held so far is released before the other one is taken over. The self-test keeps a
// move onto itself from releasing the session and then losing the pointer.
SessionRef& SessionRef::operator=(SessionRef&& o) noexcept {
  if (this != &o) {
    if (s_) ReleaseSession(s_);
    s_ = o.s_;
    o.s_ = nullptr;
  }
  return *this;
}

SessionRef::~SessionRef() {
  if (s_) ReleaseSession(s_);
}

// Relaxed order is enough, because the caller already has a reference or holds the list lock,
// which keeps the session alive.
void RetainSession(DeviceSession* s) { s->refs.fetch_add(1, std::memory_order_relaxed); }

// The acquire-release order makes the writes of all earlier holders visible to the thread that
// frees the session.
void ReleaseSession(DeviceSession* s) {
  if (s->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeSession(s);
}

SessionRef AcquireSession(int32_t linkId) {
  return Find([&](DeviceSession* s) { return s->linkId == linkId; });
}

SessionRef AcquireSessionByContext(const ProtocolContext* context) {
  return Find([&](DeviceSession* s) { return s->protocolContext == context; });
}

// Only the address is compared and the argument is never dereferenced, so it may point to a
// session that has already been freed.
SessionRef AcquireListed(const DeviceSession* session) {
  return Find([&](DeviceSession* s) { return s == session; });
}

int SendFrame(const uint8_t* bytes, int32_t linkId, int32_t n) {
  LogFormat("packet --> %s", HexItems(bytes, n < 30 ? n : 30).c_str());
  return Transmit(bytes, linkId, n);
}

// The count starts at 1, and that first reference becomes the list's. The session is filled in and
// its sender started before it is listed, so a lookup never finds a half-built one.
void CreateSession(const char16_t* peerName, int32_t linkId, int32_t portNumber) {
  DeviceSession* s = new DeviceSession();
  ListInit(&s->sendQueue);
  ListInit(&s->positions);
  s->linkId = linkId;
  s->portNumber = portNumber;
  Put32(s->deviceInfo, 3);  // no identity yet
  if (peerName) {
    size_t i = 0;
    // At most 63 characters are copied, which leaves room for the terminator.
    for (; i + 1 < sizeof s->peerName / sizeof s->peerName[0] && peerName[i]; ++i) s->peerName[i] = peerName[i];
    s->peerName[i] = 0;
  }
  if (CurFunc() == LinkOffline) s->verified = 1;
  const ProtocolTable& p = g_services.protocol;
  if (p.create) s->protocolContext = p.create(OnProtocolEvent, p.cipherSetKey, p.cipherEncrypt, p.cipherDecrypt);
  s->positions.elementSize = int32_t(sizeof(PositionEntry));
  int32_t columns = g_services.listItemCount ? g_services.listItemCount() : 0;
  columns = columns < 0 ? 0 : (columns > 256 ? 256 : columns);
  const uint8_t* ids = g_services.listItems ? g_services.listItems() : nullptr;
  s->columnCount = ids ? columns : 0;
  if (ids) std::memcpy(s->columnIds, ids, size_t(s->columnCount));
  s->stopFlag = 0;
  s->serial = ++g_serial;
  s->senderThread = std::thread(SessionSenderThread, s);
  if (LockedList* list = Sessions()) {
    ListAppend(list, &s);
  } else {
    // Without a list nobody could ever find the session, so it is taken down again and no opening
    // is announced.
    DestroySession(s);
    return;
  }
  NotifyLink(DlgMain, NotifySessionOpened, linkId);
}

// The flag is set first, then both places where the sender can block are released: the wait for an
// answer and the wait for a frame. Without reply.Stop the join would last until the running
// time-out ended.
void DestroySession(DeviceSession* s) {
  if (!s) return;
  s->stopFlag = 1;
  s->reply.Stop();
  s->queueEvent.Set();
  if (s->senderThread.joinable()) {
    if (s->senderThread.get_id() == std::this_thread::get_id())
      s->senderThread.detach();  // never done by this system; a join would deadlock
    else
      s->senderThread.join();
  }
  {
    ListGuard g(&s->sendQueue);
    ListClear(&s->sendQueue);
  }
  ReleaseSession(s);  // the list's reference
}

namespace {

// Takes a session out of SessionList; the list's reference passes to the caller.
DeviceSession* Unlist(int32_t linkId) {
  LockedList* list = Sessions();
  if (!list) return nullptr;
  ListGuard g(list);
  for (ListNode* n = list->head; n; n = n->next) {
    DeviceSession* s = SessionAt(n);
    if (s->linkId == linkId) {
      ListUnlink(n, list);
      return s;
    }
  }
  return nullptr;
}

void ForgetCurrent(DeviceSession* s) {
  if (g_services.currentSession && *g_services.currentSession == s) *g_services.currentSession = nullptr;
}

}  // namespace

// The probe only checks that the link has a session before its network client is closed. Its
// reference is given back at the end of the block.
void DropSession(int32_t linkId) {
  {
    SessionRef probe = AcquireSession(linkId);
    if (!probe) return;
  }
  int32_t f = CurFunc();
  if ((f == LinkTcpServer || f == LinkUdpServer) && g_services.transport.netCloseClient)
    g_services.transport.netCloseClient(linkId);
  // Another thread may have unlisted the session since the probe. Whoever gets it from Unlist owns
  // the list's reference, so it is destroyed just once.
  DeviceSession* s = Unlist(linkId);
  if (!s) return;
  ForgetCurrent(s);
  DestroySession(s);
}

// The transport is stopped before the list is emptied, since a session created by a late event
// would otherwise stay listed.
void CloseTransport(int32_t linkType) {
  const TransportTable& t = g_services.transport;
  switch (linkType) {
    case LinkUart:
    case LinkUsb:
    case LinkUartBench:
    case LinkUsbBench:
      if (t.uartStop) t.uartStop();
      break;
    case LinkBluetooth:
      if (t.bluelinkStop) t.bluelinkStop();
      break;
    case LinkTcpServer:
    case LinkUdpServer:
      if (t.netStop) t.netStop();
      break;
    default:
      break;
  }
  // The pointers are collected under the lock and destroyed after it is released: DestroySession
  // joins a sender thread, and lookups would be blocked for as long as that takes.
  std::vector<DeviceSession*> all;
  if (LockedList* list = Sessions()) {
    ListGuard g(list);
    for (ListNode* n = list->head; n; n = n->next) all.push_back(SessionAt(n));
    ListClear(list);
  }
  for (DeviceSession* s : all) {
    ForgetCurrent(s);
    DestroySession(s);
  }
}

// Offline work gets its single session at once, with link 0; the other types get theirs when the
// transport reports a link. A missing start function gives -1, an unknown type 0.
int OpenTransport(int32_t linkType) {
  const TransportTable& t = g_services.transport;
  switch (linkType) {
    case LinkOffline:
      CreateSession(nullptr, 0, 0);
      return 0;
    case LinkUart:
    case LinkUartBench:
      if (!t.uartStart) return -1;
      return t.uartStart(uart::kModeUart, g_services.uartSpeed ? g_services.uartSpeed() : 115200, OnSerialLinkEvent);
    case LinkUsb:
    case LinkUsbBench:
      if (!t.uartStart) return -1;
      return t.uartStart(uart::kModeUsb, 115200, OnSerialLinkEvent);
    case LinkBluetooth:
      if (!t.bluelinkWatch) return -1;
      return t.bluelinkWatch(OnBluetoothLinkEvent);
    case LinkTcpServer:
    case LinkUdpServer:
      if (!t.netStart) return -1;
      return t.netStart(OnNetLinkEvent, g_services.svrPort ? g_services.svrPort() : 0,
                        linkType == LinkTcpServer ? net::kModeTcp : net::kModeUdp);
    default:
      return 0;
  }
}

void FeedSession(int32_t linkId, const uint8_t* bytes, int32_t n) {
  SessionRef s = AcquireSession(linkId);
  if (!s || !bytes || n <= 0) return;  // it can arrive between a drop and the transport's clean-up
  LogFormat("packet <-- s %d", int(n));
  // Has to see every chunk in the order received, because it carries its place in the frame from
  // one call to the next.
  if (ChunkCarriesSecret(s.get(), bytes, n))
    LogFormat("packet <-- (identity or configuration frame, %d bytes, not shown)", int(n));
  else
    LogFormat("packet <-- %s", HexItems(bytes, n).c_str());
  if (g_services.protocol.feed && s->protocolContext) g_services.protocol.feed(s->protocolContext, bytes, n);
}

bool QueueCommand(DeviceSession* s, int32_t command, const void* argument) {
  if (!s || !s->protocolContext || !g_services.protocol.build) return false;
  // The lock covers both building and copying, so no other caller can build on this context before
  // the descriptor's bytes are in the queue.
  std::lock_guard<std::recursive_mutex> g(s->buildLock);
  FrameDescriptor* d = g_services.protocol.build(s->protocolContext, command, argument);
  if (!d || d->length <= 0 || d->length > kMaxEncodedFrame) return false;
  // Head and frame are copied as one entry: a frame of 20 bytes takes 34. The sender reads the
  // same head back at offsets 0, 4, 8 and 12.
  if (ListAppendSized(&s->sendQueue, kQueuedFrameHead + d->length, d) != 0) return false;
  // Set only after the append; the other way round the sender could find the queue empty, reset
  // the event and sleep on with a frame waiting.
  s->queueEvent.Set();
  return true;
}

bool FindSessionByAddress(const uint8_t* address) {
  return bool(Find([&](DeviceSession* s) {
    return std::memcmp(s->deviceInfo + offsetof(DeviceInfo, blAddress), address, sizeof(DeviceInfo::blAddress)) == 0;
  }));
}

void ClearPositionList(DeviceSession* s) {
  ListGuard g(&s->positions);
  for (ListNode* n = s->positions.head; n; n = n->next) {
    PositionEntry* e = static_cast<PositionEntry*>(ListPayload(n));
    delete[] e->extra;
    e->extra = nullptr;
  }
  ListClear(&s->positions);
}

int32_t AppendPositionEntry(DeviceSession* s, const uint8_t* record, const uint8_t* extra) {
  // Built on the heap: the entry is larger than a reader thread's stack should carry.
  std::unique_ptr<PositionEntry> e(new PositionEntry());
  std::memcpy(e->record, record, kPositionRecordSize);
  std::memset(e->record + kRecExtraData, 0, 4);
  e->extra = nullptr;
  // The length comes from record bytes 138 and 139, low byte first: 2C 01 gives 300. If no block
  // was passed, the record keeps its length while the pointer stays null, so readers must test
  // both.
  uint16_t n = ExtraLength(*e);
  if (extra && n > 0) {
    e->extra = new uint8_t[n];
    std::memcpy(e->extra, extra, n);
  }
  ListGuard g(&s->positions);
  // The list copies the entry's bytes, pointer included, and so takes over the extra block; the
  // unique_ptr frees only the temporary shell. If the append fails the block is still ours to
  // delete.
  if (ListAppend(&s->positions, e.get()) != 0) {
    delete[] e->extra;
    return -1;
  }
  return s->positions.count - 1;
}

// Adds the records of the first other session with the same device id behind those already in this
// one, and returns that session's link id, or -1 when there is none.
int32_t CopySessionRecords(DeviceSession* s) {
  const uint32_t id = Get32(s->deviceInfo + offsetof(DeviceInfo, deviceId));
  SessionRef other =
      Find([&](DeviceSession* o) { return o != s && Get32(o->deviceInfo + offsetof(DeviceInfo, deviceId)) == id; });
  if (!other) return -1;
  // Step under the other list's lock, append under ours: never both at once.
  PositionCursor at(other.get());
  while (at.Next()) AppendPositionEntry(s, at.record(), at.extra());
  return other->linkId;
}

bool PositionCursor::Next() {
  if (end_) return false;
  ListGuard g(&session_->positions);
  // The node is remembered between calls without the lock, so the list must not be cleared while a
  // cursor walks it. Entries appended before the end is reached are still visited.
  at_ = at_ ? at_->next : session_->positions.head;
  if (!at_) {
    // Without this mark the null position would make the next call start again at the head.
    end_ = true;
    return false;
  }
  const PositionEntry* e = static_cast<const PositionEntry*>(ListPayload(at_));
  std::memcpy(record_.data(), e->record, kPositionRecordSize);
  uint16_t n = ExtraLength(*e);
  if (e->extra && n > 0)
    extra_.assign(e->extra, e->extra + n);
  else
    extra_.clear();
  return true;
}

void KN_CDECL OnSerialLinkEvent(int event, int link, const uint8_t* data, int n) {
  switch (event) {
    case uart::UartEventOpened:
      CreateSession(nullptr, link, link);
      break;
    case uart::UartEventLost:
      // A lost link is only announced; the session stays listed until DropSession or
      // CloseTransport removes it.
      NotifyLink(DlgMain, NotifyLinkLost, link);
      break;
    case uart::UartEventData:
      FeedSession(link, data, n);
      break;
    default:
      break;
  }
}

void KN_CDECL OnBluetoothLinkEvent(int event, int link, const uint8_t* data, int n) {
  switch (event) {
    case BlPortOpened:
      CreateSession(nullptr, link, link);
      break;
    case BlRadioLost:
      Notify(DlgMain, NotifyBluetoothLost, nullptr, 0);
      break;
    case BlPortLost:
      NotifyLink(DlgMain, NotifyLinkLost, link);
      break;
    case BlReceived:
      FeedSession(link, data, n);
      break;
    case BlNoRadio:
      Notify(DlgBluetoothScan, NotifyScanNoRadio, nullptr, 0);
      break;
    case BlDeviceFound:
      // A record that is too short is ignored, and from a longer one just the record's own size is
      // passed on.
      if (data && n >= int(sizeof(BluetoothDeviceRecord)))
        Notify(DlgBluetoothScan, NotifyScanDevice, data, int32_t(sizeof(BluetoothDeviceRecord)));
      break;
    case BlScanDone:
      Notify(DlgBluetoothScan, NotifyScanDone, nullptr, 0);
      break;
    case BlPairNoDeviceInfo:
    case BlPairAuthFailed:
    case BlPairServiceFailed:
      Notify(DlgBluetoothScan, NotifyPairFailed, nullptr, 0);
      break;
    case BlPaired:
      Notify(DlgBluetoothScan, NotifyPaired, nullptr, 0);
      break;
    default:
      break;
  }
}

void KN_CDECL OnNetLinkEvent(int event, int link, const uint8_t* data, int n) {
  switch (event) {
    case net::NetEventClient: {
      char16_t peer[100] = {};
      // The peer name arrives as single bytes and is widened one by one, stopping at a zero byte.
      // A name of 120 bytes is cut to 99 here and to 63 in CreateSession.
      int len = data ? (n < 0 ? 0 : (n > 99 ? 99 : n)) : 0;
      for (int i = 0; i < len && data[i]; ++i) peer[i] = char16_t(data[i]);
      CreateSession(peer, link, 0);
      break;
    }
    case net::NetEventLost:
      NotifyLink(DlgMain, NotifyNetLinkLost, link);
      break;
    case net::NetEventData:
      FeedSession(link, data, n);
      break;
    default:
      break;
  }
}

}  // namespace kn
