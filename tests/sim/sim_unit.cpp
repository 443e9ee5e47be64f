/*
 * Plays the unit's end of a framed, optionally encrypted byte protocol. Received bytes run through
 * Deframe, which collects a frame, TakeFrame, which checks and decrypts it, and Handle, which
 * offers it to the extension before answering itself; answers pass through Send into out_ until
 * Output takes them. One non-recursive mutex covers this whole path, so an extension must answer
 * with Reply, AckFrame or NakFrame: a method that locks, such as SendUnprompted, would deadlock
 * there. Live reports are remembered by frame CRC, which acknowledgements are matched against.
 */
#include "tests/sim/sim_unit.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/crc16.h"
#include "plugins/uartlink/uart_rules.h"

namespace kn_sim {
namespace {

// 0x01 starts a frame, 0x04 ends it and 0x10 escapes, so raw ones among the data would be misread;
// 0x11 and 0x13 are ASCII XON and XOFF.
bool NeedsEscape(uint8_t b) { return b == 0x01 || b == 0x04 || b == 0x10 || b == 0x11 || b == 0x13; }

void PutText(std::vector<uint8_t>* p, const std::string& t) {
  p->push_back(uint8_t(t.size()));
  p->insert(p->end(), t.begin(), t.end());
}

void Put16(std::vector<uint8_t>* p, uint16_t v) {
  p->push_back(uint8_t(v));
  p->push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p, uint16_t(v >> 16));
}

}  // namespace

SimUnit::SimUnit(const UnitConfig& config) : config_(config) { aes_.SetKey(config_.key); }

// Takes no lock, as it is meant for an extension's Handle. Replies sent before this call still go
// out under the old key.
void SimUnit::UseKey(const uint8_t key[16]) {
  std::memcpy(config_.key, key, 16);
  aes_.SetKey(config_.key);
  encrypt_ = key[0] != 0;  // a key whose first byte is 0 switches encryption off
}

std::vector<uint8_t> SimUnit::Output() {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<uint8_t> out;
  out.swap(out_);
  return out;
}

void SimUnit::Receive(const uint8_t* data, size_t n) {
  std::lock_guard<std::mutex> g(mu_);
  for (size_t i = 0; i < n; ++i) Deframe(data[i]);
}

void SimUnit::Deframe(uint8_t b) {
  // Resynchronises even in mid-frame: a 0x01 within the data arrives escaped, so a raw one is a
  // new start.
  if (b == 0x01) {
    inFrame_ = true;
    escape_ = false;
    frame_.clear();
    return;
  }
  if (!inFrame_) {
    if (!config_.serial) return;
    // The probe asks whether a unit is there; the keep-alive needs no answer.
    between_.push_back(char(b));
    // between_ already ends in the carriage return here, and its tail alone is compared, so noise
    // ahead of the probe does not matter.
    if (b == '\r') {
      if (between_.size() >= kn::uart::kCommandLength &&
          between_.compare(between_.size() - kn::uart::kCommandLength, kn::uart::kCommandLength,
                           kn::uart::kProbeCommand) == 0) {
        static const char kOk[] = "\r\nOK\r\n";
        out_.insert(out_.end(), kOk, kOk + sizeof kOk - 1);
        ++probes_;
      }
      between_.clear();
    } else if (between_.size() > 64) {
      // Input with no carriage return stays bounded: at 65 bytes it is cut to the last 16.
      between_.erase(0, between_.size() - 16);
    }
    return;
  }
  if (b == 0x04) {
    inFrame_ = false;
    TakeFrame();
    return;
  }
  if (escape_) {
    escape_ = false;
    // Undoes the sender's offset: 0x10 0x21 becomes 0x01.
    frame_.push_back(uint8_t(b - 0x20));
  } else if (b == 0x10) {
    escape_ = true;
  } else {
    frame_.push_back(b);
  }
  if (frame_.size() > 1100) inFrame_ = false;  // no console frame is that long
}

// Drops a bad frame without sending a refusal. The smallest one has a header, a type, four id
// bytes and two CRC bytes, which makes 8.
void SimUnit::TakeFrame() {
  std::vector<uint8_t> m = frame_;
  if (m.size() < 8) return;
  const uint16_t crc = kn::Get16(m.data() + m.size() - 2);
  m.resize(m.size() - 2);
  // The CRC covers the bytes as sent, so it is checked ahead of decryption.
  if (kn::Crc16Xmodem(m.data(), m.size()) != crc) return;
  Seen f{m[1], false, crc, {}};
  if ((m[0] & 0xF0) == 0xB0) {
    const size_t body = m.size() - 1;
    if (body % 16 != 0) return;
    for (size_t i = 1; i < m.size(); i += 16) aes_.DecryptBlock(m.data() + i, m.data() + i);
    // m[5] is the top byte of the little-endian device id; its high nibble is the pad count, 0 to
    // 15. The next check keeps the type and id bytes from being cut off.
    const size_t pad = m[5] >> 4;
    if (pad > body - 5) return;
    m.resize(m.size() - pad);
    f.encrypted = true;
    f.type = m[1];
  }
  f.payload.assign(m.begin() + 6, m.end());
  // An identity request in the clear comes from a console without the key (one that gave up
  // waiting for the last answer): its answer must be readable, so it goes in the clear too.
  if (f.type == 0x50 && !f.encrypted) encrypt_ = false;
  // Recorded before it is handled, so frames that get no answer show up in Frames too.
  seen_.push_back(f);
  Handle(seen_.back());
}

