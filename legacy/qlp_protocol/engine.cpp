/*
 * Runs one link to a unit on several threads. Callers frame a message and queue it; the send
 * thread writes the head of the queue and, where a reply is expected, waits for it before the next
 * frame. The receive thread decodes what arrives, lets the reply decoder claim the pending reply,
 * hands events to the host's callback and then wakes the send thread. A UART link adds a
 * keep-alive thread, and an aiding thread runs beside them. Stop raises the stop flags and wakes
 * the waits before it joins the threads.
 */
#include "legacy/qlp_protocol/engine.h"

#include <cstring>

#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/param_write.h"

namespace qlp {

namespace {

// Times are in milliseconds, before scaling. Zero means that no reply is awaited and the frame is
// dropped from the queue once written.
struct TimeoutRow {
  uint8_t command;
  uint32_t serial, tcpServer, udpServer;
};
constexpr TimeoutRow kTimeouts[] = {
    {0x02, 0, 0, 0},
    {0x03, 0, 0, 0},
    {0x88, 10000, 10000, 10000},
    {'3', 10000, 10000, 10000},
    {'2', 50000, 10000, 3000},
    {',', 90000, 90000, 90000},
    {'-', 10000, 10000, 2000},
    {'.', 30000, 30000, 30000},
    {'9', 90000, 90000, 90000},
    {':', 10000, 10000, 2000},
    {';', 90000, 90000, 90000},
    {'<', 10000, 10000, 3000},
    {'8', 10000, 10000, 10000},
    {'/', 10000, 10000, 10000},
    {'+', 10000, 10000, 10000},
    {'4', 10000, 10000, 10000},
    {'5', 10000, 10000, 10000},
    {'=', 180000, 180000, 180000},
    {'1', 0, 0, 0},
    {'>', 10000, 10000, 10000},
    {'*', 0, 0, 0},
    {'?', 10000, 10000, 10000},
    {'A', 10000, 10000, 10000},
    {0xFE, 0, 0, 0},
    {0xFF, 0, 0, 0},  // end row, never matched
};

// Set while the decoder runs. Being per thread, it lets PendingKey and ClaimPending use the
// receive thread's snapshot without affecting calls from other threads.
thread_local bool t_inReply = false;

}  // namespace

// Finds the wait for a key's command. The serial column also serves each kind other than the TCP
// and UDP servers: '2' waits 50000 on a UART, 10000 on a TCP server and 3000 on a UDP server. A
// command without a row gets 0.
uint32_t ResponseTimeout(uint16_t key, int32_t kind, uint8_t downloadFileType) {
  const uint8_t command = KeyCommand(key);
  // The table's 90000 for '9' applies to file type 4 alone; other types wait 10000 on every kind
  // of link.
  if (command == '9' && downloadFileType != 4) return 10000;
  for (const TimeoutRow& row : kTimeouts) {
    if (row.command == 0xFF) break;
    if (row.command != command) continue;
    if (kind == LKIND_TCP_SERVER) return row.tcpServer;
    if (kind == LKIND_UDP_SERVER) return row.udpServer;
    return row.serial;
  }
  return 0;
}

void BasicReplyDecoder(LinkServices& link, const ReceivedFrame& frame, ReplyOutcome& out) {
  switch (frame.command) {
    case kCmdAck:
      link.ClaimPending();
      break;
    case kCmdNak:
      if (link.PendingKey() == kNoPendingKey) break;
      // The reason is reported only when the claim succeeds, so a refusal that comes after the
      // send thread has moved on to another key isn't blamed on the new frame.
      if (link.ClaimPending()) out.result = NakReasonStatus(frame.payload[0]);
      break;
    case kCmdHeartbeat:
      // A heartbeat also answers whatever frame is pending.
      link.ClaimPending();
      out.result = 0;
      out.event = LEVT_HEARTBEAT;
      break;
    case kCmdStar:
      SendStarAnswer(link);
      break;
    default:
      break;
  }
}

namespace {
void SetLibraryCipher(LinkLibrary& library, const CipherFunctions& f) {
  library.codec.encrypt = f.encrypt;
  library.codec.decrypt = f.decrypt;
}
}  // namespace

int32_t DispatchLibraryCommand(LinkLibrary& library, int32_t command, const void* argument) {
  const uint8_t* a = static_cast<const uint8_t*>(argument);
  // Checked before the command, so an unknown command with a null argument gives
  // LERR_NULL_ARGUMENT.
  if (!a) return LERR_NULL_ARGUMENT;
  if (command == 42) {
    library.markers.encryption = a[0];
    return 0;
  }
  if (command == 43) {
    CipherFunctions f;
    // Copied bytewise, since the host's pointer need not be aligned for the structure.
    std::memcpy(&f, a, sizeof f);
    SetLibraryCipher(library, f);
    return 0;
  }
  return LERR_UNKNOWN_COMMAND;
}

void LinkEngine::SetCipher(const CipherFunctions& functions) { SetLibraryCipher(lib_, functions); }

// ---- IoGate ------------------------------------------------------------------------------
void IoGate::Enter() {
  // Readers and the keep-alive writer pass through the gate together; Hold shuts it so that the
  // port can be reopened with none of them inside.
  std::unique_lock<std::mutex> l(m_);
  cv_.wait(l, [&] { return !held_; });
  ++active_;
}
void IoGate::Leave() {
  std::lock_guard<std::mutex> l(m_);
  --active_;
  cv_.notify_all();
}
void IoGate::Hold() {
  std::unique_lock<std::mutex> l(m_);
  // Set before waiting, so no new user can enter while the present ones leave.
  held_ = true;
  cv_.wait(l, [&] { return active_ == 0; });
}
void IoGate::Release() {
  std::lock_guard<std::mutex> l(m_);
  held_ = false;
  cv_.notify_all();
}

// ---- Engine ------------------------------------------------------------------------------
LinkEngine::LinkEngine(LinkLibrary& library, LinkTransport& transport, const LinkConfig& config)
    : lib_(library), transport_(transport), config_(config) {
  transport_.SetPeerSink(this);
}

LinkEngine::~LinkEngine() {
  Stop();
  transport_.SetPeerSink(nullptr);
}

uint32_t LinkEngine::Scaled(uint32_t ms) const {
  if (ms == 0) return 0;
  const double v = double(ms) * config_.timeScale;
  // A nonzero time never becomes 0: 2000 at a scale of 0.0001 gives 0.2 and is raised to 1.
  return v < 1.0 ? 1u : uint32_t(v);
}

// Sleeps for the time given, or less when the stop flag is raised, and returns whether to go on.
// The time is taken as it is; callers scale it themselves.
bool LinkEngine::Pause(std::atomic<bool>& stop, uint32_t ms) {
  std::unique_lock<std::mutex> l(waitMutex_);
  waitCv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return stop.load(); });
  return !stop;
}

