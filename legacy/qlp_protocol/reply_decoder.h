#pragma once
// The reply decoder of the legacy link: every checked frame from the unit becomes a host
// event, a status, an answer or a chained request, by its command byte and the key of the
// frame the send thread awaits.
#include <cstddef>
#include <cstdint>

#include "common/code_page.h"
#include "legacy/qlp_protocol/link_types.h"
#include "legacy/qlp_protocol/unit_readout.h"

namespace qlp {

// Event 71: a text position report.
constexpr size_t kPositionTextMax = 1024;
struct PositionTextRecord {
  uint32_t counter;
  uint32_t length;
  uint8_t text[kPositionTextMax];
};
static_assert(sizeof(PositionTextRecord) == 1032);

// Event 20: {u16 count, u16, count entries}; the console keeps up to 2000 points.
constexpr size_t kMaxWaypoints = 2000;
constexpr size_t kWaypointListSize = 4 + kMaxWaypoints * 68;
static_assert(kWaypointListSize <= kLinkResultSize, "the way-point list fits the result area");

// What later parts of the library do for the replies that concern them: the file download,
// the position-record files and the aiding upload. Every slot does nothing by default.
class ReplyHooks {
 public:
  virtual ~ReplyHooks() = default;
  // ACK of '9': the first chunk is sent; returns the padded file size.
  virtual uint32_t DownloadStarted(LinkServices&) { return 0; }
  // Whether an ACK of ':' carries the CRC of the last chunk frame.
  virtual bool DownloadChunkMatches(uint16_t) { return false; }
  // The matching chunk ACK: false when the download was cancelled (the file is closed);
  // else the next chunk or the end frame is sent and offset is the new offset.
  virtual bool DownloadChunkAcknowledged(LinkServices&, uint32_t& offset) {
    offset = 0;
    return true;
  }
  virtual void DownloadFinished() {}  // ACK of ';'
  virtual void DownloadRefused() {}   // NAK to '9', ':' or ';'
  virtual void AidingRefused() {}     // NAK to ',', '-' or '.': the upload stops
  virtual void AppendPositionReport(const uint8_t*, size_t) {}
  virtual void StartLogFile() {}
  virtual void AppendLogRecord(const uint8_t*, size_t) {}
  virtual void AidingStartAcknowledged(LinkServices&) {}  // ACK of ','
  virtual void AidingChunkAcknowledged(LinkServices&) {}  // ACK of '-'
  virtual void PositionForAiding(LinkServices&, const uint8_t*, size_t) {}
};

// The later parts' hooks (null: none). Set before a link opens.
void SetReplyHooks(ReplyHooks* hooks);
// Clears what the replies gather (readout, way points) and every reply marker.
void ResetReplyState(LinkServices& link);

// Memory-layout flag of the last identity parsed (chunk addresses of the download).
uint8_t MemoryLayoutFlag();

// The decoder the engine calls for each checked frame (a ReplyDecoder).
void DispatchReply(LinkServices& link, const ReceivedFrame& frame, ReplyOutcome& out);

// Its '1' and '<' handlers.
void OnPositionReport(LinkServices& link, const uint8_t* payload, size_t length, ReplyOutcome& out);
void OnLogReply(LinkServices& link, const uint8_t* payload, size_t length, ReplyOutcome& out);

}  // namespace qlp
