#pragma once
// A simulated current-family unit: the peer side of the current protocol. It answers the
// identity request with its frame key and encrypts every frame after that; it answers
// parameter reads, acknowledges writes (or refuses them), sends live position reports and
// polls, and hands out stored reports. Bytes in and out; the link is someone else's.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/cipher/aes128.h"

namespace kn_sim {

struct UnitConfig {
  uint32_t deviceId = 0x00A1B2C3;  // the top nibble carries the pad count, so it stays 0
  uint8_t header = 0xAC;           // family 1
  uint8_t deviceType = 1;
  uint8_t key[16] = {0x5A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  std::string text0 = "VEK542";
  std::string text1 = "SIM 4.20";
  std::string password = "1234";
  // Parameters the unit holds: id 4 (u8), id 7 (u16), id 20 (text) and id 116 (its key).
  uint8_t param4 = 7;
  uint16_t param7 = 300;
  std::string param20 = "apn.example";
  uint16_t storedFirst = 10, storedLast = 14;  // stored reports by sequence number
  bool refuseWrites = false;                   // parameter writes answered with reason 'P'
  bool serial = false;                         // answers the serial link's probe command between frames
};

// One received frame as the unit saw it.
struct Seen {
  uint8_t type;
  bool encrypted;
  uint16_t crc;
  std::vector<uint8_t> payload;
};

class SimUnit;

// Behaviour added to a unit by the features' own files: offered every frame first, with
// the unit's lock held.
class SimExtension {
 public:
  virtual ~SimExtension() = default;
  // True when it answered the frame (or chose to ignore it).
  virtual bool Handle(SimUnit& unit, const Seen& frame) = 0;
};

class SimUnit {
 public:
  explicit SimUnit(const UnitConfig& config = UnitConfig());

  // Bytes from the console; answers are queued for Output.
  void Receive(const uint8_t* data, size_t n);
  // Bytes to write to the console (and forgets them).
  std::vector<uint8_t> Output();

  // Queues a live report with this sequence number; returns its frame CRC.
  uint16_t SendLiveReport(uint16_t sequence);
  // Queues a message of the unit's own, from any thread (streams that no frame asks for).
  uint16_t SendUnprompted(uint8_t type, const std::vector<uint8_t>& payload);
  // Queues a poll (0x2A or 0x53).
  void SendPoll(uint8_t type);

  // What happened so far.
  std::vector<Seen> Frames();
  bool IdentitySent();
  size_t AcksFor(const std::vector<uint16_t>& crcs);  // live reports acknowledged
  size_t LiveAcked();
  size_t LiveRefused();
  size_t PollAnswers();
  size_t ProbesAnswered();
  // Acknowledgement latencies of live reports, in microseconds.
  std::vector<int64_t> AckLatencies();
  const UnitConfig& Config() const { return config_; }

  // Extensions: set before the link starts; the calls below are for their Handle.
  void SetExtension(SimExtension* extension) { extension_ = extension; }
  uint16_t Reply(uint8_t type, const std::vector<uint8_t>& payload) { return Send(type, payload); }
  void AckFrame(uint16_t crc) { Ack(crc); }
  void NakFrame(uint8_t reason, uint16_t crc) { Nak(reason, crc); }
  void StartEncrypting() { encrypt_ = true; }
  // Frames from now on, both ways, under this key (a key written to the unit).
  void UseKey(const uint8_t key[16]);
  std::vector<uint8_t> StoredReport(uint16_t sequence) { return Report(sequence); }

 private:
  struct Live {
    uint16_t crc;
    std::chrono::steady_clock::time_point sent;
    int answered;  // 0 no, 1 ack, 2 refused
    int64_t latencyUs;
  };
  void Deframe(uint8_t b);
  void TakeFrame();
  void Handle(const Seen& f);
  // Frames a message (type and payload) as the unit sends it; returns the CRC.
  uint16_t Send(uint8_t type, const std::vector<uint8_t>& payload);
  void Ack(uint16_t crc);
  void Nak(uint8_t reason, uint16_t crc);
  std::vector<uint8_t> Report(uint16_t sequence);

  UnitConfig config_;
  kn::Aes128 aes_;
  std::mutex mu_;
  bool encrypt_ = false;  // after the identity went out
  std::vector<uint8_t> out_;
  std::vector<uint8_t> frame_;
  std::string between_;  // bytes outside frames: the serial link's AT commands
  bool inFrame_ = false, escape_ = false;
  std::vector<Seen> seen_;
  std::vector<Live> live_;
  size_t pollAnswers_ = 0;
  size_t probes_ = 0;
  SimExtension* extension_ = nullptr;
};

}  // namespace kn_sim
