#pragma once
// A simulated legacy unit: the peer side of the legacy link. It echoes the open handshake,
// counts keep-alives, acknowledges frames with their CRC, and by command byte refuses them,
// stays silent, answers late or only after some repeats; it can send frames of its own,
// malformed ones included, encrypt its answers, and play a 2.4 GHz coordinator. Bytes in
// and out; the link is someone else's.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kn_sim {

struct LegacyUnitConfig {
  uint8_t header = 0xA5;
  uint32_t deviceId = 0x0C0FFEE1;  // the top nibble of byte 5 carries the pad count, so 0
  bool echoHandshake = true;
  std::string handshake = "VEK_CFG_H";
  bool coordinator = false;  // frames come and go wrapped; scan and connect are answered
  bool encrypt = false;      // answers encrypted (the fixed test key)
  std::vector<uint32_t> coordinatorIds = {0x11223344, 0x55667788};
};

// How the unit answers a command byte.
struct Answer {
  enum Kind { Ack, Nak, Silent, Heartbeat, Custom } kind = Ack;
  uint8_t reason = 0;         // Nak
  int lateMs = 0;             // answer this much later
  int ignoreFirst = 0;        // stay silent this many times first
  uint8_t customCommand = 0;  // Custom: a frame of this command byte and payload
  std::vector<uint8_t> customPayload;
};

struct LegacySeen {
  uint8_t command;
  bool encrypted;
  uint16_t crc;
  std::vector<uint8_t> payload;
  std::chrono::steady_clock::time_point at;
};

// A feature's own answers: given a frame from the library it fills the frames to send back
// (command byte, payload) and returns true, or returns false to leave the frame to the
// answers above. Runs under the unit's lock, so it must not call the unit.
using LegacyAnswers = std::vector<std::pair<uint8_t, std::vector<uint8_t>>>;
using LegacyResponder = std::function<bool(const LegacySeen& frame, LegacyAnswers& answers)>;

class LegacyUnit {
 public:
  void SetResponder(LegacyResponder responder);
  // The responder set now, so a feature can answer before it and hand the rest on.
  LegacyResponder Responder();
  explicit LegacyUnit(const LegacyUnitConfig& config = LegacyUnitConfig());

  void SetAnswer(uint8_t command, const Answer& answer);
  // Bytes from the library; answers are queued for Output.
  void Receive(const uint8_t* data, size_t n);
  // Bytes due now (and forgets them).
  std::vector<uint8_t> Output();
  bool HasOutput();

  // A frame of the unit's own (framed, wrapped on the coordinator link).
  void SendFrame(uint8_t command, const std::vector<uint8_t>& payload);
  // The same with a CRC that does not match.
  void SendBadCrc(uint8_t command, const std::vector<uint8_t>& payload);
  // Raw bytes as they stand.
  void SendRaw(const std::vector<uint8_t>& bytes);

  std::vector<LegacySeen> Frames();
  size_t Count(uint8_t command);
  std::vector<std::chrono::steady_clock::time_point> KeepAlives();
  int Handshakes();
  std::vector<std::vector<uint8_t>> CoordinatorMessages();  // 'ZiG' messages other than frames
  void Clear();

  // The frame of a message as the unit sends it (used by tests to build input).
  static std::vector<uint8_t> Frame(const std::vector<uint8_t>& message);

 private:
  void Bytes(const uint8_t* data, size_t n);
  void TakeFrame(size_t n);
  void Handle(const LegacySeen& f);
  void Queue(std::vector<uint8_t> bytes, int lateMs = 0);
  std::vector<uint8_t> Message(uint8_t command, const std::vector<uint8_t>& payload);
  std::vector<uint8_t> Wrap(const std::vector<uint8_t>& framed, uint8_t command);
  void Unwrap(const uint8_t* data, size_t n);

  LegacyUnitConfig config_;
  std::mutex m_;
  std::map<uint8_t, Answer> answers_;
  LegacyResponder responder_;
  std::map<uint8_t, int> ignored_;
  uint8_t frame_[4096];
  int32_t current_ = 0;
  uint8_t escape_ = 0;
  std::string text_;  // recent plain bytes, for handshakes and keep-alives
  std::vector<uint8_t> zig_;
  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::vector<uint8_t> bytes;
  };
  std::vector<Pending> out_;
  std::vector<LegacySeen> seen_;
  std::vector<std::chrono::steady_clock::time_point> keepAlives_;
  int handshakes_ = 0;
  std::vector<std::vector<uint8_t>> coordinator_;
};

}  // namespace kn_sim
