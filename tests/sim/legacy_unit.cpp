/*
 * Plays the peer of the link: it decodes the library's bytes and queues timed answers. Receive
 * feeds Bytes, directly or through Unwrap on the coordinator link; Bytes looks for plain text and
 * deframes, TakeFrame checks and decrypts, and Handle picks the answer. Answers pass through
 * Message, Frame and Queue into out_, where they wait until Output finds them due. The public
 * methods take m_ and the private ones expect it held; the mutex is not recursive, so a private
 * method must not call a locking one.
 */
#include "tests/sim/legacy_unit.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/crc16.h"
#include "common/frame_escape.h"
#include "plugins/cipher/aes128.h"

namespace kn_sim {
namespace {

using Clock = std::chrono::steady_clock;

// The test key the library's tests give as their cipher functions.
const kn::Aes128& Cipher() {
  static const kn::Aes128 aes = [] {
    kn::Aes128 a;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    a.SetKey(key);
    return a;
  }();
  return aes;
}

// Each 16-byte block is transformed on its own, with no chaining, and a shorter tail is left as it
// is: n = 40 changes 32 bytes. The copy in block keeps the input intact while the output
// overwrites p.
void Transform(uint8_t* p, size_t n, bool encrypt) {
  for (size_t i = 0; i + 16 <= n; i += 16) {
    uint8_t block[16];
    std::memcpy(block, p + i, 16);
    if (encrypt)
      Cipher().EncryptBlock(block, p + i);
    else
      Cipher().DecryptBlock(block, p + i);
  }
}

constexpr uint8_t kZigFrame = 0x3F, kZigScan = 0x3D, kZigConnect = 0x3E;

}  // namespace

LegacyUnit::LegacyUnit(const LegacyUnitConfig& config) : config_(config) {
  Answer heartbeat;
  heartbeat.kind = Answer::Heartbeat;
  // A command without an entry gets a default Answer, an immediate Ack, so only 0x88 needs one
  // from the start.
  answers_[0x88] = heartbeat;
}

void LegacyUnit::SetAnswer(uint8_t command, const Answer& answer) {
  std::lock_guard<std::mutex> l(m_);
  answers_[command] = answer;
  // A new answer starts its ignoreFirst count afresh.
  ignored_[command] = 0;
}

std::vector<uint8_t> LegacyUnit::Frame(const std::vector<uint8_t>& message) {
  std::vector<uint8_t> m = message;
  // The CRC covers the message before escaping and follows it low byte first, the order TakeFrame
  // reads it back in.
  const uint16_t crc = kn::Crc16Xmodem(m.data(), m.size());
  m.push_back(uint8_t(crc));
  m.push_back(uint8_t(crc >> 8));
  // Room for every byte to double plus two more; the resize then cuts to the length actually
  // written.
  std::vector<uint8_t> out(2 * m.size() + 2);
  out.resize(kn::WriteFramed(m.data(), m.size(), out.data()));
  return out;
}

std::vector<uint8_t> LegacyUnit::Message(uint8_t command, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> m = {config_.header, command};
  // The id goes low byte first into bytes 2 to 5, so 0x0C0FFEE1 becomes E1 FE 0F 0C and its top
  // byte lands in byte 5.
  for (int i = 0; i < 4; ++i) m.push_back(uint8_t(config_.deviceId >> (8 * i)));
  for (uint8_t b : payload) m.push_back(b);
  if (config_.encrypt) {
    // The header stays plain and the rest is zero-padded to whole blocks. A 3-byte payload gives
    // len 8, padded 16 and a pad count of 8, so byte 5 goes from 0x0C to 0x8C and header 0xA5
    // becomes 0xB5. The count must be stored before Transform, since it travels encrypted.
    const size_t len = m.size() - 1, padded = (len + 15) & ~size_t(15);
    m.resize(padded + 1, 0);
    m[0] = uint8_t(m[0] + 0x10);
    m[5] = uint8_t(m[5] | ((padded - len) << 4));
    Transform(m.data() + 1, padded, true);
  }
  return m;
}

std::vector<uint8_t> LegacyUnit::Wrap(const std::vector<uint8_t>& bytes, uint8_t command) {
  // The length is low byte first and counts neither these 8 bytes nor the closing 0x0D, so the
  // whole message is length + 9 bytes.
  std::vector<uint8_t> w = {'Z', 'i', 'G', 0, command, 0, uint8_t(bytes.size()), uint8_t(bytes.size() >> 8)};
  w.reserve(bytes.size() + 9);
  for (uint8_t b : bytes) w.push_back(b);
  w.push_back(0x0D);
  return w;
}

void LegacyUnit::Queue(std::vector<uint8_t> bytes, int lateMs) {
  if (config_.coordinator) bytes = Wrap(bytes, kZigFrame);
  out_.push_back({Clock::now() + std::chrono::milliseconds(lateMs), std::move(bytes)});
}

void LegacyUnit::SendFrame(uint8_t command, const std::vector<uint8_t>& payload) {
  std::lock_guard<std::mutex> l(m_);
  Queue(Frame(Message(command, payload)));
}

void LegacyUnit::SendBadCrc(uint8_t command, const std::vector<uint8_t>& payload) {
  std::lock_guard<std::mutex> l(m_);
  std::vector<uint8_t> m = Message(command, payload);
  // XOR with a nonzero constant guarantees a mismatch while the framing stays valid, so the
  // receiver gets as far as its CRC check.
  const uint16_t crc = uint16_t(kn::Crc16Xmodem(m.data(), m.size()) ^ 0x5A5A);
  m.push_back(uint8_t(crc));
  m.push_back(uint8_t(crc >> 8));
  std::vector<uint8_t> out(2 * m.size() + 2);
  out.resize(kn::WriteFramed(m.data(), m.size(), out.data()));
  Queue(out);
}

void LegacyUnit::SendRaw(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> l(m_);
  // Queue is bypassed, so these bytes go out unwrapped even on the coordinator link.
  out_.push_back({Clock::now(), bytes});
}

std::vector<uint8_t> LegacyUnit::Output() {
  std::lock_guard<std::mutex> l(m_);
  const auto now = Clock::now();
  std::vector<uint8_t> out;
  std::vector<Pending> later;
  // Due entries leave in queue order and the others are kept, so an answer queued with lateMs 50
  // can be overtaken by a later immediate one.
  for (Pending& p : out_) {
    if (p.due <= now)
      out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    else
      later.push_back(std::move(p));
  }
  out_ = std::move(later);
  return out;
}

bool LegacyUnit::HasOutput() {
  std::lock_guard<std::mutex> l(m_);
  const auto now = Clock::now();
  return std::any_of(out_.begin(), out_.end(), [&](const Pending& p) { return p.due <= now; });
}

void LegacyUnit::Receive(const uint8_t* data, size_t n) {
  std::lock_guard<std::mutex> l(m_);
  if (config_.coordinator)
    Unwrap(data, n);
  else
    Bytes(data, n);
}

void LegacyUnit::Unwrap(const uint8_t* data, size_t n) {
  zig_.insert(zig_.end(), data, data + n);
  for (;;) {
    static const char kMagic[] = "ZiG";
    auto at = std::search(zig_.begin(), zig_.end(), kMagic, kMagic + 3);
    // Dropping what precedes the marker puts it at offset 0, which the fixed offsets below rely
    // on.
    zig_.erase(zig_.begin(), at);
    if (zig_.size() < 8) return;
    const size_t length = kn::Get16(zig_.data() + 6);
    // An incomplete message stays in zig_ until a later Receive brings the rest.
    if (zig_.size() < length + 9) return;
    const uint8_t command = zig_[4];
    std::vector<uint8_t> payload(zig_.begin() + 8, zig_.begin() + 8 + long(length));
    zig_.erase(zig_.begin(), zig_.begin() + long(length + 9));
    if (command == kZigFrame) {
      Bytes(payload.data(), payload.size());
      continue;
    }
    coordinator_.push_back(payload);
    coordinator_.back().insert(coordinator_.back().begin(), command);
    if (command == kZigScan) {
      std::vector<uint8_t> ids;
      for (uint32_t id : config_.coordinatorIds)
        for (int i = 0; i < 4; ++i) ids.push_back(uint8_t(id >> (8 * i)));
      // Scan and connect replies carry their own command byte, so they are wrapped here; Queue
      // would wrap them again as frames.
      out_.push_back({Clock::now(), Wrap(ids, kZigScan)});
    } else if (command == kZigConnect) {
      out_.push_back({Clock::now(), Wrap({}, kZigConnect)});
    }
  }
}

void LegacyUnit::Bytes(const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    text_.push_back(char(data[i]));
    // The window holds nine characters and survives between calls, so a split handshake is still
    // found. A configured handshake needs that same length to match anywhere in the stream.
    if (text_.size() > 9) text_.erase(0, text_.size() - 9);
    if (text_ == config_.handshake) {
      ++handshakes_;
      if (config_.echoHandshake) out_.push_back({Clock::now(), std::vector<uint8_t>(text_.begin(), text_.end())});
      text_.clear();
    } else if (text_ == "VEK_CFG_K") {
      keepAlives_.push_back(Clock::now());
      text_.clear();
    }
  }
  // The same bytes now go through the deframer. Its state lives in members, so a frame may span
  // calls, and each finished frame must be taken before the next one reuses frame_.
  size_t off = 0;
  while (off < n) {
    const kn::DeframeState state{frame_, int32_t(sizeof frame_), &current_, &escape_};
    const kn::DeframeStep step = kn::Deframe(state, data + off, n - off);
    off += step.consumed;
    if (step.ended) TakeFrame(size_t(step.frameLength));
  }
}

