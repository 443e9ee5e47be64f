/*
 * Plays the far end of the link in memory. Bytes written through FakeTransport are unframed and
 * CRC-checked by FakeUnit, recorded, and answered with frames that the transport's reads then
 * drain from a queue. FakeFactory clears that queue on opening, and FakeAidingServer separately
 * serves a canned reply. Unit and server each guard their state with a mutex and wake blocked
 * readers through a condition variable.
 */
#include "qlp_files/portable/fake_link.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/bytes.h"
#include "common/crc16.h"
#include "legacy/qlp_protocol/agps.h"
#include "qlp_files/portable/gsd_fixture.h"

namespace qlp_test {
namespace {
// These values travel as 0x10 followed by the value plus 0x20, so 0x04 inside a message becomes
// 0x10 0x24 and cannot end the frame early.
bool Escaped(uint8_t b) { return b == 0x01 || b == 0x04 || b == 0x10 || b == 0x11 || b == 0x13; }
}  // namespace

// Parser state lives in members, so a frame may be split across writes. Complete frames are
// collected under the lock but handled after its release, because Handle and Send lock the same
// non-recursive mutex.
void FakeUnit::FromLibrary(const uint8_t* bytes, size_t n) {
  std::vector<std::vector<uint8_t>> frames;
  {
    std::lock_guard<std::mutex> l(mutex);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = bytes[i];
      if (escape_) {
        rx_.push_back(uint8_t(b - 0x20));
        escape_ = false;
      } else if (b == 0x01) {
        rx_.clear();
        inFrame_ = true;
      } else if (b == 0x04) {
        if (inFrame_) frames.push_back(rx_);
        rx_.clear();
        inFrame_ = false;
      } else if (b == 0x10) {
        escape_ = true;
      } else if (inFrame_) {
        rx_.push_back(b);
      }
    }
  }
  for (auto& f : frames) {
    // Six head bytes plus two CRC bytes are the minimum; Handle's payload and CRC offsets depend
    // on it.
    if (f.size() < 8) continue;
    const uint16_t crc = kn::Get16(&f[f.size() - 2]);
    f.resize(f.size() - 2);
    if (kn::Crc16Xmodem(f.data(), f.size()) != crc) continue;
    // The CRC goes back on, low byte first, because Handle quotes it in the answer.
    f.push_back(uint8_t(crc));
    f.push_back(uint8_t(crc >> 8));
    Handle(f);
  }
}

// The CRC covers the unescaped head and payload. The caller must not hold the mutex. The frame is
// queued under one lock, so frames from two threads cannot mix.
void FakeUnit::Send(uint8_t command, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> m = {0xA3, command, 4, 3, 2, 1};
  Append(&m, payload);
  const uint16_t crc = kn::Crc16Xmodem(m.data(), m.size());
  m.push_back(uint8_t(crc));
  m.push_back(uint8_t(crc >> 8));
  {
    std::lock_guard<std::mutex> l(mutex);
    out_.push_back(0x01);
    for (uint8_t b : m) {
      if (Escaped(b)) {
        out_.push_back(0x10);
        out_.push_back(uint8_t(b + 0x20));
      } else {
        out_.push_back(b);
      }
    }
    out_.push_back(0x04);
  }
  cv.notify_all();
}

void FakeUnit::Handle(const std::vector<uint8_t>& f) {
  const uint8_t cmd = f[1];
  const std::vector<uint8_t> payload(f.begin() + 6, f.end() - 2);
  const uint16_t crc = kn::Get16(&f[f.size() - 2]);
  bool answer = true;
  {
    std::lock_guard<std::mutex> l(mutex);
    commands.push_back(cmd);
    // ACKs and NAKs are recorded but not answered. A silent unit also stops here, so it logs the
    // command and keeps no payload.
    if (cmd == 0x02 || cmd == 0x03 || silent) return;
    switch (cmd) {
      case '9':
        downloadStart = payload;
        chunks.clear();
        break;
      case ':':
        // Data follows the 4-byte address and two more bytes. A repeated address replaces its
        // chunk instead of extending it.
        if (payload.size() >= 6) chunks[kn::Get32(&payload[0])].assign(payload.begin() + 6, payload.end());
        break;
      case ';':
        downloadEnd = payload;
        break;
      case ',':
        aidingStart = payload;
        aidingBytes.clear();
        break;
      case '-':
        // Only the block that continues the stored bytes is appended: with 100 held, offset 100 is
        // taken, while a repeat of offset 0 is acknowledged and ignored.
        if (payload.size() >= 6 && kn::Get32(&payload[0]) == aidingBytes.size())
          aidingBytes.insert(aidingBytes.end(), payload.begin() + 6, payload.end());
        break;
      case '.':
        aidingEnd = payload;
        ++aidingUploads;
        break;
      case '<':
        answer = false;
        break;
      default:
        answer = false;
        break;
    }
  }
  if (cmd == '<') {
    const uint8_t sub = payload.empty() ? 0 : payload[0];
    // Either request rewinds to the first part. The announced count comes from logParts, not from
    // logData, so a test can make them differ.
    if (sub == 0 || sub == 4) {
      partsSent_ = 0;
      Send('<', {0, 0, uint8_t(logParts), uint8_t(logParts >> 8)});
    } else if (sub == 2 && partsSent_ < int(logData.size())) {
      const auto& d = logData[size_t(partsSent_)];
      ++partsSent_;
      // The counter has already moved on, so of three parts the first two carry 6 and the third 1.
      // Requests after that get no reply.
      std::vector<uint8_t> p = {uint8_t(partsSent_ == int(logData.size()) ? 1 : 6), 0, uint8_t(d.size()),
                                uint8_t(d.size() >> 8)};
      Append(&p, d);
      Send('<', p);
    }
    return;
  }
  if (!answer) return;
  if (cmd == nakCommand)
    Send(0x03, {0x52, uint8_t(crc), uint8_t(crc >> 8)});
  else
    Send(0x02, {uint8_t(crc), uint8_t(crc >> 8)});
}