void SimUnit::Handle(const Seen& f) {
  if (extension_ && extension_->Handle(*this, f)) return;
  const std::vector<uint8_t>& p = f.payload;
  switch (f.type) {
    case 0x02: {  // acknowledgement of a report
      if (p.size() < 2) break;
      const uint16_t crc = kn::Get16(p.data());
      const auto now = std::chrono::steady_clock::now();
      // One acknowledgement answers one frame: the oldest unanswered one with that CRC.
      for (Live& l : live_) {
        if (l.crc != crc || l.answered) continue;
        l.answered = 1;
        l.latencyUs = std::chrono::duration_cast<std::chrono::microseconds>(now - l.sent).count();
        break;
      }
      break;
    }
    case 0x03: {
      if (p.size() < 3) break;
      const uint16_t crc = kn::Get16(p.data() + 1);
      for (Live& l : live_) {
        if (l.crc != crc || l.answered) continue;
        l.answered = 2;
        break;
      }
      break;
    }
    case 0x2A:
    case 0x53:
      ++pollAnswers_;
      break;
    case 0x50: {  // identity: texts, device type and the frame key
      std::vector<uint8_t> r;
      Put32(&r, (1u << 0) | (1u << 1) | (1u << 6) | (1u << 10));
      PutText(&r, config_.text0);
      PutText(&r, config_.text1);
      r.push_back(config_.deviceType);
      r.push_back(16);
      r.insert(r.end(), config_.key, config_.key + 16);
      Send(0x50, r);
      encrypt_ = true;  // the console sets the key from this reply
      break;
    }
    case 0x29: {  // read every parameter
      if (p.empty() || p[0] != 0xFF) break;
      std::vector<uint8_t> r = {0xFF};
      uint8_t bitmap[32] = {};
      // Id 7 is bit 7 of byte 0, id 116 is bit 4 of byte 14. The values follow in rising id order,
      // the key without a length byte.
      for (int id : {4, 7, 20, 116}) bitmap[id / 8] |= uint8_t(1u << (id % 8));
      r.insert(r.end(), bitmap, bitmap + 32);
      r.push_back(config_.param4);
      Put16(&r, config_.param7);
      PutText(&r, config_.param20);
      r.insert(r.end(), config_.key, config_.key + 16);
      Send(0x29, r);
      break;
    }
    case 0x33:  // parameter write or action
      if (config_.refuseWrites)
        Nak('P', f.crc);
      else
        Ack(f.crc);
      break;
    case 0x52: {  // password
      std::string given;
      if (!p.empty()) given.assign(p.begin() + 1, p.begin() + 1 + std::min<size_t>(p[0], p.size() - 1));
      if (given == config_.password)
        Ack(f.crc);
      else
        Nak('V', f.crc);
      break;
    }
    case 0x51:  // device time
      Ack(f.crc);
      break;
    case 0x3C:
      if (p.size() >= 1 && p[0] == 5) {
        std::vector<uint8_t> r = {5};
        Put16(&r, config_.storedFirst);
        Put16(&r, config_.storedLast);
        Send(0x3C, r);
      } else if (p.size() >= 5 && p[0] == 6) {
        uint16_t first = kn::Get16(p.data() + 1), last = kn::Get16(p.data() + 3);
        // Limits the request to what is stored, both ends included: 0 to 12 with 10 to 14 stored
        // gives 10, 11 and 12. No overlap leaves first above last and a count of 0.
        first = std::max(first, config_.storedFirst);
        last = std::min(last, config_.storedLast);
        std::vector<uint8_t> r = {6, 0};
        uint8_t count = 0;
        // s is 32 bits wide so that a last of 65535 ends the loop instead of wrapping to 0.
        for (uint32_t s = first; s <= last && count < 5; ++s, ++count) {
          std::vector<uint8_t> rep = Report(uint16_t(s));
          Put16(&r, uint16_t(rep.size()));
          r.insert(r.end(), rep.begin(), rep.end());
        }
        r[1] = count;
        Send(0x3C, r);
      }
      break;
    default:
      break;
  }
}