void LegacyUnit::TakeFrame(size_t n) {
  // Header, command, four id bytes and two CRC bytes make 8, the shortest possible frame.
  if (n < 8) return;
  const uint16_t crc = kn::Get16(frame_ + n - 2);
  if (kn::Crc16Xmodem(frame_, n - 2) != crc) {
    // The refusal echoes the CRC as received. Such a frame is neither recorded in seen_ nor passed
    // to Handle.
    Queue(Frame(Message(0x03, {0x48, uint8_t(crc), uint8_t(crc >> 8)})));
    return;
  }
  LegacySeen f{frame_[1], false, crc, {}, Clock::now()};
  size_t len = n - 2;
  if (frame_[0] >= 0xB0 && frame_[0] <= 0xBF) {
    if ((len - 1) % 16) return;
    Transform(frame_ + 1, len - 1, false);
    // The pad count is readable only after decryption. With len 17 and pad 8, 9 bytes remain, of
    // which 3 are payload. len is at least 17 here and pad at most 15, so the subtraction cannot
    // wrap.
    const size_t pad = frame_[5] >> 4;
    if (len - pad < 6) return;
    len -= pad;
    f.encrypted = true;
  }
  // Read again because an encrypted frame had ciphertext in this byte when f was built.
  f.command = frame_[1];
  f.payload.assign(frame_ + 6, frame_ + len);
  // Recorded before answering, so Count also includes frames that are ignored or met with silence.
  seen_.push_back(f);
  Handle(f);
}

