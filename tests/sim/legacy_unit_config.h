#pragma once
// The configuration side of the simulated legacy unit: it holds a configuration image and an
// identity, answers every parameter group from them, applies the items of write frames (or
// refuses frame k, or stays silent on it), resets to its defaults on the apply frame, and
// answers way-point, log, extended way-point, accessory, DVR, ICCID and heartbeat requests.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "legacy/qlp_protocol/config_image.h"
#include "tests/sim/legacy_unit.h"

namespace kn_sim {

struct LegacyIdentity {
  uint32_t serial = 1234567;
  uint8_t mainMajor = 2, mainMinor = 7;
  uint32_t mainBuild = (19u << 26) | (5u << 22) | (6u << 17) | (7u << 12) | (8u << 6) | 9u;
  std::string mainName = "VEK550";
  uint8_t secondMajor = 1, secondMinor = 3;
  uint32_t secondBuild = (20u << 26) | (1u << 22) | (2u << 17);
  std::string secondName = "MODEM";
  uint8_t simState = 2;
  uint32_t identityWord = 0;
  std::string wireless = "ZB01";
  uint32_t wirelessBuild = (21u << 26) | (3u << 22) | (4u << 17);
  std::string simText = "724001234567890";
  std::string modemText = "356789012345678";
};

using WaypointRuleBytes = std::array<uint8_t, 28>;

class LegacyConfigUnit {
 public:
  // Answers through unit from now on.
  explicit LegacyConfigUnit(LegacyUnit& unit);
  ~LegacyConfigUnit();

  void SetImage(const qlp::ConfigImage& image);
  qlp::ConfigImage Image();
  void SetDefaults(const qlp::ConfigImage& image);  // what the apply frame resets to
  void SetIdentity(const LegacyIdentity& identity);
  void AnswerIdentityWithAsk(bool on);  // 0xFE answered with 0x0E, so 0xFF is asked
  // Write frame k (1-based, counted from now on): refused with reason, or left unanswered.
  void RefuseWriteFrame(int k, uint8_t reason);
  void IgnoreWriteFrame(int k);
  void SetWaypoints(const std::vector<WaypointRuleBytes>& points);
  void SetLogParts(const std::vector<std::vector<uint8_t>>& parts);  // the log the unit holds
  void SetExtendedWaypoints(uint16_t total);                         // blocks of two records
  void SetAccessories(const std::vector<uint64_t>& entries);         // 8-byte list entries
  int WriteFrames();
  int Applies();

  // The reply payload of a group as this unit sends it.
  std::vector<uint8_t> GroupReply(uint8_t group);

 private:
  bool Respond(const LegacySeen& f, LegacyAnswers& answers);
  bool ApplyItems(const std::vector<uint8_t>& p);
  std::vector<uint8_t> Encode(uint8_t group);

  LegacyUnit& unit_;
  std::mutex m_;
  qlp::ConfigImage image_{};
  qlp::ConfigImage defaults_{};
  LegacyIdentity identity_;
  bool askFixed_ = false;
  int refuseFrame_ = 0, ignoreFrame_ = 0, writeFrames_ = 0, applies_ = 0;
  uint8_t refuseReason_ = 0x52;
  std::vector<WaypointRuleBytes> waypoints_;
  std::vector<std::vector<uint8_t>> logParts_;
  size_t nextLogPart_ = 0;
  uint16_t extendedTotal_ = 0;
  std::vector<uint64_t> accessories_;
};

}  // namespace kn_sim
