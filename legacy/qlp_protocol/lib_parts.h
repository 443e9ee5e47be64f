#pragma once
// The parts of the library that serve the link engine and the reply decoder from outside
// them: the position files, the file download and the aiding data, process-wide.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "legacy/qlp_protocol/agps.h"
#include "legacy/qlp_protocol/download.h"
#include "legacy/qlp_protocol/engine.h"
#include "legacy/qlp_protocol/reply_decoder.h"

namespace qlp {

// Frames through the engine's codec and queue.
class EngineFrameWriter final : public kn::LegacyFrameWriter {
 public:
  explicit EngineFrameWriter(LinkEngine& engine) : engine_(engine) {}
  void lock() override { engine_.SendQueueMutex().lock(); }
  void unlock() override { engine_.SendQueueMutex().unlock(); }
  int Encode(uint8_t command, const uint8_t* payload, size_t length) override;
  uint16_t EncodedCrc() const override { return engine_.Codec().encodedCrc; }
  void Submit(int encodedLength, uint16_t key) override;

 private:
  LinkEngine& engine_;
};

// The aiding server's exchange: the Windows shell speaks TCP, tests a fake.
class AidingConnection {
 public:
  virtual ~AidingConnection() = default;
  // Connects within a bounded time; false on failure or once aborted.
  virtual bool Connect(const std::string& host, uint16_t port) = 0;
  virtual bool Send(const uint8_t* bytes, size_t n) = 0;
  // Bytes received (> 0), 0 when the peer closed, < 0 on an error, a time-out or an abort.
  virtual int Receive(uint8_t* buffer, size_t n) = 0;
  virtual void Close() = 0;
  // From another thread: ends a connect or receive under way, and every later one.
  virtual void Abort() = 0;
  virtual void Reset() = 0;  // a new link may connect again
};

struct AidingSettings {
  std::string host;
  uint16_t port = kn::kAidingPort;
  std::string account;
  std::string password;  // never logged, shown or written
};

class LibraryParts final : public ReplyHooks {
 public:
  explicit LibraryParts(LinkLibrary& library) : lib_(library) {}

  void SetAidingFile(const std::u16string& path) { aidingFile_ = path; }
  const std::u16string& AidingFile() const { return aidingFile_; }
  void SetAidingSettings(const AidingSettings& settings);
  void SetAidingConnection(AidingConnection* connection) { connection_ = connection; }
  void SetClock(int64_t (*now)()) { now_ = now; }

  // A link opens / closes.
  void LinkOpened(LinkEngine& engine);
  void LinkClosing();
  void LinkClosed();

  // Command 3 with a request.
  int32_t StartDownload(LinkServices& link, const void* request);
  // The aiding thread's body.
  void RunAidingThread(LinkEngine& engine);

  kn::FileDownload& Download() { return download_; }
  kn::AidingControl& Aiding() { return aiding_; }
  kn::AidingUpload& Upload() { return upload_; }
  int Fetches() const { return fetches_; }

  // ReplyHooks
  uint32_t DownloadStarted(LinkServices& link) override;
  bool DownloadChunkMatches(uint16_t crc) override;
  bool DownloadChunkAcknowledged(LinkServices& link, uint32_t& offset) override;
  void DownloadFinished() override;
  void DownloadRefused() override;
  void AppendPositionReport(const uint8_t* report, size_t length) override;
  void StartLogFile() override;
  void AppendLogRecord(const uint8_t* data, size_t length) override;
  void AidingStartAcknowledged(LinkServices& link) override;
  void AidingChunkAcknowledged(LinkServices& link) override;
  void AidingRefused() override { upload_.Stop(); }
  void PositionForAiding(LinkServices& link, const uint8_t* report, size_t length) override;

 private:
  bool Fetch(const kn::AidingControl::Position& where);
  void StartUpload(LinkEngine& engine);
  int64_t Now() const;

  LinkLibrary& lib_;
  kn::FileDownload download_;
  kn::AidingControl aiding_;
  kn::AidingUpload upload_;
  kn::AidingReply reply_;
  std::u16string aidingFile_;
  std::mutex settingsMutex_;
  AidingSettings settings_;
  AidingConnection* connection_ = nullptr;
  int64_t (*now_)() = nullptr;
  uint16_t matchedCrc_ = 0;
  std::atomic<int> fetches_{0};
};

}  // namespace qlp
