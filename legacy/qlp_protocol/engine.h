#pragma once
// The link engine: the send queue and its reply time-outs, and the send, receive,
// keep-alive and aiding threads of one open link.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "console/sessions/session_sync.h"
#include "legacy/qlp_protocol/codec.h"
#include "legacy/qlp_protocol/link_types.h"
#include "legacy/qlp_protocol/transport.h"

namespace qlp {

// Reply time-out of a frame by its command byte and the link kind; 0 = no reply awaited.
// `downloadFileType` is the type of the download in progress (its start frame waits longer
// for type 4).
uint32_t ResponseTimeout(uint16_t key, int32_t kind, uint8_t downloadFileType);

// What lives for the whole library, across links.
struct LinkLibrary {
  LegacyCodec codec;
  LinkMarkers markers;
  LinkResult result{};
  LinkPeerRecord peer{};
};

struct QueuedFrame {
  uint32_t timeoutMs;
  uint16_t key;
  std::vector<uint8_t> bytes;  // framed, and wrapped on the coordinator link
};

// Holds the receive and keep-alive threads off the transport while the send thread swaps
// the port under them (the UART reopen).
class IoGate {
 public:
  void Enter();
  void Leave();
  void Hold();
  void Release();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int active_ = 0;
  bool held_ = false;
};

// The aiding thread's body: runs until `Stopping`; it waits with AidingWait.
class LinkEngine;
typedef void (*AidingWorker)(LinkEngine& engine);

struct LinkConfig {
  int32_t kind = LKIND_UART;
  int32_t port = 0;
  int32_t baud = 0;
  LinkEventCallback callback = nullptr;
  ReplyDecoder decoder = nullptr;  // null: the engine's own minimal decoder
  AidingWorker aiding = nullptr;   // null: the thread only waits for the close
  // Every wait of the library (reply time-outs, the re-listen pause, the keep-alive period,
  // the pause after 18 chunks) is multiplied by this; tests run on a short scale.
  double timeScale = 1.0;
};

class LinkEngine final : public LinkServices, private PeerSink {
 public:
  LinkEngine(LinkLibrary& library, LinkTransport& transport, const LinkConfig& config);
  ~LinkEngine();
  LinkEngine(const LinkEngine&) = delete;
  LinkEngine& operator=(const LinkEngine&) = delete;

  // Starts the threads; false when one cannot be started (those started are stopped).
  bool Start();
  // Ends the link: no event is delivered from here on; stops and waits for every thread,
  // shuts the transport down and frees the queue. Never call it from the callback.
  void Stop();
  bool ClientConnected() const { return clientConnected_; }
  size_t QueuedCount();
  std::vector<QueuedFrame> Queued();  // a copy, oldest first

  // Aiding thread: waits up to ms (scaled) or until woken; false once the link is closing.
  bool AidingWait(uint32_t ms);
  void WakeAiding();
  bool Stopping() const { return stopping_; }

  // LinkServices
  int32_t Kind() const override { return config_.kind; }
  uint16_t PendingKey() override;
  bool ClaimPending() override;
  LinkMarkers& Markers() override { return lib_.markers; }
  LinkResult& Result() override { return lib_.result; }
  uint16_t LastReceivedCrc() override { return lib_.codec.receivedCrc; }
  uint16_t LastEncodedCrc() override { return lib_.codec.encodedCrc; }
  int32_t SendFrame(uint8_t command, const uint8_t* payload, size_t length, uint16_t key) override;
  int32_t SubmitEncoded(const uint8_t* bytes, size_t length, uint16_t key) override;
  int32_t EnqueueFrame(const uint8_t* bytes, size_t length, uint16_t key, uint32_t timeoutMs) override;
  size_t WriteNow(const uint8_t* bytes, size_t length) override;
  void Deliver(int32_t event, const void* data) override;
  void SetCipher(const CipherFunctions& functions) override;

  // ---- Frames whose encoded length decides what they carry (download and aiding chunks):
  // encoded on the library's codec under the send-queue lock, then queued under it.
  std::mutex& SendQueueMutex() { return queueMutex_; }
  LegacyCodec& Codec() { return lib_.codec; }
  int32_t SubmitEncodedLocked(const uint8_t* bytes, size_t length, uint16_t key) {
    return SubmitLocked(bytes, length, key);
  }

  // One received chunk step: decodes at most one frame and acts on it; `left` becomes the
  // bytes of the chunk not yet used. Runs on the receive thread.
  void HandleResponse(const uint8_t* chunk, uint32_t& left);

 private:
  void ReportPeer(const char* address) override;
  int32_t SubmitLocked(const uint8_t* bytes, size_t length, uint16_t key);
  void EnqueueLocked(const uint8_t* bytes, size_t length, uint16_t key, uint32_t timeoutMs);
  uint32_t SendHeadFrame(QueuedFrame& head);
  void DropHead();
  void SendThread();
  void ReceiveThread();
  void KeepAliveThread();
  void AidingThread();
  void Relisten();
  bool StartReceiveThread();
  void DeliverStatus(int32_t* slot, int32_t status);
  // Waits up to ms unless the link stops; false when it stops.
  bool Pause(std::atomic<bool>& stop, uint32_t ms);
  uint32_t Scaled(uint32_t ms) const;

  LinkLibrary& lib_;
  LinkTransport& transport_;
  LinkConfig config_;
  std::atomic<LinkEventCallback> callback_{nullptr};

  std::mutex queueMutex_;
  std::list<QueuedFrame> queue_;
  std::condition_variable queueCv_;
  bool queueEvent_ = false;

  kn::PendingReply pending_;
  // The pending key as the current reply saw it, and whether that reply claimed it.
  uint16_t replyPending_ = kNoPendingKey;
  bool replyClaimed_ = false;
  uint32_t chunkCounter_ = 0;

  std::atomic<bool> stopping_{false}, sendStop_{false}, receiveStop_{false}, keepAliveRun_{false};
  std::atomic<bool> clientConnected_{false};
  std::mutex waitMutex_;  // the stop waits and the keep-alive and aiding wake-ups
  std::condition_variable waitCv_;
  bool keepAliveWake_ = false, aidingWake_ = false;
  IoGate gate_;

  std::mutex threadMutex_;  // the receive thread is replaced by a re-listen
  std::thread sendThread_, receiveThread_, keepAliveThread_, aidingThread_;
  bool started_ = false;

  // Each thread reports its statuses through its own value.
  int32_t sendStatus_ = 0, receiveStatus_ = 0;
  uint8_t readBuffer_[kReadBufferSize];
};

}  // namespace qlp

namespace qlp {
// The engine's own reply handling until the full decoder is plugged in: ACK completes; NAK
// completes (unless nothing is awaited) with its reason's status; 0x88 completes with event
// 66; '*' is answered.
void BasicReplyDecoder(LinkServices& link, const ReceivedFrame& frame, ReplyOutcome& out);
// Commands 42 and 43 work with or without a link: they set library state only.
int32_t DispatchLibraryCommand(LinkLibrary& library, int32_t command, const void* argument);
}  // namespace qlp
