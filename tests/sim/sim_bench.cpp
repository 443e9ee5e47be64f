/*
 * Answers the identity request and the factory test commands as a unit would, and passes other
 * frames to the next extension if there is one. Handle notes each test command under the mutex
 * before it looks at the switches, so a dropped, silent or refused command still shows in
 * SubCodes. Drop is checked first, then silence, then refusal; what gets past them is answered by
 * its sub-code from config_. The getters here copy under the same mutex, so a test can read them
 * while frames arrive.
 */
#include "tests/sim/sim_bench.h"

#include "common/bytes.h"

namespace kn_sim {
namespace {
constexpr uint8_t kTest = 0x55, kIdentity = 0x50;
void Text(std::vector<uint8_t>* p, const std::string& t) {
  p->push_back(uint8_t(t.size()));
  p->insert(p->end(), t.begin(), t.end());
}
void Put32(std::vector<uint8_t>* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p->push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

void SimBench::Identity(SimUnit& unit) {
  const UnitConfig& c = unit.Config();
  std::vector<uint8_t> r(4);
  uint32_t mask = 0;
  // Each bit announces one field, and the fields must follow in rising bit order: two texts, type,
  // the zero byte, address, then key and bytes15 when their bits are set.
  for (int i : {0, 1, 6, 7, 9}) mask |= 1u << i;
  if (!config_.keyless) mask |= 1u << 10;
  if (config_.field15) mask |= 1u << 15;
  kn::Put32(r.data(), mask);
  Text(&r, c.text0);
  Text(&r, c.text1);
  r.push_back(c.deviceType);
  r.push_back(0);  // no password
  r.push_back(6);
  r.insert(r.end(), config_.blAddress, config_.blAddress + 6);
  if (!config_.keyless) {
    r.push_back(16);
    r.insert(r.end(), c.key, c.key + 16);
  }
  if (config_.field15) r.insert(r.end(), config_.bytes15, config_.bytes15 + 8);
  unit.Reply(kIdentity, r);
  // Comes after the reply, so the identity that carries the key is handed over before encryption
  // starts.
  if (!config_.keyless && c.key[0]) unit.StartEncrypting();
}

bool SimBench::Handle(SimUnit& unit, const Seen& f) {
  if (f.type == kIdentity) {
    Identity(unit);
    return true;
  }
  if (f.type != kTest || f.payload.empty()) return next_ && next_->Handle(unit, f);
  const std::vector<uint8_t>& p = f.payload;
  const uint8_t sub = p[0];
  {
    std::lock_guard<std::mutex> g(mu_);
    subs_.push_back(sub);
    encrypted_ = encrypted_ || f.encrypted;
    if (sub == 0x25 && p.size() >= 2) leds_.push_back(p[1]);
    if (sub == 0x80 && p.size() >= 3) finish_.assign(p.begin() + 1, p.begin() + 3);
  }
  if (sub == config_.dropOnSub) {
    drop_ = true;
    return true;
  }
  if (sub == config_.silentSub) return true;
  if (sub == config_.refuseSub) {
    unit.NakFrame('R', f.crc);
    return true;
  }
  // Byte 1 is the status and measured values start at byte 4, low byte first: a voltage of 4120
  // goes out as 18 10 00 00.
  std::vector<uint8_t> r = {sub, 0, 0, 0};
  switch (sub) {
    case 0x20:
      r[1] = config_.identityStatus;
      Text(&r, config_.testText);
      Put32(&r, config_.valueA);
      r.push_back(config_.valueB);
      break;
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x26:
      r[1] = config_.status;
      break;
    case 0x27:
      r.push_back(config_.gprsStatus);
      r.push_back(config_.gprsSignal);
      break;
    case 0x28:
      Put32(&r, config_.temperature);
      break;
    case 0x29:
      Put32(&r, config_.voltage);
      break;
    default:  // the LED and the finish have no answer of their own
      unit.AckFrame(f.crc);
      return true;
  }
  unit.Reply(kTest, r);
  return true;
}

std::vector<uint8_t> SimBench::SubCodes() const {
  std::lock_guard<std::mutex> g(mu_);
  return subs_;
}
std::vector<uint8_t> SimBench::LedStates() const {
  std::lock_guard<std::mutex> g(mu_);
  return leds_;
}
std::vector<uint8_t> SimBench::Finish() const {
  std::lock_guard<std::mutex> g(mu_);
  return finish_;
}
bool SimBench::AnyEncrypted() const {
  std::lock_guard<std::mutex> g(mu_);
  return encrypted_;
}

}  // namespace kn_sim