std::vector<uint8_t> SimUnit::Report(uint16_t sequence) {
  std::vector<uint8_t> r;
  r.push_back(0);  // content flags: no extra data, no blocks
  r.push_back(0);  // option flags
  Put16(&r, sequence);
  Put32(&r, (uint32_t(8766) << 17) | (12u << 12) | (30u << 6) | 15u);  // 2024-01-01 12:30:15
  Put32(&r, uint32_t(int32_t(-23550520)));                             // latitude
  Put32(&r, uint32_t(int32_t(-46633309)));                             // longitude
  Put32(&r, 0x00008001u);                                              // status word
  r.push_back(uint8_t(40 + sequence % 50));                            // speed
  r.push_back(0);                                                      // item byte
  return r;
}

uint16_t SimUnit::Send(uint8_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> m = {config_.header, type};
  Put32(&m, config_.deviceId);
  m.insert(m.end(), payload.begin(), payload.end());
  if (encrypt_) {
    // The header stays in the clear and out of the padding sum. A 3-byte payload gives a body of
    // 8, padded to 16: m grows to 17 bytes, header 0xAC becomes 0xBC and 8 goes into the top
    // nibble of the id. That nibble must be 0 beforehand, and is set before the encryption that
    // covers it.
    const size_t body = m.size() - 1, padded = (body + 15) / 16 * 16;
    m.resize(padded + 1, 0);
    m[0] = uint8_t(m[0] + 0x10);
    m[5] = uint8_t(m[5] | ((padded - body) << 4));
    for (size_t i = 1; i < m.size(); i += 16) aes_.EncryptBlock(m.data() + i, m.data() + i);
  }
  const uint16_t crc = kn::Crc16Xmodem(m.data(), m.size());
  Put16(&m, crc);
  out_.push_back(0x01);
  // Escaping comes last and covers the CRC bytes too; a 0x10 goes out as 0x10 0x30.
  for (uint8_t b : m) {
    if (NeedsEscape(b)) {
      out_.push_back(0x10);
      out_.push_back(uint8_t(b + 0x20));
    } else {
      out_.push_back(b);
    }
  }
  out_.push_back(0x04);
  return crc;
}

void SimUnit::Ack(uint16_t crc) {
  std::vector<uint8_t> p;
  Put16(&p, crc);
  Send(0x02, p);
}

void SimUnit::Nak(uint8_t reason, uint16_t crc) {
  std::vector<uint8_t> p = {reason};
  Put16(&p, crc);
  Send(0x03, p);
}

uint16_t SimUnit::SendUnprompted(uint8_t type, const std::vector<uint8_t>& payload) {
  std::lock_guard<std::mutex> g(mu_);
  return Send(type, payload);
}

uint16_t SimUnit::SendLiveReport(uint16_t sequence) {
  std::lock_guard<std::mutex> g(mu_);
  const uint16_t crc = Send(0x31, Report(sequence));
  // Latency runs from queueing, so time spent in out_ counts. The same sequence gives equal bytes
  // under one key, hence equal CRCs, which is why Handle takes the oldest open entry.
  live_.push_back({crc, std::chrono::steady_clock::now(), 0, 0});
  return crc;
}

void SimUnit::SendPoll(uint8_t type) {
  std::lock_guard<std::mutex> g(mu_);
  Send(type, {});
}

std::vector<Seen> SimUnit::Frames() {
  std::lock_guard<std::mutex> g(mu_);
  return seen_;
}

// Reads the encryption switch itself, so a UseKey with a first byte of 0 turns this false again.
bool SimUnit::IdentitySent() {
  std::lock_guard<std::mutex> g(mu_);
  return encrypt_;
}

size_t SimUnit::LiveAcked() {
  std::lock_guard<std::mutex> g(mu_);
  return size_t(std::count_if(live_.begin(), live_.end(), [](const Live& l) { return l.answered == 1; }));
}

size_t SimUnit::LiveRefused() {
  std::lock_guard<std::mutex> g(mu_);
  return size_t(std::count_if(live_.begin(), live_.end(), [](const Live& l) { return l.answered == 2; }));
}

size_t SimUnit::AcksFor(const std::vector<uint16_t>& crcs) {
  std::lock_guard<std::mutex> g(mu_);
  size_t n = 0;
  // A CRC listed twice counts twice, and two acknowledged reports that share one both count.
  for (uint16_t c : crcs)
    for (const Live& l : live_) n += l.crc == c && l.answered == 1;
  return n;
}

size_t SimUnit::ProbesAnswered() {
  std::lock_guard<std::mutex> g(mu_);
  return probes_;
}

size_t SimUnit::PollAnswers() {
  std::lock_guard<std::mutex> g(mu_);
  return pollAnswers_;
}

std::vector<int64_t> SimUnit::AckLatencies() {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<int64_t> out;
  for (const Live& l : live_)
    if (l.answered == 1) out.push_back(l.latencyUs);
  return out;
}

}  // namespace kn_sim
