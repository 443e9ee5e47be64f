#pragma once
// Appends a message payload into the build buffer. Every append is checked against the room
// that leaves space for the CRC, so a builder can never write past the buffer; once one
// append fails the message is refused.
#include <cstdint>
#include <cstring>

#include "common/bytes.h"
#include "plugins/protocol/protocol.h"

namespace kn {

class MessageWriter {
 public:
  MessageWriter(ProtocolContext* c, uint8_t type) : c_(c), p_(BeginMessage(c, type)) {}

  bool U8(uint8_t v) {
    if (!Room(1)) return false;
    p_[n_++] = v;
    return true;
  }
  bool U16(uint16_t v) {
    if (!Room(2)) return false;
    Put16(p_ + n_, v);
    n_ += 2;
    return true;
  }
  bool U32(uint32_t v) {
    if (!Room(4)) return false;
    Put32(p_ + n_, v);
    n_ += 4;
    return true;
  }
  bool Bytes(const void* data, int length) {
    if (length < 0 || !Room(length)) return false;
    if (length > 0) std::memcpy(p_ + n_, data, size_t(length));
    n_ += length;
    return true;
  }

  bool ok() const { return ok_; }
  int length() const { return n_; }
  // Encoded length, or 0 when an append did not fit or the frame layer refuses.
  int Finish() { return ok_ ? FinishMessage(c_, n_) : 0; }

 private:
  bool Room(int k) {
    if (ok_ && k <= kMaxPayload - n_) return true;
    ok_ = false;
    return false;
  }

  ProtocolContext* c_;
  uint8_t* p_;
  int n_ = 0;
  bool ok_ = true;
};

}  // namespace kn
