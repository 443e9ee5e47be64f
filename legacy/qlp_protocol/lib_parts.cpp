/*
 * Carries replies from the unit onward into file transfers and aiding uploads, and fetches fresh
 * aiding data over the network. Frames leave through a writer built on the spot around the engine,
 * which encodes into the engine's codec and submits from it. For aiding, a position report asks
 * the control object what to do; that may wake the aiding thread, which fetches a file and starts
 * its upload. A link opening arms this state, and closing first aborts the network exchange, then
 * stops the transfers.
 */
#include "legacy/qlp_protocol/lib_parts.h"

#include <cstddef>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/bytes.h"
#include "legacy/qlp_protocol/codec.h"
#include "legacy/qlp_protocol/file_io.h"
#include "legacy/qlp_protocol/pos_file.h"

namespace qlp {

int EngineFrameWriter::Encode(uint8_t command, const uint8_t* payload, size_t length) {
  // Rejects an oversized payload before the codec is touched, so 0 means that no frame was built.
  // Keeping the head on the right side avoids a sum that could wrap.
  if (length > kBuildAreaSize - kFrameHeadSize) return 0;
  LegacyCodec& c = engine_.Codec();
  uint8_t* at = BeginMessage(c, command);
  if (length) std::memcpy(at, payload, length);
  return EncodeFrame(c, uint16_t(kFrameHeadSize + length), engine_.Markers().encryption.load() != 0);
}

void EngineFrameWriter::Submit(int encodedLength, uint16_t key) {
  // Sends what the last Encode left in the codec's shared buffer, so no other frame may be encoded
  // between the two calls.
  engine_.SubmitEncodedLocked(engine_.Codec().encoded, size_t(encodedLength), key);
}

namespace {
// Gives null when the link is not a LinkEngine; callers must test for it.
LinkEngine* EngineOf(LinkServices& link) { return dynamic_cast<LinkEngine*>(&link); }
}  // namespace

void LibraryParts::SetAidingSettings(const AidingSettings& settings) {
  std::lock_guard<std::mutex> l(settingsMutex_);
  // Wiped before the assignment, which could otherwise leave the old password's bytes in memory.
  kn::WipeText(&settings_.password);
  settings_ = settings;
}

int64_t LibraryParts::Now() const { return now_ ? now_() : int64_t(std::time(nullptr)); }

void LibraryParts::LinkOpened(LinkEngine&) {
  std::vector<uint8_t> file;
  const bool good =
      !aidingFile_.empty() && kn::ReadWholeFile(aidingFile_, &file) && kn::CheckAidingFile(file.data(), file.size());
  aiding_.StartLink(good);
  upload_.Stop();
  // Undoes the Abort of an earlier closing, which would make every later connect fail.
  if (connection_) connection_->Reset();
}

void LibraryParts::LinkClosing() {
  aiding_.Stop();
  if (connection_) connection_->Abort();
}

void LibraryParts::LinkClosed() {
  download_.Close();
  upload_.Stop();
  lib_.markers.downloadFileType = 0;
}

int32_t LibraryParts::StartDownload(LinkServices& link, const void* request) {
  if (!request) return LERR_NULL_ARGUMENT;
  LinkEngine* engine = EngineOf(link);
  if (!engine) return LERR_NOT_OPEN;
  // The host's record ends with its flag byte: read no further.
  kn::DownloadRequest r{};
  // Bytes after the flag keep the zeros from the initialisation.
  std::memcpy(&r, request, offsetof(kn::DownloadRequest, flag) + 1);
  LinkMarkers& m = link.Markers();
  m.downloadCancel = 0;
  // The start frame's time-out depends on the type: set before the frame is queued.
  m.downloadFileType = r.type;
  EngineFrameWriter writer(*engine);
  const int32_t result = download_.Start(r.path, r.type, r.flag, link.Kind(), MemoryLayoutFlag() != 0, writer);
  // A failed start must not leave the requested type in the marker, so it takes the type the
  // download object now holds.
  if (result != 0) m.downloadFileType = download_.Type();
  return result;
}

uint32_t LibraryParts::DownloadStarted(LinkServices& link) {
  LinkEngine* engine = EngineOf(link);
  if (!engine) return 0;
  EngineFrameWriter writer(*engine);
  return download_.OnAckStart(writer).value;
}

bool LibraryParts::DownloadChunkMatches(uint16_t crc) {
  if (!download_.MatchesChunk(crc)) return false;
  // Kept for DownloadChunkAcknowledged, which passes it on; a mismatch leaves the earlier value.
  matchedCrc_ = crc;
  return true;
}

bool LibraryParts::DownloadChunkAcknowledged(LinkServices& link, uint32_t& offset) {
  LinkEngine* engine = EngineOf(link);
  // Reads and clears in one step, so a request counts once: a marker of 1 cancels here and the
  // next chunk finds 0.
  if (link.Markers().downloadCancel.exchange(0)) download_.Cancel();
  offset = 0;
  if (!engine) return true;
  EngineFrameWriter writer(*engine);
  const kn::DownloadReply r = download_.OnAckChunk(matchedCrc_, writer);
  if (r.event == 40) {
    link.Markers().downloadFileType = 0;
    return false;
  }
  offset = r.value;
  return true;
}

void LibraryParts::DownloadFinished() {
  download_.OnAckEnd();
  lib_.markers.downloadFileType = 0;
}

void LibraryParts::DownloadRefused() {
  download_.OnNak();
  lib_.markers.downloadFileType = 0;
}

void LibraryParts::AppendPositionReport(const uint8_t* report, size_t length) {
  kn::PositionFiles::Instance().AppendPositionRecord(report, length, lib_.codec.learnedDeviceId);
}

void LibraryParts::StartLogFile() { kn::PositionFiles::Instance().RestartLogFile(lib_.codec.learnedDeviceId); }

void LibraryParts::AppendLogRecord(const uint8_t* data, size_t length) {
  kn::PositionFiles::Instance().AppendLogRecord(data, length);
}

void LibraryParts::AidingStartAcknowledged(LinkServices& link) {
  if (LinkEngine* engine = EngineOf(link)) {
    EngineFrameWriter writer(*engine);
    upload_.OnAckStart(writer);
  }
}

void LibraryParts::AidingChunkAcknowledged(LinkServices& link) {
  if (LinkEngine* engine = EngineOf(link)) {
    EngineFrameWriter writer(*engine);
    upload_.OnAckChunk(writer);
  }
}

void LibraryParts::PositionForAiding(LinkServices& link, const uint8_t* report, size_t length) {
  double lat, lon;
  LinkEngine* engine = EngineOf(link);
  // lat and lon are unset until the parse succeeds, so nothing may use them before this test.
  if (!engine || !kn::ParseAidingRequest(report, length, &lat, &lon)) return;
  const kn::AidingStep step = aiding_.OnRequest(lat, lon);
  if (step.wake) engine->WakeAiding();
  if (step.upload) StartUpload(*engine);
}

void LibraryParts::StartUpload(LinkEngine& engine) {
  EngineFrameWriter writer(engine);
  upload_.Start(aidingFile_, Now(), engine.Kind(), writer);
}

bool LibraryParts::Fetch(const kn::AidingControl::Position& where) {
  if (!connection_) return false;
  ++fetches_;
  reply_.Reset();
  AidingSettings s;
  {
    std::lock_guard<std::mutex> l(settingsMutex_);
    // Copied under the lock so that slow network calls don't hold up SetAidingSettings.
    s = settings_;
  }
  bool ok = false;
  if (!s.host.empty() && connection_->Connect(s.host, s.port)) {
    std::string request = kn::BuildAidingRequest(s.account, s.password, where.lat, where.lon);
    const bool sent = connection_->Send(reinterpret_cast<const uint8_t*>(request.data()), request.size());
    // The request contains the password, so it is wiped whether or not the send succeeded.
    kn::WipeText(&request);
    uint8_t buffer[kn::kAidingReplyRoom];
    // One reply may take several reads. A failed send skips the loop, and a close, error or
    // rejection ends it with ok still false and the aiding file not written.
    while (sent) {
      const int n = connection_->Receive(buffer, sizeof buffer);
      if (n <= 0) break;
      const kn::AidingReply::Result r = reply_.Add(buffer, size_t(n));
      if (r == kn::AidingReply::kRejected) break;
      if (r == kn::AidingReply::kComplete) {
        ok = kn::WriteFileAside(aidingFile_, reply_.body().data(), reply_.body().size());
        break;
      }
    }
    connection_->Close();
  }
  kn::WipeText(&s.password);
  return ok;
}

void LibraryParts::RunAidingThread(LinkEngine& engine) {
  while (engine.AidingWait(kn::kAidingWaitMs)) {
    kn::AidingControl::Position where;
    const kn::AidingControl::Next next = aiding_.AfterWait(&where);
    if (next == kn::AidingControl::kEnd) break;
    // Any other answer goes back to waiting.
    if (next != kn::AidingControl::kFetchNow) continue;
    const bool ok = Fetch(where);
    // The fetch can take long, so a stop is checked before its result can queue upload frames.
    if (engine.Stopping()) break;
    bool again = false;
    const bool upload = aiding_.FetchEnded(ok, &again);
    if (again) engine.WakeAiding();
    if (upload) StartUpload(engine);
  }
}

}  // namespace qlp
