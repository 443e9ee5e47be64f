/*
 * Connects the real link engine to a simulated unit in memory and keeps what the engine reports. A
 * command given to LinkRig goes through the engine to MemTransport::Write and straight into the
 * unit; the unit's answers wait until MemTransport::Read fetches them. Decoded events arrive in
 * LinkRecorder::Callback, which stores a copy under a mutex and wakes the test waiting for it. The
 * recorder is shared by the whole process, so LinkRig::Start clears it before the engine runs.
 */
#include "link_harness.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/bytes.h"
#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/link_types.h"
#include "legacy/qlp_protocol/param_write.h"
#include "legacy/qlp_protocol/reply_decoder.h"

namespace kn_test {

// The callback is a static function without a context argument, so it finds its recorder through
// this one instance.
LinkRecorder& Recorder() {
  static LinkRecorder r;
  return r;
}

// Copies the data during the call, so a test can look at it later. The size depends on the event;
// lists carry a count from which it is worked out. Events not named here are recorded by code
// alone and their data pointer is never read.
void LinkRecorder::Callback(int32_t event, const void* data) {
  Recorded r;
  r.event = event;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  switch (event) {
    case qlp::LEVT_STATUS:
      r.status = *static_cast<const int32_t*>(data);
      break;
    case qlp::LEVT_IDENTITY_READ:
    case qlp::LEVT_DEFAULTS_APPLIED:
    case qlp::LEVT_ALL_GROUPS_READ:
      r.data.assign(p, p + qlp::kUnitReadoutSize);
      break;
    case qlp::LEVT_WAYPOINTS_READ:
      // A 4-byte head and 68 bytes an entry: a count of 2 copies 140 bytes.
      r.data.assign(p, p + 4 + size_t(kn::Get16(p)) * 68);
      break;
    case qlp::LEVT_POSITION_TEXT:
      r.data.assign(p, p + sizeof(qlp::PositionTextRecord));
      break;
    case qlp::LEVT_LOG_TOTAL:
      r.data.assign(p, p + 2);
      break;
    case qlp::LEVT_ACCESSORY_LIST:
      r.data.assign(p, p + 2 + size_t(kn::Get16(p)) * 8);
      break;
    case qlp::LEVT_WAYPOINTS_EX_READ:
      // Here the count is at byte 6 of an 8-byte head: 2 entries of 28 bytes make 64.
      r.data.assign(p, p + 8 + size_t(kn::Get16(p + 6)) * 28);
      break;
    default:
      break;
  }
  LinkRecorder& self = Recorder();
  {
    std::lock_guard<std::mutex> l(self.m_);
    // Both lists grow under the same lock, because an index into one is used for the other.
    self.events_.push_back(std::move(r));
    self.taken_.push_back(false);
  }
  // Wakes all waiters, since they may be waiting for different events.
  self.cv_.notify_all();
}

void LinkRecorder::Clear() {
  std::lock_guard<std::mutex> l(m_);
  events_.clear();
  taken_.clear();
}

// Takes the oldest match, including one that arrived before the call, and marks it so the next
// call moves on. After a timeout the result still has event -1.
Recorded LinkRecorder::WaitFor(int32_t event) {
  std::unique_lock<std::mutex> l(m_);
  Recorded out;
  cv_.wait_for(l, std::chrono::seconds(10), [&] {
    for (size_t i = 0; i < events_.size(); ++i)
      if (!taken_[i] && events_[i].event == event) {
        taken_[i] = true;
        out = events_[i];
        return true;
      }
    return false;
  });
  return out;
}

// Counts events already taken by WaitFor as well.
int LinkRecorder::Count(int32_t event) {
  std::lock_guard<std::mutex> l(m_);
  int n = 0;
  for (const Recorded& r : events_) n += r.event == event;
  return n;
}

// After a timeout the count is below n; it can also be above n. Nothing is marked as taken.
int LinkRecorder::WaitCount(int32_t event, int n) {
  std::unique_lock<std::mutex> l(m_);
  int count = 0;
  cv_.wait_for(l, std::chrono::seconds(10), [&] {
    count = 0;
    for (const Recorded& r : events_) count += r.event == event;
    return count >= n;
  });
  return count;
}

std::vector<Recorded> LinkRecorder::All() {
  std::lock_guard<std::mutex> l(m_);
  return events_;
}

// Also stops at the end of r, so the empty data of a timed-out wait gives an empty text.
std::u16string ReadoutWide(const std::vector<uint8_t>& r, size_t offset, size_t maxChars) {
  std::u16string s;
  for (size_t i = 0; i < maxChars && offset + 2 * i + 1 < r.size(); ++i) {
    char16_t c = char16_t(r[offset + 2 * i] | (r[offset + 2 * i + 1] << 8));
    if (!c) break;
    s += c;
  }
  return s;
}

// Polls up to 50 times with a pause of 200 microseconds, so a quiet link returns 0 after 10 ms or
// a little more. Shutdown ends the wait at the next round.
int MemTransport::Read(uint8_t* buffer, size_t n) {
  for (int i = 0; i < 50 && !down_; ++i) {
    if (unit_.HasOutput()) {
      std::vector<uint8_t> b = unit_.Output();
      pending_.insert(pending_.end(), b.begin(), b.end());
    }
    if (!pending_.empty()) {
      // What does not fit stays in order for the next call: 10 bytes read through a 4-byte buffer
      // come out as 4, 4 and 2.
      size_t k = std::min(n, pending_.size());
      std::memcpy(buffer, pending_.data(), k);
      pending_.erase(pending_.begin(), pending_.begin() + long(k));
      return int(k);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return 0;
}

size_t MemTransport::Write(const uint8_t* bytes, size_t n) {
  if (down_) return 0;
  unit_.Receive(bytes, n);
  return n;
}

// Built from the unit outward, since each later object refers to earlier ones. Hooks, reply state
// and recorder are set before the engine starts, so the first events already find them ready and
// are not cleared away.
bool LinkRig::Start(int32_t kind, double timeScale) {
  unit = std::make_unique<kn_sim::LegacyUnit>();
  config = std::make_unique<kn_sim::LegacyConfigUnit>(*unit);
  library = std::make_unique<qlp::LinkLibrary>();
  transport = std::make_unique<MemTransport>(kind, *unit);
  qlp::LinkConfig c;
  c.kind = kind;
  c.callback = &LinkRecorder::Callback;
  c.decoder = &qlp::DispatchReply;
  c.timeScale = timeScale;
  qlp::CommandHooks hooks;
  hooks.writeParameters = &qlp::WriteParameterImages;
  qlp::SetCommandHooks(hooks);
  engine = std::make_unique<qlp::LinkEngine>(*library, *transport, c);
  qlp::ResetReplyState(*engine);
  Recorder().Clear();
  return engine->Start();
}

// The objects stay alive after this, so a test can still inspect the unit. Empty hooks keep this
// rig's write function from reaching the next test.
void LinkRig::Stop() {
  if (engine) engine->Stop();
  qlp::SetCommandHooks(qlp::CommandHooks{});
}

int32_t LinkRig::Command(int32_t command, void* argument) { return qlp::DispatchCommand(*engine, command, argument); }

}  // namespace kn_test