bool LinkEngine::Start() {
  if (started_) return false;
  callback_ = config_.callback;
  try {
    sendThread_ = std::thread(&LinkEngine::SendThread, this);
    {
      // The send thread is already running and may replace this thread in Relisten, so the
      // assignment needs the lock.
      std::lock_guard<std::mutex> l(threadMutex_);
      receiveThread_ = std::thread(&LinkEngine::ReceiveThread, this);
    }
    if (config_.kind == LKIND_UART) {
      keepAliveRun_ = true;
      keepAliveThread_ = std::thread(&LinkEngine::KeepAliveThread, this);
    }
    aidingThread_ = std::thread(&LinkEngine::AidingThread, this);
  } catch (...) {
    // Stop returns at once for an engine that isn't started, so the flag is set here to make it
    // join the threads that did start.
    started_ = true;
    Stop();
    return false;
  }
  started_ = true;
  return true;
}

// Joins the threads that run the host's callback, so it has to be called from another thread. A
// second call does nothing.
void LinkEngine::Stop() {
  if (!started_) return;
  started_ = false;
  // Raised before receiveStop_: Relisten tests it under threadMutex_, so it either sees the stop
  // and starts no thread, or has finished its restart before receiveStop_ is set again.
  stopping_ = true;
  callback_ = nullptr;
  {
    std::lock_guard<std::mutex> l(threadMutex_);
    receiveStop_ = true;
  }
  {
    // The flags change under the mutex of the waits that test them, so a waiter can't check the
    // old value and then miss the notification.
    std::lock_guard<std::mutex> l(waitMutex_);
    sendStop_ = true;
    keepAliveRun_ = false;
    keepAliveWake_ = aidingWake_ = true;
  }
  waitCv_.notify_all();
  {
    std::lock_guard<std::mutex> l(queueMutex_);
    queueEvent_ = true;
  }
  queueCv_.notify_all();
  pending_.Stop();
  // Lets threads blocked in Enter go on to their exit.
  gate_.Release();
  transport_.Shutdown();
  // The send thread first: a re-listen on it may replace the receive thread.
  if (sendThread_.joinable()) sendThread_.join();
  std::thread receive;
  {
    std::lock_guard<std::mutex> l(threadMutex_);
    // Moved out under the lock and joined outside it, so the lock isn't held for the length of the
    // join.
    receive = std::move(receiveThread_);
  }
  if (receive.joinable()) receive.join();
  if (keepAliveThread_.joinable()) keepAliveThread_.join();
  if (aidingThread_.joinable()) aidingThread_.join();
  // The send thread works on a reference to the queue's head, so the queue is emptied only after
  // that thread has ended.
  std::lock_guard<std::mutex> l(queueMutex_);
  queue_.clear();
}

