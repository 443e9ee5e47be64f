/*
 * Turns what the reply decoder does into short strings that a test can compare. The link appends
 * to sent and the hooks append to calls, so both lists keep the order of the calls. SendFrame
 * names a frame only when command, length and the checked key or payload bytes all fit, and
 * otherwise dumps it raw, so an unexpected frame shows its contents. Nothing goes out, and the
 * three link functions report 0.
 */
#include "reply_fakes.h"

#include <cstdio>

#include "support/hex.h"

namespace kn_test {

namespace {
std::string Key(uint16_t key) {
  char buf[8];
  // Four hex digits and the terminator fit in eight bytes for any 16-bit key: 0x2F becomes 002f.
  std::snprintf(buf, sizeof buf, "%04x", key);
  return buf;
}
}  // namespace

// Frames the builders queue, named by what they ask for.
int32_t FakeLink::SendFrame(uint8_t command, const uint8_t* p, size_t length, uint16_t key) {
  // Reads low byte first: 34 12 gives 0x1234. It checks no bounds, so the branches below test the
  // length before they call it.
  auto u16 = [&](size_t at) { return unsigned(p[at] | (p[at + 1] << 8)); };
  std::string name;
  // 0x1234 is what LastReceivedCrc returns. An answer built with the 0x5678 of LastEncodedCrc
  // falls through to the raw dump.
  if (command == 0x02 && length == 2 && u16(0) == 0x1234)
    name = "ack";
  else if (command == 0x03 && length == 3 && u16(1) == 0x1234)
    name = "nak " + ToHex(p, 1);
  else if (command == '*' && length == 0)
    name = "star";
  else if (command == '2' && key == 0x0032 && length == 1)
    name = "group " + ToHex(p, 1);
  else if (command == '3' && key == 0x0833 && length == 1 && p[0] == 0xFF)
    name = "apply";
  else if (command == '8' && key == 0x0238 && length == 3 && p[0] == 2)
    name = "waypoint " + std::to_string(u16(1) + 1);
  else if (command == '<' && key == 0x003C && length == 1 && p[0] == 2)
    name = "log part";
  else if (command == '<' && key == 0x003C && length == 1 && p[0] == 3)
    name = "log stop";
  else if (command == '/' && key == 0x002F && length == 3 && p[0] == 0)
    name = "waypoints ex " + std::to_string(u16(1));
  else if (command == '=' && key == 0x0B3D && length == 3 && p[0] == 11 && p[2] == 0)
    name = "accessory text " + std::to_string(p[1]);
  else if (command == 'A' && key == 0x0041 && length >= 4 && p[0] == 0x20 && p[1] == 0x23 && p[2] == 5)
    name = "dvr step " + std::to_string(markers.dvrStep);
  else
    name = "frame " + ToHex(&command, 1) + " " + Key(key) + (length ? " " + ToHex(p, length) : "");
  sent.push_back(name);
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
  // The offset is written even when cancelled makes the result false.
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
