#pragma once
// A link for the decoder fuzz targets: the pending key comes from the input, frames the
// decoder asks for are framed and dropped.
#include <cstring>
#include <memory>

#include "legacy/qlp_protocol/link_types.h"

class FuzzLink : public qlp::LinkServices {
 public:
  int32_t kind = 1;
  uint16_t pending = qlp::kNoPendingKey;
  qlp::LinkMarkers markers;
  std::unique_ptr<qlp::LinkResult> result = std::make_unique<qlp::LinkResult>();
  size_t sent = 0;

  int32_t Kind() const override { return kind; }
  uint16_t PendingKey() override { return pending; }
  bool ClaimPending() override {
    if (pending == qlp::kNoPendingKey) return false;
    pending = qlp::kNoPendingKey;
    return true;
  }
  qlp::LinkMarkers& Markers() override { return markers; }
  qlp::LinkResult& Result() override { return *result; }
  uint16_t LastReceivedCrc() override { return 0; }
  uint16_t LastEncodedCrc() override { return 0; }
  int32_t SendFrame(uint8_t, const uint8_t* p, size_t n, uint16_t) override {
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < n; ++i) sink = uint8_t(sink ^ p[i]);  // every byte handed over is readable
    ++sent;
    return 0;
  }
  int32_t SubmitEncoded(const uint8_t*, size_t, uint16_t) override { return 0; }
  int32_t EnqueueFrame(const uint8_t*, size_t, uint16_t, uint32_t) override { return 0; }
  size_t WriteNow(const uint8_t*, size_t n) override { return n; }
  void Deliver(int32_t, const void*) override {}
};

// The data an outcome points to must lie in the result area.
inline void CheckOutcome(FuzzLink& link, const qlp::ReplyOutcome& out) {
  if (out.data && out.data != link.result->bytes) __builtin_trap();
  if (out.result > 1) __builtin_trap();
}