size_t LinkEngine::QueuedCount() {
  std::lock_guard<std::mutex> l(queueMutex_);
  return queue_.size();
}

std::vector<QueuedFrame> LinkEngine::Queued() {
  std::lock_guard<std::mutex> l(queueMutex_);
  return std::vector<QueuedFrame>(queue_.begin(), queue_.end());
}

bool LinkEngine::AidingWait(uint32_t ms) {
  std::unique_lock<std::mutex> l(waitMutex_);
  waitCv_.wait_for(l, std::chrono::milliseconds(Scaled(ms)), [&] { return aidingWake_ || stopping_.load(); });
  // Uses up the wake-up. A stop isn't lost by this, since it is read from its own flag.
  aidingWake_ = false;
  return !stopping_;
}

void LinkEngine::WakeAiding() {
  {
    std::lock_guard<std::mutex> l(waitMutex_);
    aidingWake_ = true;
  }
  waitCv_.notify_all();
}

// ---- Delivery ----------------------------------------------------------------------------
void LinkEngine::Deliver(int32_t event, const void* data) {
  if (stopping_) return;
  // The pointer is loaded once, so Stop clearing it between the test and the call does no harm.
  if (LinkEventCallback cb = callback_.load()) cb(event, data);
}

void LinkEngine::DeliverStatus(int32_t* slot, int32_t status) {
  *slot = status;
  // The host gets a pointer to the slot. The send and receive threads pass different slots, so
  // neither overwrites a status the other is delivering.
  Deliver(LEVT_STATUS, slot);
}

void LinkEngine::ReportPeer(const char* address) {
  LinkPeerRecord& p = lib_.peer;
  std::memset(&p, 0, sizeof p);
  p.kind = uint32_t(config_.kind);
  p.port = uint32_t(config_.port);
  p.baud = uint32_t(config_.baud);
  // At most 64 characters are taken. The step through uint8_t keeps a byte of 0x80 or more from
  // being sign-extended into another character.
  for (size_t i = 0; address && address[i] && i < 64; ++i) p.address[i] = char16_t(uint8_t(address[i]));
  Deliver(LEVT_LINK_PEER, &p);
}

// ---- Queue -------------------------------------------------------------------------------
void LinkEngine::EnqueueLocked(const uint8_t* bytes, size_t length, uint16_t key, uint32_t timeoutMs) {
  // Copies the bytes, so the caller may use its codec area again as soon as the lock is released.
  queue_.push_back(QueuedFrame{timeoutMs, key, std::vector<uint8_t>(bytes, bytes + length)});
  queueEvent_ = true;
  queueCv_.notify_all();
}

// Queues the bytes as they are, with the caller's own time-out and no coordinator wrapper.
int32_t LinkEngine::EnqueueFrame(const uint8_t* bytes, size_t length, uint16_t key, uint32_t timeoutMs) {
  if (!bytes || length == 0) return LERR_NULL_ARGUMENT;
  std::lock_guard<std::mutex> l(queueMutex_);
  EnqueueLocked(bytes, length, key, timeoutMs);
  return 0;
}

