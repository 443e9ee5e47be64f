#pragma once
// Firmware and CAN file uploads from the unit's side: the images rebuilt by address (the
// modem's from 0x1000000 on), the start and end records as received, and an identity that
// carries the fields the package checks compare (2, 3, 4, 5, 15). Switches refuse or ignore
// one chosen data frame. Other frames go on to the next extension.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/sim_unit.h"

namespace kn_sim {

struct FirmwareConfig {
  std::string text2 = "MDM-77";         // identity field 2
  std::string text3 = "HW-REV-B.0001";  // field 3
  uint8_t value4 = 0x83, value5 = 0x91;
  bool field15 = false;
  uint8_t bytes15[8] = {};
  int refuseData = -1;  // this data frame (0 first, firmware and CAN alike) is refused
  int ignoreData = -1;  // this data frame gets no answer
};

struct UploadRecord {
  uint8_t type;       // 0x39/0x3B, 0x2C/0x2E
  int32_t kind = -1;  // firmware: 2 application, 4 modem, -1 none
  uint32_t size = 0;
  uint16_t crc = 0;
  uint8_t flag = 0;
};

class SimFirmware : public SimExtension {
 public:
  explicit SimFirmware(const FirmwareConfig& config = FirmwareConfig(), SimExtension* next = nullptr)
      : config_(config), next_(next) {}
  bool Handle(SimUnit& unit, const Seen& frame) override;

  std::vector<uint8_t> App() const;
  std::vector<uint8_t> Modem() const;
  std::vector<uint8_t> Can() const;
  std::vector<UploadRecord> Records() const;  // starts and ends in order
  size_t DataFrames() const;
  size_t MaxChunk() const;
  // When each data frame arrived, in microseconds of the steady clock.
  std::vector<int64_t> DataArrivalsUs() const;

 private:
  void Identity(SimUnit& unit);
  static void Put(std::vector<uint8_t>* image, uint32_t at, const uint8_t* data, size_t n);

  FirmwareConfig config_;
  SimExtension* next_;
  mutable std::mutex mu_;
  std::vector<uint8_t> app_, modem_, can_;
  std::vector<UploadRecord> records_;
  size_t data_ = 0, maxChunk_ = 0;
  std::vector<int64_t> arrivals_;
};

}  // namespace kn_sim
