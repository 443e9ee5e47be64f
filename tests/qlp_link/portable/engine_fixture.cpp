/*
 * Runs a link engine against a simulated unit held in memory. What the engine writes goes to the
 * unit, and the unit's output comes back through Read, while flags make reads, writes or accepts
 * fail on demand. Events land in one process-wide Recorder, which tests can poll with WaitFor. The
 * callback carries no rig identity, so events of two live rigs would mix.
 */
#include "qlp_link/portable/engine_fixture.h"

#include "legacy/qlp_protocol/builders.h"

namespace qlp_test {

Recorder& Recorder::Get() {
  static Recorder r;
  return r;
}

void QLP_CDECL Recorder::Callback(int32_t event, const void* data) {
  Recorded r{event, data, 0, {}, {}};
  if (event == qlp::LEVT_STATUS && data) r.status = *static_cast<const int32_t*>(data);
  if (event == qlp::LEVT_LINK_PEER && data) r.address = static_cast<const qlp::LinkPeerRecord*>(data)->address;
  if (event != qlp::LEVT_STATUS && event != qlp::LEVT_LINK_PEER && data) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    // Data of these events must have at least 64 readable bytes. Copying now keeps later checks
    // independent of the pointer.
    r.result.assign(b, b + 64);
  }
  Recorder& self = Get();
  std::function<void(int32_t, const void*)> hook;
  {
    std::lock_guard<std::mutex> l(self.m_);
    self.events_.push_back(std::move(r));
    hook = self.hook_;
  }
  // The hook runs on a copy with the lock released, so it may itself call Recorder methods without
  // deadlock.
  if (hook) hook(event, data);
}

void Recorder::SetHook(std::function<void(int32_t, const void*)> hook) {
  std::lock_guard<std::mutex> l(m_);
  hook_ = std::move(hook);
}

void Recorder::Clear() {
  std::lock_guard<std::mutex> l(m_);
  events_.clear();
  hook_ = nullptr;
}

std::vector<Recorded> Recorder::Events() {
  std::lock_guard<std::mutex> l(m_);
  return events_;
}

std::vector<int32_t> Recorder::Statuses() {
  std::vector<int32_t> out;
  for (const Recorded& r : Events())
    if (r.event == qlp::LEVT_STATUS) out.push_back(r.status);
  return out;
}

size_t Recorder::Count(int32_t event) {
  size_t n = 0;
  for (const Recorded& r : Events()) n += r.event == event;
  return n;
}

bool Recorder::WaitFor(std::function<bool(const std::vector<Recorded>&)> done, int ms) {
  return WaitUntil([&] { return done(Events()); }, ms);
}

bool WaitUntil(std::function<bool()> done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A last check catches a condition that came true during the final sleep.
  return done();
}

int MemTransport::Read(uint8_t* buffer, size_t n) {
  ++readersInside_;
  int got = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  while (!shut && std::chrono::steady_clock::now() < end) {
    // The exchange clears the flag, so one request makes just one read return -1.
    if (loseClient.exchange(false)) {
      got = -1;
      break;
    }
    {
      std::lock_guard<std::mutex> l(m_);
      const std::vector<uint8_t> more = unit_.Output();
      pending_.insert(pending_.end(), more.begin(), more.end());
      if (!pending_.empty()) {
        // Bytes that do not fit stay for later reads: 10 pending with n = 4 come out as 4, 4 and
        // 2.
        const size_t k = std::min(n, pending_.size());
        std::memcpy(buffer, pending_.data(), k);
        pending_.erase(pending_.begin(), pending_.begin() + long(k));
        got = int(k);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  --readersInside_;
  if (got > 0) ++reads_;
  return got;
}

size_t MemTransport::Write(const uint8_t* bytes, size_t n) {
  ++writes;
  if (shut || noPeer) return 0;
  if (failWrites > 0) {
    --failWrites;
    return 0;
  }
  // Taken before the unit can answer; otherwise a quick read might already be counted and the wait
  // would last its full second.
  const int before = reads_;
  unit_.Receive(bytes, n);
  if (holdWrites && unit_.HasOutput()) {
    // The answer is read and handled before this write is done.
    WaitUntil([&] { return reads_ > before || shut; }, 1000);
    // A read is counted before its caller has the bytes, so this leaves time to handle them.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return n;
}

bool MemTransport::AcceptClient() {
  ++accepts;
  return !shut && !serverClosed;
}

bool MemTransport::Reopen() {
  ++reopens;
  // Samples for about 50 ms, as long as an idle Read lasts, to notice a reader still inside.
  for (int i = 0; i < 5; ++i) {
    if (readersInside_ > 0) readerDuringReopen = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

EngineRig::EngineRig(int32_t kind, double scale, const kn_sim::LegacyUnitConfig& unitConfig)
    : unit(unitConfig), transport(kind, unit) {
  // Drops events and any hook of an earlier rig, so a hook must be set after construction.
  Recorder::Get().Clear();
  qlp::LinkConfig c;
  c.kind = kind;
  c.port = 4000;
  c.baud = 115200;
  c.callback = &Recorder::Callback;
  c.timeScale = scale;
  engine = std::make_unique<qlp::LinkEngine>(*lib, transport, c);
}

// The engine uses the transport and unit, so it is stopped before members are destroyed.
EngineRig::~EngineRig() { engine->Stop(); }

bool EngineRig::Start() { return engine->Start(); }

int32_t EngineRig::Command(int32_t command, const void* argument) {
  return qlp::DispatchCommand(*engine, command, const_cast<void*>(argument));
}

}  // namespace qlp_test