// Needs queueMutex_ held, as the wrap area is shared by those who submit. A coordinator link
// queues the wrapped form, other links the frame itself.
int32_t LinkEngine::SubmitLocked(const uint8_t* bytes, size_t length, uint16_t key) {
  const uint32_t timeout = ResponseTimeout(key, config_.kind, lib_.markers.downloadFileType);
  if (config_.kind == LKIND_COORDINATOR) {
    if (length > 0xFFFF) return LERR_NULL_ARGUMENT;
    const uint16_t n = ZigWrap(lib_.codec, bytes, uint16_t(length), kZigFrame);
    if (!n) return LERR_NULL_ARGUMENT;
    EnqueueLocked(lib_.codec.wrap, n, key, timeout);
  } else {
    EnqueueLocked(bytes, length, key, timeout);
  }
  return 0;
}

int32_t LinkEngine::SubmitEncoded(const uint8_t* bytes, size_t length, uint16_t key) {
  if (!bytes || length == 0 || length > kEncodedAreaSize) return LERR_NULL_ARGUMENT;
  std::lock_guard<std::mutex> l(queueMutex_);
  return SubmitLocked(bytes, length, key);
}

int32_t LinkEngine::SendFrame(uint8_t command, const uint8_t* payload, size_t length, uint16_t key) {
  // The payload must fit behind the 6-byte head in the build area: 1277 - 6 = 1271 bytes.
  // EncodeFrame applies its own, tighter limit once the CRC is added.
  if (length > kBuildAreaSize - kFrameHeadSize || (length && !payload)) return LERR_NULL_ARGUMENT;
  // Held from building to queueing, so that two senders can't mix their messages in the build and
  // encoded areas.
  std::lock_guard<std::mutex> l(queueMutex_);
  uint8_t* at = BeginMessage(lib_.codec, command);
  if (length) std::memcpy(at, payload, length);
  const uint16_t n = EncodeFrame(lib_.codec, uint16_t(kFrameHeadSize + length), lib_.markers.encryption.load() != 0);
  if (!n) return LERR_NULL_ARGUMENT;
  return SubmitLocked(lib_.codec.encoded, n, key);
}

// Goes round the queue: the bytes may overtake queued frames, and no reply is awaited for them.
size_t LinkEngine::WriteNow(const uint8_t* bytes, size_t length) { return transport_.Write(bytes, length); }

void LinkEngine::DropHead() {
  std::lock_guard<std::mutex> l(queueMutex_);
  if (!queue_.empty()) queue_.pop_front();
}

// ---- Send thread -------------------------------------------------------------------------
uint32_t LinkEngine::SendHeadFrame(QueuedFrame& head) {
  // Armed before the write: a reply may come back before the write call returns.
  const bool awaited = head.timeoutMs > 0;
  if (awaited) pending_.Begin(head.key, 0);
  const size_t size = head.bytes.size();
  if (transport_.Write(head.bytes.data(), size) == size) return head.timeoutMs;
  // A write that fails because the link is stopping is neither retried nor reported.
  if (sendStop_) return 0;
  if (config_.kind == LKIND_TCP_SERVER) {
    // The nonzero return makes SendThread wait on the pending entry, so a frame that expects no
    // reply is armed here as well. When that wait runs out, most commands are written again on the
    // new connection.
    if (!awaited) pending_.Begin(head.key, 0);
    Relisten();
    return 2000;
  }
  if (config_.kind == LKIND_UART && head.key == 0x003A) {
    if (!awaited) pending_.Begin(head.key, 0);
    // Waits until the receive and keep-alive threads are out of the port. This thread's own writes
    // don't use the gate, so it can't block itself.
    gate_.Hold();
    if (!sendStop_) transport_.Reopen();
    gate_.Release();
    return 1000;
  }
  if (awaited) pending_.Wait(0);
  // On the remaining links a failed write is final: the host gets the status, and the 0 makes
  // SendThread drop the frame.
  DeliverStatus(&sendStatus_, LST_SEND_FAILED);
  return 0;
}

void LinkEngine::Relisten() {
  // Closing the sockets first ends the receive thread's read or accept.
  transport_.CloseServer();
  std::thread old;
  {
    std::lock_guard<std::mutex> l(threadMutex_);
    receiveStop_ = true;
    old = std::move(receiveThread_);
  }
  { std::lock_guard<std::mutex> l(waitMutex_); }
  // The empty lock just above closes a gap: a thread in Pause that has tested the old flag holds
  // the mutex until it really waits, so this notification can't come too early for it.
  waitCv_.notify_all();
  // The old thread must be gone before receiveStop_ is cleared below, or it would carry on beside
  // its successor.
  if (old.joinable()) old.join();
  clientConnected_ = false;
  if (!Pause(sendStop_, Scaled(5000))) return;
  transport_.Relisten();
  std::lock_guard<std::mutex> l(threadMutex_);
  if (stopping_) return;
  receiveStop_ = false;
  try {
    receiveThread_ = std::thread(&LinkEngine::ReceiveThread, this);
  } catch (...) {
  }
}