// Returns 0 on timeout. Bytes still queued at shutdown are delivered, and whatever exceeds n waits
// for the next read.
size_t FakeUnit::ToLibrary(uint8_t* buffer, size_t n, int waitMs) {
  std::unique_lock<std::mutex> l(mutex);
  cv.wait_for(l, std::chrono::milliseconds(waitMs), [&] { return !out_.empty() || shutdown_; });
  size_t k = 0;
  while (k < n && !out_.empty()) {
    buffer[k++] = out_.front();
    out_.pop_front();
  }
  return k;
}

void FakeUnit::Wake() { cv.notify_all(); }

void FakeTransport::Shutdown() {
  {
    // Setting the flag under the lock keeps a reader from missing it between testing the condition
    // and going to sleep.
    std::lock_guard<std::mutex> l(unit_.mutex);
    unit_.shutdown_ = true;
  }
  unit_.cv.notify_all();
}

int32_t FakeFactory::Open(int32_t kind, int32_t, int32_t, std::unique_ptr<qlp::LinkTransport>* out) {
  if (refuse) return refuse;
  {
    std::lock_guard<std::mutex> l(unit_.mutex);
    // The flag lives in the unit and outlasts the transport, so a reopened link must clear it;
    // stale answers go too, while the recorded commands stay.
    unit_.shutdown_ = false;
    unit_.out_.clear();
  }
  *out = std::make_unique<FakeTransport>(unit_, kind);
  return 0;
}

int32_t FakeFactory::ScanUsb(int32_t baud, int32_t* port, std::unique_ptr<qlp::LinkTransport>* out) {
  *port = 9;
  return Open(qlp::LKIND_USB, 9, baud, out);
}

bool FakeAidingServer::Connect(const std::string& h, uint16_t p) {
  std::lock_guard<std::mutex> l(mutex);
  ++connects;
  host = h;
  port = p;
  // Each connection gets the reply from its beginning.
  served_ = 0;
  return !refuse && !aborted;
}

bool FakeAidingServer::Send(const uint8_t* bytes, size_t n) {
  std::lock_guard<std::mutex> l(mutex);
  requests.emplace_back(reinterpret_cast<const char*>(bytes), n);
  return !aborted;
}

int FakeAidingServer::Receive(uint8_t* buffer, size_t n) {
  std::unique_lock<std::mutex> l(mutex);
  // The count and notification let a test wait until a receiver is inside this call before
  // aborting it.
  ++inReceive;
  cv.notify_all();
  cv.wait(l, [&] { return !stall || aborted; });
  --inReceive;
  if (aborted) return -1;
  const size_t end = std::min(reply.size(), cutAt);
  if (served_ >= end) return 0;
  // At most 61 bytes per call force the reader to join pieces: a 150-byte reply arrives as 61, 61
  // and 28, then 0 for the end.
  const size_t k = std::min({n, end - served_, size_t(61)});
  std::memcpy(buffer, reply.data() + served_, k);
  served_ += k;
  return int(k);
}

void FakeAidingServer::Abort() {
  std::lock_guard<std::mutex> l(mutex);
  // Stays set until Reset, so later connects and sends fail as well.
  aborted = true;
  cv.notify_all();
}

void FakeAidingServer::Reset() {
  std::lock_guard<std::mutex> l(mutex);
  aborted = false;
}

std::vector<uint8_t> AidingBody(int extra) {
  auto ubx = [](uint8_t cls, uint8_t id, std::vector<uint8_t> p) {
    std::vector<uint8_t> m = {0xB5, 0x62, cls, id, uint8_t(p.size()), uint8_t(p.size() >> 8)};
    Append(&m, p);
    uint8_t a, b;
    // The checksum skips the two sync bytes. Each message is its payload plus 8 bytes, so two
    // extras give 56 + 2 * 112 = 280 bytes.
    kn::UbxChecksum(m.data() + 2, m.size() - 2, &a, &b);
    m.push_back(a);
    m.push_back(b);
    return m;
  };
  std::vector<uint8_t> f = ubx(0x0B, 0x01, std::vector<uint8_t>(48, 0x22));
  for (int i = 0; i < extra; ++i) {
    auto e = ubx(0x0B, 0x31, std::vector<uint8_t>(104, uint8_t(0x40 + i)));
    Append(&f, e);
  }
  return f;
}

// Content-Length counts the whole body, so a reply shortened by cutAt promises more than arrives.
std::string AidingReplyText(const std::vector<uint8_t>& body) {
  std::string s =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nContent-Type: application/ubx\r\n\r\n";
  s.append(body.begin(), body.end());
  return s;
}

}  // namespace qlp_test
