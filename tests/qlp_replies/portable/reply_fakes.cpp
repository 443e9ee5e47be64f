#include "reply_fakes.h"

#include <cstdio>

#include "legacy/qlp_protocol/builders.h"
#include "support/hex.h"

namespace kn_test {

namespace {
FakeLink& Fake(qlp::LinkServices& link) { return static_cast<FakeLink&>(link); }
std::string Key(uint16_t key) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04x", key);
  return buf;
}
}  // namespace

int32_t FakeLink::SendFrame(uint8_t command, const uint8_t* payload, size_t length, uint16_t key) {
  sent.push_back("frame " + ToHex(&command, 1) + " " + Key(key) + (length ? " " + ToHex(payload, length) : ""));
  return 0;
}
int32_t FakeLink::SubmitEncoded(const uint8_t*, size_t, uint16_t key) {
  sent.push_back("encoded " + Key(key));
  return 0;
}
int32_t FakeLink::EnqueueFrame(const uint8_t*, size_t, uint16_t key, uint32_t) {
  sent.push_back("queued " + Key(key));
  return 0;
}

uint32_t RecordingHooks::DownloadStarted(qlp::LinkServices&) {
  calls.push_back("download start");
  return 1004;
}
bool RecordingHooks::DownloadChunkMatches(uint16_t crc) {
  calls.push_back("chunk crc " + Key(crc));
  return chunkMatches;
}
bool RecordingHooks::DownloadChunkAcknowledged(qlp::LinkServices&, uint32_t& offset) {
  calls.push_back("chunk acknowledged");
  offset = 800;
  return !cancelled;
}
void RecordingHooks::AppendPositionReport(const uint8_t*, size_t n) {
  calls.push_back("position " + std::to_string(n));
}
void RecordingHooks::AppendLogRecord(const uint8_t*, size_t n) { calls.push_back("log record " + std::to_string(n)); }
void RecordingHooks::PositionForAiding(qlp::LinkServices&, const uint8_t*, size_t n) {
  calls.push_back("aiding check " + std::to_string(n));
}

}  // namespace kn_test

// The builders as the decoder calls them, recorded by name and arguments.
namespace qlp {
void SendAck(LinkServices& link) { kn_test::Fake(link).sent.push_back("ack"); }
void SendNak(LinkServices& link, uint8_t reason) {
  kn_test::Fake(link).sent.push_back("nak " + kn_test::ToHex(&reason, 1));
}
void SendStarAnswer(LinkServices& link) { kn_test::Fake(link).sent.push_back("star"); }
void RequestParameterGroup(LinkServices& link) {
  uint8_t g = link.Markers().currentGroup;
  kn_test::Fake(link).sent.push_back("group " + kn_test::ToHex(&g, 1));
}
void SendParameterApply(LinkServices& link) { kn_test::Fake(link).sent.push_back("apply"); }
void RequestWaypoint(LinkServices& link, uint16_t index) {
  kn_test::Fake(link).sent.push_back("waypoint " + std::to_string(index));
}
void RequestLogPart(LinkServices& link) { kn_test::Fake(link).sent.push_back("log part"); }
void SendLogStop(LinkServices& link) { kn_test::Fake(link).sent.push_back("log stop"); }
void RequestWaypointsExBlock(LinkServices& link, uint16_t next) {
  kn_test::Fake(link).sent.push_back("waypoints ex " + std::to_string(next));
}
void RequestAccessoryText(LinkServices& link, uint8_t group) {
  kn_test::Fake(link).sent.push_back("accessory text " + std::to_string(group));
}
bool SendDvrStep(LinkServices& link) {
  kn_test::Fake(link).sent.push_back("dvr step " + std::to_string(link.Markers().dvrStep));
  return true;
}
// The rule's first u32 and last byte mark which point an entry came from.
void UnpackWaypointRule(const uint8_t rule[kWaypointRuleSize], WaypointEntry& entry) {
  entry = WaypointEntry{};
  entry.field[0] = int32_t(rule[0] | (rule[1] << 8) | (rule[2] << 16) | (uint32_t(rule[3]) << 24));
  entry.field[16] = rule[27];
}
}  // namespace qlp