void LinkEngine::SendThread() {
  while (!sendStop_) {
    {
      std::unique_lock<std::mutex> l(queueMutex_);
      queueCv_.wait(l, [&] { return queueEvent_ || sendStop_.load(); });
    }
    for (;;) {
      if (sendStop_) return;
      QueuedFrame* head;
      {
        std::lock_guard<std::mutex> l(queueMutex_);
        if (queue_.empty()) {
          // Cleared under the lock that EnqueueLocked callers hold, so a frame added later sets it
          // again and isn't overlooked.
          queueEvent_ = false;
          break;
        }
        // Appending doesn't move the entry, so the reference stays good without the lock during
        // the write and the wait.
        head = &queue_.front();  // only this thread removes entries
      }
      const uint32_t t = SendHeadFrame(*head);
      if (sendStop_) return;
      if (t > 0) {
        const kn::PendingReply::Outcome r = pending_.Wait(int(Scaled(t)));
        if (r == kn::PendingReply::Stopped) return;
        if (r == kn::PendingReply::TimedOut) {
          const uint8_t command = KeyCommand(head->key);
          if (command == '3') {
            // Only a write frame's time-out touches the write: it fails, its count runs on.
            if (head->key == kKeyParameterWrite) ParameterFrameFailed(lib_.markers);
            DeliverStatus(&sendStatus_, LST_TIMEOUT);
          } else if (command == '2') {
            DeliverStatus(&sendStatus_, LST_TIMEOUT);
          } else {
            // The head stays in place, so the same bytes go out again and later frames wait behind
            // it. There is no limit on the number of attempts.
            continue;  // written again until answered
          }
        }
      }
      DropHead();
    }
  }
}

// ---- Receive thread ----------------------------------------------------------------------
uint16_t LinkEngine::PendingKey() {
  // During a reply the decoder sees the key noted when the frame arrived, even if the pending
  // entry has changed since.
  if (t_inReply) return replyPending_;
  const kn::PendingReply::Info info = pending_.Peek();
  return info.pending ? uint16_t(info.command) : kNoPendingKey;
}

bool LinkEngine::ClaimPending() {
  if (!t_inReply) return false;
  // A decoder may claim several times for one reply; later calls repeat the first success.
  if (replyClaimed_) return true;
  if (replyPending_ == kNoPendingKey) return false;
  kn::PendingReply::Info taken;
  const uint16_t want = replyPending_;
  // Compares the key again at the moment of the claim, because a time-out may have let the send
  // thread begin another frame since the snapshot.
  replyClaimed_ = pending_.Claim([&](const kn::PendingReply::Info& i) { return uint16_t(i.command) == want; }, &taken);
  return replyClaimed_;
}

void LinkEngine::HandleResponse(const uint8_t* chunk, uint32_t& left) {
  const uint32_t n = FrameDecoder(lib_.codec, chunk, left);
  // The chunk ended before the frame did, or the frame was empty. The codec keeps what was
  // gathered, and a later chunk continues it.
  if (!n) return;
  ReceivedFrame frame{};
  const FrameCheck check = CheckReceivedFrame(lib_.codec, n, frame);
  if (check == FrameCheck::Dropped) return;
  if (check == FrameCheck::BadCrc) {
    // The NAK leaves the pending reply unclaimed, so the frame in flight still runs to its answer
    // or its time-out.
    SendNak(*this, 0x48);
    DeliverStatus(&receiveStatus_, LST_CRC);
    return;
  }
  transport_.OnGoodFrame();
  const kn::PendingReply::Info info = pending_.Peek();
  replyPending_ = info.pending ? uint16_t(info.command) : kNoPendingKey;
  replyClaimed_ = false;
  ReplyOutcome out;
  t_inReply = true;
  (config_.decoder ? config_.decoder : &BasicReplyDecoder)(*this, frame, out);
  t_inReply = false;
  // Zero delivers the decoder's event and a negative result a status; a positive one tells the
  // host nothing.
  if (out.result == 0)
    Deliver(out.event, out.data);
  else if (out.result < 0)
    DeliverStatus(&receiveStatus_, out.result);
  if (replyClaimed_) {
    if (replyPending_ == 0x003A && config_.kind == LKIND_UART) {
      // After every 18 claimed chunk replies the keep-alive thread is woken early. The pause comes
      // before the wake-up below, so the send thread is still waiting and the line is free for the
      // keep-alive text.
      if (chunkCounter_ >= 18) {
        {
          std::lock_guard<std::mutex> l(waitMutex_);
          keepAliveWake_ = true;
        }
        waitCv_.notify_all();
        chunkCounter_ = 0;
        Pause(receiveStop_, Scaled(100));
      }
      ++chunkCounter_;
    }
    // Comes after the delivery, so the host's callback has returned before the next frame is sent.
    pending_.Wake();
  }
  replyPending_ = kNoPendingKey;
  replyClaimed_ = false;
}