void LegacyUnit::SetResponder(LegacyResponder responder) {
  std::lock_guard<std::mutex> l(m_);
  responder_ = std::move(responder);
}

LegacyResponder LegacyUnit::Responder() {
  std::lock_guard<std::mutex> l(m_);
  return responder_;
}

void LegacyUnit::Handle(const LegacySeen& f) {
  if (f.command == 0x02 || f.command == 0x03 || f.command == '*') return;  // the library's answers
  if (responder_) {
    LegacyAnswers answers;
    // A responder that returns true bypasses ignoreFirst and lateMs; if it returns false, whatever
    // it put in answers is dropped.
    if (responder_(f, answers)) {
      for (auto& a : answers) Queue(Frame(Message(a.first, a.second)));
      return;
    }
  }
  Answer a;
  auto it = answers_.find(f.command);
  if (it != answers_.end()) a = it->second;
  // With ignoreFirst 2 the first two frames of this command get nothing and the third is answered.
  if (ignored_[f.command] < a.ignoreFirst) {
    ++ignored_[f.command];
    return;
  }
  switch (a.kind) {
    case Answer::Ack:
      Queue(Frame(Message(0x02, {uint8_t(f.crc), uint8_t(f.crc >> 8)})), a.lateMs);
      break;
    case Answer::Nak:
      Queue(Frame(Message(0x03, {a.reason, uint8_t(f.crc), uint8_t(f.crc >> 8)})), a.lateMs);
      break;
    case Answer::Heartbeat:
      Queue(Frame(Message(0x88, {})), a.lateMs);
      break;
    case Answer::Custom:
      Queue(Frame(Message(a.customCommand, a.customPayload)), a.lateMs);
      break;
    case Answer::Silent:
      break;
  }
}

std::vector<LegacySeen> LegacyUnit::Frames() {
  std::lock_guard<std::mutex> l(m_);
  return seen_;
}

size_t LegacyUnit::Count(uint8_t command) {
  std::lock_guard<std::mutex> l(m_);
  return size_t(std::count_if(seen_.begin(), seen_.end(), [&](const LegacySeen& s) { return s.command == command; }));
}

std::vector<Clock::time_point> LegacyUnit::KeepAlives() {
  std::lock_guard<std::mutex> l(m_);
  return keepAlives_;
}

int LegacyUnit::Handshakes() {
  std::lock_guard<std::mutex> l(m_);
  return handshakes_;
}

std::vector<std::vector<uint8_t>> LegacyUnit::CoordinatorMessages() {
  std::lock_guard<std::mutex> l(m_);
  return coordinator_;
}

void LegacyUnit::Clear() {
  // Only the records go: the handshake count, queued output, set answers and any partly received
  // frame stay.
  std::lock_guard<std::mutex> l(m_);
  seen_.clear();
  keepAlives_.clear();
  coordinator_.clear();
}

}  // namespace kn_sim
