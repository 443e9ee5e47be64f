/*
 * Takes firmware uploads (0x39 start, 0x3A data, 0x3B end) and CAN uploads (0x2C, 0x2D, 0x2E) and
 * rebuilds the images from them. A start clears its image, data frames fill it by address, and
 * starts and ends are kept as records. Accepted frames are acknowledged; one too short for its
 * layout is taken without an answer. The mutex is held from the counting of a data frame to its
 * acknowledgement, so the getters see whole frames only.
 */
#include "tests/sim/sim_firmware.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"

namespace kn_sim {
namespace {
constexpr uint32_t kModemBase = 0x1000000;
void Text(std::vector<uint8_t>* p, const std::string& t) {
  p->push_back(uint8_t(t.size()));
  p->insert(p->end(), t.begin(), t.end());
}
}  // namespace

void SimFirmware::Identity(SimUnit& unit) {
  const UnitConfig& c = unit.Config();
  std::vector<uint8_t> r(4);
  uint32_t mask = 0;
  // The fields below must follow in the order of these bits, because nothing else tells them
  // apart.
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 10}) mask |= 1u << i;
  if (config_.field15) mask |= 1u << 15;
  kn::Put32(r.data(), mask);
  Text(&r, c.text0);
  Text(&r, c.text1);
  Text(&r, config_.text2);
  Text(&r, config_.text3);
  r.push_back(config_.value4);
  r.push_back(config_.value5);
  r.push_back(c.deviceType);
  r.push_back(0);  // no password
  r.push_back(16);
  r.insert(r.end(), c.key, c.key + 16);
  if (config_.field15) r.insert(r.end(), config_.bytes15, config_.bytes15 + 8);
  unit.Reply(0x50, r);
  if (c.key[0]) unit.StartEncrypting();
}

// Grows the image as needed and fills gaps with zeros, so chunks may come in any order: 4 bytes at
// address 8 of an empty image make it 12 long. A chunk sent again overwrites the first.
void SimFirmware::Put(std::vector<uint8_t>* image, uint32_t at, const uint8_t* data, size_t n) {
  if (image->size() < at + n) image->resize(at + n);
  std::memcpy(image->data() + at, data, n);
}

bool SimFirmware::Handle(SimUnit& unit, const Seen& f) {
  const std::vector<uint8_t>& p = f.payload;
  const bool data = f.type == 0x3A || f.type == 0x2D;
  if (f.type == 0x50) {
    Identity(unit);
    return true;
  }
  if (f.type < 0x39 || f.type > 0x3B) {
    if (f.type < 0x2C || f.type > 0x2E) return next_ && next_->Handle(unit, f);
  }
  std::lock_guard<std::mutex> g(mu_);
  if (data) {
    arrivals_.push_back(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    // Counts before any check, so refused, ignored and short frames have numbers too. A frame sent
    // again gets a new number, so the switch hits just one attempt.
    const int index = int(data_++);
    if (index == config_.ignoreData) return true;
    if (index == config_.refuseData) {
      unit.NakFrame('R', f.crc);
      return true;
    }
  }
  switch (f.type) {
    case 0x39:
      if (p.size() < 4) return true;
      // The fifth byte is optional. Only the value 4 clears the modem image; another value, or
      // none, clears the application's.
      records_.push_back({f.type, p.size() > 4 ? p[4] : -1, kn::Get32(p.data()), 0, 0});
      (p.size() > 4 && p[4] == 4 ? modem_ : app_).clear();
      break;
    case 0x3A: {
      if (p.size() < 6) return true;
      const uint32_t at = kn::Get32(p.data());
      const size_t n = kn::Get16(p.data() + 4);
      // The announced length must have arrived in full; bytes beyond it are left out of the image.
      if (p.size() < 6 + n) return true;
      maxChunk_ = std::max(maxChunk_, n);
      // Address 0x1000010 goes to offset 0x10 of the modem image.
      if (at >= kModemBase)
        Put(&modem_, at - kModemBase, p.data() + 6, n);
      else
        Put(&app_, at, p.data() + 6, n);
      break;
    }
    case 0x3B: {
      if (p.size() < 7) return true;
      // The longer form has the kind at byte 2, which moves the flag to 3 and the size to 4; the
      // seven-byte form has them at 2 and 3.
      const bool kind = p.size() >= 8;
      UploadRecord r{f.type, kind ? p[2] : -1, 0, kn::Get16(p.data()), 0};
      r.flag = p[kind ? 3 : 2];
      r.size = kn::Get32(p.data() + (kind ? 4 : 3));
      records_.push_back(r);
      break;
    }
    case 0x2C:
      if (p.size() < 5) return true;
      records_.push_back({f.type, p[4], kn::Get32(p.data()), 0, 0});
      can_.clear();
      break;
    case 0x2D: {
      if (p.size() < 6) return true;
      const size_t n = kn::Get16(p.data() + 4);
      if (p.size() < 6 + n) return true;
      maxChunk_ = std::max(maxChunk_, n);
      Put(&can_, kn::Get32(p.data()), p.data() + 6, n);
      break;
    }
    case 0x2E:
      if (p.size() < 2) return true;
      // The CRC is kept for the test to look at, not compared with the image here.
      records_.push_back({f.type, -1, 0, kn::Get16(p.data()), 0});
      break;
  }
  unit.AckFrame(f.crc);
  return true;
}

std::vector<uint8_t> SimFirmware::App() const {
  std::lock_guard<std::mutex> g(mu_);
  return app_;
}
std::vector<uint8_t> SimFirmware::Modem() const {
  std::lock_guard<std::mutex> g(mu_);
  return modem_;
}
std::vector<uint8_t> SimFirmware::Can() const {
  std::lock_guard<std::mutex> g(mu_);
  return can_;
}
std::vector<UploadRecord> SimFirmware::Records() const {
  std::lock_guard<std::mutex> g(mu_);
  return records_;
}
size_t SimFirmware::DataFrames() const {
  std::lock_guard<std::mutex> g(mu_);
  return data_;
}
std::vector<int64_t> SimFirmware::DataArrivalsUs() const {
  std::lock_guard<std::mutex> g(mu_);
  return arrivals_;
}
size_t SimFirmware::MaxChunk() const {
  std::lock_guard<std::mutex> g(mu_);
  return maxChunk_;
}

}  // namespace kn_sim
