/*
 * Sends a file to the unit as a start frame, a run of chunks and an end frame, each step driven by
 * the acknowledgement of the one before. The padded image stays in memory throughout, and the
 * offset moves on when a chunk's acknowledgement carries the CRC of the chunk frame last sent. The
 * object's mutex guards this state and is taken before the writer's lock, an order that new code
 * must keep.
 */
#include "legacy/qlp_protocol/download.h"

#include "common/bytes.h"
#include "common/crc16.h"
#include "legacy/qlp_protocol/file_io.h"

namespace kn {

// The base depends on type and layout flag: type 1 with the flag set puts file offset 0x400 at
// 0x2000400. Other types use the file offset itself.
uint32_t DownloadAddress(uint8_t type, bool layoutFlag, uint32_t x) {
  switch (type) {
    case 1:
      return x + (layoutFlag ? 0x2000000u : 0x2E0000u);
    case 4:
      return x + (layoutFlag ? 0x1000000u : 0x20000u);
    default:
      return x;
  }
}

uint32_t PaddedDownloadSize(uint64_t size) {
  // Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. The sum is made in 64 bits so that a
  // size near the u32 limit is seen as too large instead of wrapping to a small one.
  const uint64_t padded = (size + 3) & ~uint64_t(3);
  return padded > 0xFFFFFFFFu ? 0 : uint32_t(padded);
}

int BuildChunkFrame(LegacyFrameWriter& writer, uint8_t command, uint32_t address, const uint8_t* data, size_t* n) {
  std::vector<uint8_t> payload;
  for (;;) {
    // Built again on each pass, since n and with it the length field have changed.
    payload.resize(6 + *n);
    Put32(payload.data(), address);
    Put16(payload.data() + 4, uint16_t(*n));
    std::copy(data, data + *n, payload.begin() + 6);
    const int framed = writer.Encode(command, payload.data(), payload.size());
    if (framed > 0 && framed <= kMaxChunkFrame) return framed;
    // Escapes made the frame too long: drop the words past the limit and build again.
    size_t cut = framed > kMaxChunkFrame ? size_t((framed - (kMaxChunkFrame - 3)) / 4) * 4 : 4;
    // The excess is rounded up to whole words: a frame 10 bytes too long loses (10 + 3) / 4 * 4 =
    // 12 data bytes. Each pass removes at least 4 bytes, so the loop ends.
    if (cut < 4) cut = 4;
    if (cut >= *n) {
      *n = 0;
      return 0;
    }
    *n -= cut;
  }
}

int32_t FileDownload::Start(const char16_t* path, uint8_t type, uint8_t flag, int32_t kind, bool layoutFlag,
                            LegacyFrameWriter& writer) {
  std::u16string p;
  std::vector<uint8_t> image;
  if (!ReadHostPath(path, &p) || (type != 1 && type != 2 && type != 4)) return kErrDownloadFile;
  // Comes after the argument checks, so a bad path or type leaves a running download as it is,
  // while a file that can't be read has already ended it.
  Close();
  if (!ReadWholeFile(p, &image)) return kErrDownloadFile;
  return StartImage(std::move(image), type, flag, kind, layoutFlag, writer);
}

int32_t FileDownload::StartImage(std::vector<uint8_t> image, uint8_t type, uint8_t flag, int32_t kind, bool layoutFlag,
                                 LegacyFrameWriter& writer) {
  const uint32_t padded = PaddedDownloadSize(image.size());
  if ((type != 1 && type != 2 && type != 4) || padded == 0) {
    Close();
    return kErrDownloadFile;
  }
  // The image CRC and the size in the start and end frames cover this padding too.
  image.resize(padded, 0xFF);
  std::lock_guard<std::mutex> lock(mutex_);
  cancel_ = false;
  image_ = std::move(image);
  type_ = type;
  flag_ = flag;
  kind_ = kind;
  layoutFlag_ = layoutFlag;
  offset_ = 0;
  chunkLength_ = 0;
  chunkCrc_ = 0;
  imageCrc_ = Crc16Xmodem(image_.data(), image_.size());
  active_ = true;
  uint8_t payload[5];
  Put32(payload, uint32_t(image_.size()));
  payload[4] = type;
  std::lock_guard<LegacyFrameWriter> build(writer);
  const int framed = writer.Encode(kCmdDownloadStart, payload, sizeof payload);
  if (framed > 0) writer.Submit(framed, kKeyDownloadStart);
  return 0;
}

void FileDownload::SendChunkLocked(LegacyFrameWriter& writer) {
  const uint32_t chunk = ChunkSizeForKind(kind_);
  size_t n = image_.size() - offset_;
  if (n > chunk) n = chunk;
  std::lock_guard<LegacyFrameWriter> build(writer);
  const int framed =
      BuildChunkFrame(writer, kCmdDownloadChunk, DownloadAddress(type_, layoutFlag_, offset_), &image_[offset_], &n);
  // Records what the frame really carries, which may be less than the chunk size; OnAckChunk
  // advances by this amount, so the next chunk starts where this one ended.
  chunkLength_ = uint16_t(n);
  if (framed <= 0) return;
  // Read while the writer is still locked, before another frame can replace the CRC.
  chunkCrc_ = writer.EncodedCrc();
  writer.Submit(framed, kKeyDownloadChunk);
}

void FileDownload::SendEndLocked(LegacyFrameWriter& writer) {
  uint8_t payload[8];
  Put16(payload, imageCrc_);
  payload[2] = type_;
  payload[3] = flag_;
  Put32(payload + 4, uint32_t(image_.size()));
  std::lock_guard<LegacyFrameWriter> build(writer);
  const int framed = writer.Encode(kCmdDownloadEnd, payload, sizeof payload);
  if (framed > 0) writer.Submit(framed, kKeyDownloadEnd);
}

DownloadReply FileDownload::OnAckStart(LegacyFrameWriter& writer) {
  std::lock_guard<std::mutex> lock(mutex_);
  DownloadReply r;
  if (!active_) return r;
  SendChunkLocked(writer);
  r.event = 4;
  r.value = uint32_t(image_.size());
  return r;
}

DownloadReply FileDownload::OnAckChunk(uint16_t ackCrc, LegacyFrameWriter& writer) {
  std::unique_lock<std::mutex> lock(mutex_);
  DownloadReply r;
  if (!active_) return r;
  if (ackCrc != chunkCrc_) {
    r.completes = false;  // another frame's ACK: the chunk's time-out sends it again
    return r;
  }
  if (cancel_) {
    // Close takes the same mutex, which isn't recursive, so it must be given up first.
    lock.unlock();
    Close();
    r.event = 40;
    return r;
  }
  offset_ += chunkLength_;
  if (chunkLength_ == 0 || offset_ >= image_.size()) {
    // The reported progress ends exactly at the padded size.
    offset_ = uint32_t(image_.size());
    SendEndLocked(writer);
  } else {
    SendChunkLocked(writer);
  }
  r.event = 5;
  r.value = offset_;
  return r;
}

DownloadReply FileDownload::OnAckEnd() {
  DownloadReply r;
  if (!Active()) return r;
  Close();
  r.event = 6;
  return r;
}

void FileDownload::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  active_ = false;
  type_ = 0;
  image_.clear();
  image_.shrink_to_fit();
}

// Tests without changing anything; OnAckChunk makes the same comparison again under its own lock.
bool FileDownload::MatchesChunk(uint16_t ackCrc) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_ && ackCrc == chunkCrc_;
}

bool FileDownload::Active() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}
uint32_t FileDownload::PaddedSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uint32_t(image_.size());
}
uint32_t FileDownload::Offset() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return offset_;
}

}  // namespace kn
