/*
 * Receives file downloads and uploads as a unit would and serves a prepared log. A start frame
 * opens a new record, data frames fill the latest one, and the end frame compares size and CRC, so
 * the order start, data, end matters; data or end frames with no record open are not taken. The
 * outcome of the comparison goes to crcGood, while the end frame itself is acknowledged either
 * way.
 */
#include "tests/sim/legacy_unit_files.h"

#include "common/bytes.h"
#include "common/crc16.h"

namespace kn_sim {

LegacyFileUnit::LegacyFileUnit(LegacyUnit& unit) {
  // Nothing here removes this responder, so the object must outlive the unit's use of it.
  unit.SetResponder([this](const LegacySeen& f, LegacyAnswers& out) { return Answer(f, out); });
}

std::vector<LegacyFileUnit::Download> LegacyFileUnit::Downloads() {
  std::lock_guard<std::mutex> l(m_);
  return downloads_;
}
std::vector<LegacyFileUnit::Upload> LegacyFileUnit::Uploads() {
  std::lock_guard<std::mutex> l(m_);
  return uploads_;
}
void LegacyFileUnit::NakChunk(int index) {
  std::lock_guard<std::mutex> l(m_);
  nakChunk_ = index;
}
void LegacyFileUnit::SetLogParts(const std::vector<std::vector<uint8_t>>& parts) {
  std::lock_guard<std::mutex> l(m_);
  logParts_ = parts;
  logNext_ = 0;
}

std::vector<uint8_t> LegacyFileUnit::Image(const Download& d) {
  std::vector<uint8_t> out;
  for (const auto& c : d.chunks) out.insert(out.end(), c.second.begin(), c.second.end());
  return out;
}

bool LegacyFileUnit::Answer(const LegacySeen& f, LegacyAnswers& out) {
  std::lock_guard<std::mutex> l(m_);
  const std::vector<uint8_t>& p = f.payload;
  const std::vector<uint8_t> ack = {uint8_t(f.crc), uint8_t(f.crc >> 8)};
  switch (f.command) {
    case '9':
      if (p.size() < 5) return false;
      downloads_.push_back({});
      downloads_.back().padded = kn::Get32(p.data());
      downloads_.back().type = p[4];
      chunkIndex_ = 0;
      break;
    case ':': {
      if (downloads_.empty() || p.size() < 6 || kn::Get16(&p[4]) != p.size() - 6) return false;
      // The counter moves on for a refused chunk too, so its resend has the next index, and
      // clearing nakChunk_ makes the refusal happen once.
      if (chunkIndex_++ == nakChunk_) {
        nakChunk_ = -1;
        out.push_back({0x03, {0x52, uint8_t(f.crc), uint8_t(f.crc >> 8)}});
        return true;
      }
      // Keyed by address, a resent chunk replaces its earlier bytes instead of adding to them.
      downloads_.back().chunks[kn::Get32(p.data())].assign(p.begin() + 6, p.end());
      break;
    }
    case ';': {
      if (downloads_.empty() || p.size() < 8) return false;
      Download& d = downloads_.back();
      d.ended = true;
      d.flag = p[3];
      const std::vector<uint8_t> image = Image(d);
      // Image joins the chunks without filling gaps, so a missing chunk shows as a size short of
      // padded.
      d.crcGood = kn::Get32(&p[4]) == d.padded && image.size() == d.padded &&
                  kn::Get16(p.data()) == kn::Crc16Xmodem(image.data(), image.size()) && p[2] == d.type;
      break;
    }
    case ',':
      if (p.size() < 5) return false;
      uploads_.push_back({});
      uploads_.back().size = kn::Get32(p.data());
      break;
    case '-':
      if (uploads_.empty() || p.size() < 6) return false;
      // A block whose offset is not the count held so far adds nothing, yet is acknowledged:
      // repeating the block at 0 once 100 bytes are held leaves 100.
      if (kn::Get32(p.data()) == uploads_.back().bytes.size())
        uploads_.back().bytes.insert(uploads_.back().bytes.end(), p.begin() + 6, p.end());
      break;
    case '.': {
      if (uploads_.empty() || p.size() < 2) return false;
      Upload& u = uploads_.back();
      u.ended = true;
      u.crcGood = u.bytes.size() == u.size && kn::Get16(p.data()) == kn::Crc16Xmodem(u.bytes.data(), u.bytes.size());
      break;
    }
    case '<': {
      const uint8_t sub = p.empty() ? 0 : p[0];
      if (sub == 0 || sub == 4) {
        logNext_ = 0;
        const size_t n = logParts_.size();
        out.push_back({'<', {sub, 0, uint8_t(n), uint8_t(n >> 8)}});
      } else if (sub == 2 && logNext_ < logParts_.size()) {
        const auto& d = logParts_[logNext_++];
        // logNext_ has already moved on, so three parts are marked 6, 6 and 1.
        std::vector<uint8_t> reply = {uint8_t(logNext_ == logParts_.size() ? 1 : 6), 0, uint8_t(d.size()),
                                      uint8_t(d.size() >> 8)};
        reply.insert(reply.end(), d.begin(), d.end());
        out.push_back({'<', reply});
      }
      // A read past the last part ends here with no answer added.
      return true;
    }
    default:
      return false;
  }
  out.push_back({0x02, ack});
  return true;
}

}  // namespace kn_sim
