#pragma once
// The narrow seam to the system's Bluetooth stack: radios, device search, device
// information, authentication, the serial-port service and device removal. The plug-in
// calls the real stack through it; tests put a simulated radio behind it.
#include <cstdint>
#include <string>
#include <vector>

namespace kn {

using BtRadio = uintptr_t;  // 0: none

struct BtDevice {
  uint64_t address = 0;
  std::u16string name;
  bool connected = false;
  bool remembered = false;
  bool authenticated = false;
};

struct BtSearch {
  bool returnAuthenticated = false;
  bool returnRemembered = false;
  bool returnUnknown = false;
  bool returnConnected = false;
  bool issueInquiry = false;
  uint8_t timeoutMultiplier = 0;
};

class BluetoothApi {
 public:
  virtual ~BluetoothApi() = default;
  // The system's radios in order; the caller closes those it does not keep.
  virtual std::vector<BtRadio> FindRadios() = 0;
  virtual bool ReadRadioInfo(BtRadio radio) = 0;
  virtual bool EnableDiscovery(BtRadio radio) = 0;
  virtual bool EnableIncomingConnections(BtRadio radio) = 0;
  virtual void CloseRadio(BtRadio radio) = 0;
  virtual std::vector<BtDevice> FindDevices(BtRadio radio, const BtSearch& search) = 0;
  // Fills the device found by device.address; false when the system does not know it.
  virtual bool ReadDeviceInfo(BtRadio radio, BtDevice& device) = 0;
  // System results: 0 success.
  virtual uint32_t Authenticate(BtRadio radio, const BtDevice& device, const std::u16string& passkey) = 0;
  virtual uint32_t SetSerialPortService(BtRadio radio, const BtDevice& device, bool enable) = 0;
  virtual uint32_t RemoveDevice(uint64_t address) = 0;
};

}  // namespace kn
