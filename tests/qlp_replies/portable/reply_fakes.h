#pragma once
// Recording doubles for the reply decoder: a link that records what it is asked to send and
// to claim, builders that record which answer or request was made, and hooks of the later
// parts that record their calls.
#include <memory>
#include <string>
#include <vector>

#include "legacy/qlp_protocol/link_types.h"
#include "legacy/qlp_protocol/reply_decoder.h"

namespace kn_test {

class FakeLink : public qlp::LinkServices {
 public:
  FakeLink() : result(std::make_unique<qlp::LinkResult>()) {}
  int32_t kind = qlp::LKIND_UART;
  uint16_t pending = qlp::kNoPendingKey;
  bool claimable = true;  // false: the awaited frame timed out meanwhile
  int claims = 0;
  qlp::LinkMarkers markers;
  std::unique_ptr<qlp::LinkResult> result;
  std::vector<std::string> sent;  // "name args" of each builder call or raw frame

  int32_t Kind() const override { return kind; }
  uint16_t PendingKey() override { return pending; }
  bool ClaimPending() override {
    if (pending == qlp::kNoPendingKey || !claimable) return false;
    ++claims;
    pending = qlp::kNoPendingKey;
    return true;
  }
  qlp::LinkMarkers& Markers() override { return markers; }
  qlp::LinkResult& Result() override { return *result; }
  uint16_t LastReceivedCrc() override { return 0x1234; }
  uint16_t LastEncodedCrc() override { return 0x5678; }
  int32_t SendFrame(uint8_t command, const uint8_t* payload, size_t length, uint16_t key) override;
  int32_t SubmitEncoded(const uint8_t*, size_t, uint16_t key) override;
  int32_t EnqueueFrame(const uint8_t*, size_t, uint16_t key, uint32_t) override;
  size_t WriteNow(const uint8_t*, size_t length) override { return length; }
  void Deliver(int32_t, const void*) override {}
};

class RecordingHooks : public qlp::ReplyHooks {
 public:
  std::vector<std::string> calls;
  bool chunkMatches = true;
  bool cancelled = false;
  uint32_t DownloadStarted(qlp::LinkServices&) override;
  bool DownloadChunkMatches(uint16_t crc) override;
  bool DownloadChunkAcknowledged(qlp::LinkServices&, uint32_t& offset) override;
  void DownloadFinished() override { calls.push_back("download done"); }
  void DownloadRefused() override { calls.push_back("download refused"); }
  void AppendPositionReport(const uint8_t*, size_t n) override;
  void StartLogFile() override { calls.push_back("log file"); }
  void AppendLogRecord(const uint8_t*, size_t n) override;
  void AidingStartAcknowledged(qlp::LinkServices&) override { calls.push_back("aiding start"); }
  void AidingChunkAcknowledged(qlp::LinkServices&) override { calls.push_back("aiding chunk"); }
  void PositionForAiding(qlp::LinkServices&, const uint8_t*, size_t n) override;
};

}  // namespace kn_test
