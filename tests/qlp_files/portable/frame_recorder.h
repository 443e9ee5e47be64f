#pragma once
// A frame writer that frames messages as the legacy codec does (optionally encrypted with a
// byte-wise test cipher) and records what is queued; Decode takes a framed frame apart again.
#include <cstdint>
#include <mutex>
#include <vector>

#include "legacy/qlp_protocol/frame_writer.h"

namespace qlp_test {

struct QueuedFrame {
  uint16_t key;
  uint8_t command;
  std::vector<uint8_t> payload;  // after the 6-byte head, as decoded back from the wire
  std::vector<uint8_t> framed;
  uint16_t crc;
};

class FrameRecorder : public kn::LegacyFrameWriter {
 public:
  explicit FrameRecorder(bool encrypt = false) : encrypt_(encrypt) {}
  void lock() override {
    mutex_.lock();
    locked_ = true;
  }
  void unlock() override {
    locked_ = false;
    mutex_.unlock();
  }
  int Encode(uint8_t command, const uint8_t* payload, size_t length) override;
  uint16_t EncodedCrc() const override { return crc_; }
  void Submit(int encodedLength, uint16_t key) override;

  std::vector<QueuedFrame> frames;
  int encodes = 0;
  bool builtUnlocked = false;  // an Encode or Submit ran without the lock

 private:
  bool encrypt_;
  std::recursive_mutex mutex_;
  bool locked_ = false;
  uint8_t command_ = 0;
  std::vector<uint8_t> framed_;
  uint16_t crc_ = 0;
};

// The test cipher: every byte XOR 0x01, so 0x10 and 0x11 trade places (both escaped).
void TestCipher(uint8_t* data, size_t n);

// Unframes, checks the CRC and decrypts; false when the frame is not sound.
bool DecodeFrame(const std::vector<uint8_t>& framed, uint8_t* command, std::vector<uint8_t>* payload);

}  // namespace qlp_test