void LinkEngine::ReceiveThread() {
  ReportPeer(nullptr);
  if (config_.kind == LKIND_TCP_SERVER) {
    if (!transport_.AcceptClient()) return;
    clientConnected_ = true;
  }
  // The 20 ms between reads aren't scaled. A raised stop flag ends the pause, and with it the
  // loop.
  while (Pause(receiveStop_, 20)) {
    std::memset(readBuffer_, 0, sizeof readBuffer_);
    gate_.Enter();
    const int n = transport_.Read(readBuffer_, sizeof readBuffer_);
    gate_.Leave();
    if (n < 0) {
      // Other links just try again after the pause, which gives a reopened port time to come back.
      // A TCP server has lost its client and waits for the next one.
      if (config_.kind != LKIND_TCP_SERVER) continue;
      ReportPeer(nullptr);
      clientConnected_ = false;
      if (receiveStop_ || !transport_.AcceptClient()) return;
      clientConnected_ = true;
      continue;
    }
    if (n == 0) continue;
    // Tested only when the read has exactly the handshake's length; otherwise the bytes go to the
    // frame decoder.
    if (config_.kind == LKIND_USB && n == int(kHandshakeLength) && ContainsHandshake(readBuffer_, size_t(n))) {
      Deliver(LEVT_USB_HANDSHAKE, nullptr);
      continue;
    }
    uint32_t left = uint32_t(n);
    while (left && !receiveStop_) {
      // The decoders lower left as they use bytes, so with 100 read and 40 left the next call
      // starts at byte 60. One read can thus yield several frames.
      const uint8_t* at = readBuffer_ + (uint32_t(n) - left);
      if (config_.kind != LKIND_COORDINATOR) {
        HandleResponse(at, left);
        continue;
      }
      ZigOutput out;
      const int r = ZigUnwrap(lib_.codec, at, left, lib_.result, out);
      if (r == kZigEvent) {
        Deliver(out.event, out.event == LEVT_COORD_CONNECTED ? nullptr : static_cast<const void*>(&lib_.result));
      } else if (r == kZigInnerFrame) {
        uint8_t inner[kZigAreaSize];
        // Decoding works on a copy, so nothing done to the shared codec areas during the callbacks
        // can change the bytes still to come.
        std::memcpy(inner, out.inner, out.innerLength);
        uint32_t innerLeft = out.innerLength;
        while (innerLeft && !receiveStop_) HandleResponse(inner + (out.innerLength - innerLeft), innerLeft);
      }
    }
  }
}

// ---- Keep-alive and aiding threads --------------------------------------------------------
void LinkEngine::KeepAliveThread() {
  while (keepAliveRun_) {
    {
      std::unique_lock<std::mutex> l(waitMutex_);
      keepAliveWake_ = false;
      // Ends after 4 seconds, scaled, or when HandleResponse asks for a keep-alive between chunks.
      waitCv_.wait_for(l, std::chrono::milliseconds(Scaled(4000)), [&] { return keepAliveWake_; });
    }
    if (!keepAliveRun_) break;
    gate_.Enter();
    // Written past the queue, so it neither waits for a pending reply nor becomes one.
    transport_.Write(reinterpret_cast<const uint8_t*>(kKeepAliveText), kKeepAliveLength);
    gate_.Leave();
  }
}

void LinkEngine::AidingThread() {
  if (config_.aiding) {
    config_.aiding(*this);
    return;
  }
  // Without a host function the thread only waits, and ends when the engine stops.
  while (AidingWait(60000)) {
  }
}

}  // namespace qlp
