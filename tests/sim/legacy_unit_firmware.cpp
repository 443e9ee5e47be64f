/*
 * Rebuilds downloaded images and writes mismatches as text into the image's faults instead of
 * refusing the frame, so a test can read them from Images after a transfer. Answer handles the
 * start, chunk and end frames, with the latest image as the state they share; other commands go on
 * to the responder that was there before. Refusal and silence are set ahead by chunk index and act
 * once the count reaches it.
 */
#include "tests/sim/legacy_unit_firmware.h"

#include "common/bytes.h"
#include "common/crc16.h"

namespace kn_sim {

// previous_ must be read before SetResponder replaces it, or Answer would end up forwarding to
// itself.
LegacyFirmwareUnit::LegacyFirmwareUnit(LegacyUnit& unit, size_t chunkSize, bool layoutFlag)
    : previous_(unit.Responder()), chunkSize_(chunkSize), layoutFlag_(layoutFlag) {
  unit.SetResponder([this](const LegacySeen& f, LegacyAnswers& out) { return Answer(f, out); });
}

std::vector<LegacyFirmwareUnit::Image> LegacyFirmwareUnit::Images() {
  std::lock_guard<std::mutex> l(m_);
  return images_;
}

void LegacyFirmwareUnit::NakChunk(int k, uint8_t reason) {
  std::lock_guard<std::mutex> l(m_);
  nakChunk_ = k;
  nakReason_ = reason;
}
void LegacyFirmwareUnit::SilentFromChunk(int k) {
  std::lock_guard<std::mutex> l(m_);
  silentChunk_ = k;
}

// Offset 0x100 of a type 1 file lands at 0x2E0100, or at 0x2000100 with the layout flag; types
// other than 1 and 4 start at 0.
uint32_t LegacyFirmwareUnit::Address(uint8_t type, bool layoutFlag, uint32_t offset) {
  switch (type) {
    case 1:
      return offset + (layoutFlag ? 0x2000000u : 0x2E0000u);
    case 4:
      return offset + (layoutFlag ? 0x1000000u : 0x20000u);
    default:
      return offset;
  }
}

bool LegacyFirmwareUnit::Answer(const LegacySeen& f, LegacyAnswers& out) {
  {
    std::lock_guard<std::mutex> l(m_);
    const std::vector<uint8_t>& p = f.payload;
    const std::vector<uint8_t> ack = {uint8_t(f.crc), uint8_t(f.crc >> 8)};
    // True with nothing added leaves the frame unanswered. Nothing here clears silent_, so later
    // start frames are swallowed too and open no image.
    if (silent_ && (f.command == '9' || f.command == ':' || f.command == ';')) return true;
    switch (f.command) {
      case '9': {
        Image image;
        if (p.size() != 5) image.faults.push_back("start frame of " + std::to_string(p.size()) + " bytes");
        if (p.size() >= 5) {
          image.padded = kn::Get32(p.data());
          image.type = p[4];
          if (image.padded % 4) image.faults.push_back("padded size not a multiple of 4");
        }
        images_.push_back(image);
        chunk_ = 0;
        out.push_back({0x02, ack});
        return true;
      }
      case ':': {
        if (images_.empty() || p.size() < 6) return true;
        Image& image = images_.back();
        const uint32_t address = kn::Get32(p.data());
        const size_t n = kn::Get16(&p[4]);
        // A refused chunk counts as well, so its resend carries the next k, while the expected
        // offset stays the same because no bytes were added.
        const int k = chunk_++;
        if (k == silentChunk_) {
          silentChunk_ = -1;
          silent_ = true;
          return true;
        }
        if (k == nakChunk_) {
          nakChunk_ = -1;
          out.push_back({0x03, {nakReason_, uint8_t(f.crc), uint8_t(f.crc >> 8)}});
          return true;
        }
        const uint32_t offset = uint32_t(image.bytes.size());
        if (n != p.size() - 6) image.faults.push_back("chunk " + std::to_string(k) + ": length field");
        if (address != Address(image.type, layoutFlag_, offset))
          image.faults.push_back("chunk " + std::to_string(k) + ": address " + std::to_string(address));
        if (n % 4) image.faults.push_back("chunk " + std::to_string(k) + ": not a multiple of 4");
        // Only the last chunk may differ from chunkSize_: with 1000 padded bytes and chunks of
        // 256, the 232 bytes at offset 768 reach 1000 and pass.
        if (offset + n < image.padded && n != chunkSize_)
          image.faults.push_back("chunk " + std::to_string(k) + ": " + std::to_string(n) + " bytes");
        if (offset + n > image.padded) image.faults.push_back("chunk " + std::to_string(k) + ": past the padded size");
        image.bytes.insert(image.bytes.end(), p.begin() + 6, p.end());
        ++image.chunks;
        out.push_back({0x02, ack});
        return true;
      }
      case ';': {
        if (images_.empty()) return true;
        Image& image = images_.back();
        image.ended = true;
        if (p.size() != 8) {
          image.faults.push_back("end frame of " + std::to_string(p.size()) + " bytes");
        } else {
          image.flag = p[3];
          if (kn::Get16(p.data()) != kn::Crc16Xmodem(image.bytes.data(), image.bytes.size()))
            image.faults.push_back("end frame CRC");
          if (p[2] != image.type) image.faults.push_back("end frame type");
          if (kn::Get32(&p[4]) != image.padded || image.bytes.size() != image.padded)
            image.faults.push_back("end frame size");
        }
        out.push_back({0x02, ack});
        return true;
      }
      default:
        break;
    }
  }
  // The lock is released by now, so the earlier responder runs without m_ held.
  return previous_ && previous_(f, out);
}

}  // namespace kn_sim
