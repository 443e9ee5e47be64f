#pragma once
// File download to the unit: '9' start {u32 padded size, u8 type}, ':' chunks {u32 unit
// address, u16 n, data}, each acknowledged with the chunk frame's CRC, and ';' end {u16 CRC of
// the padded image, u8 type, u8 flag, u32 padded size}.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "legacy/qlp_protocol/frame_writer.h"

namespace kn {

constexpr uint16_t kKeyDownloadStart = 0x0039, kKeyDownloadChunk = 0x003A, kKeyDownloadEnd = 0x003B;
constexpr uint8_t kCmdDownloadStart = '9', kCmdDownloadChunk = ':', kCmdDownloadEnd = ';';
constexpr int32_t kErrDownloadFile = -991;

// Argument of command 3.
struct DownloadRequest {
  uint8_t type;  // 1, 2 or 4
  uint8_t reserved[3];
  char16_t path[260];
  uint8_t flag;
};
static_assert(offsetof(DownloadRequest, path) == 4 && offsetof(DownloadRequest, flag) == 524);

// Unit address of the chunk at file offset x.
uint32_t DownloadAddress(uint8_t type, bool layoutFlag, uint32_t offset);

// The size of a file padded with 0xFF to a multiple of 4 bytes; 0 when the file is empty or
// its padded size does not fit the frames' u32.
uint32_t PaddedDownloadSize(uint64_t size);

// What an acknowledgement or refusal of a download frame gives the host.
struct DownloadReply {
  bool completes = true;
  int event = -1;      // 4, 5, 6, 40 or none
  uint32_t value = 0;  // event 4: padded size; 5: bytes sent
};

class FileDownload {
 public:
  // Reads the whole file, pads it and sends '9'. A running download is dropped first.
  // kErrDownloadFile: no terminated path, a type other than 1, 2, 4, a missing, empty or
  // too large file.
  int32_t Start(const char16_t* path, uint8_t type, uint8_t flag, int32_t kind, bool layoutFlag,
                LegacyFrameWriter& writer);
  // The same from an image already read (tests, benchmarks).
  int32_t StartImage(std::vector<uint8_t> image, uint8_t type, uint8_t flag, int32_t kind, bool layoutFlag,
                     LegacyFrameWriter& writer);
  // Command 3 with no argument: stops at the next acknowledged chunk.
  void Cancel() { cancel_ = true; }

  // Whether an ACK's CRC is that of the last chunk frame.
  bool MatchesChunk(uint16_t ackCrc) const;
  DownloadReply OnAckStart(LegacyFrameWriter& writer);
  DownloadReply OnAckChunk(uint16_t ackCrc, LegacyFrameWriter& writer);
  DownloadReply OnAckEnd();
  void OnNak() { Close(); }
  void Close();

  bool Active() const;
  // The type of the download in progress (0 when none), read by the time-out lookup.
  uint8_t Type() const { return type_.load(); }
  uint32_t PaddedSize() const;
  uint32_t Offset() const;

 private:
  void SendChunkLocked(LegacyFrameWriter& writer);
  void SendEndLocked(LegacyFrameWriter& writer);

  mutable std::mutex mutex_;
  std::vector<uint8_t> image_;  // padded
  uint8_t flag_ = 0;
  int32_t kind_ = 0;
  bool layoutFlag_ = false;
  uint32_t offset_ = 0;
  uint16_t chunkLength_ = 0;
  uint16_t imageCrc_ = 0;
  uint16_t chunkCrc_ = 0;
  bool active_ = false;
  std::atomic<uint8_t> type_{0};
  std::atomic<bool> cancel_{false};
};

// Builds ':' for `n` bytes of `data` at `address`, shrinking n when the framed frame would be
// longer than kMaxChunkFrame; the plain payload is built anew for every attempt (the encoder
// may encrypt its build area in place). Returns the framed length and sets *n to what the
// frame carries; 0 when nothing can be framed.
int BuildChunkFrame(LegacyFrameWriter& writer, uint8_t command, uint32_t address, const uint8_t* data, size_t* n);

}  // namespace kn
