#pragma once
// What the Bluetooth transport asks of the stack, apart from its threads and ports: the
// radio, the device search, pairing and authentication.
#include <functional>
#include <mutex>

#include "plugins/bl/bluelink.h"
#include "plugins/bl/bluetooth_api.h"

namespace kn {

// Pairing's hand-over to the clicker of the system's pairing prompt.
class PairPrompt {
 public:
  virtual ~PairPrompt() = default;
  // Authentication is about to start: the clicker may look for the prompt.
  virtual void Begin() = 0;
  // The serial-port service is on: confirm the prompt the clicker found, if any.
  virtual void Confirm() = 0;
};

using BtEmit = std::function<void(int event, const BluetoothDeviceRecord* record)>;

class BluelinkCore {
 public:
  explicit BluelinkCore(BluetoothApi& api) : api_(api) {}

  // The first usable radio, searched on first need and kept; 0 when there is none.
  BtRadio Radio();
  void CloseRadio();

  // Events 6 per named device and 7, or 5 alone without a radio.
  void Scan(int mode, const BtEmit& emit);
  // Events 8, 9, 10 or 11.
  void Pair(uint64_t address, const std::u16string& passkey, PairPrompt& prompt, const BtEmit& emit);
  int Authenticate(uint64_t address, const std::u16string& passkey);
  uint32_t RemoveDevice(uint64_t address) { return api_.RemoveDevice(address); }
  // Used when a port is stopped.
  void DisableSerialPortService(uint64_t address);

  static BtSearch SearchFor(int mode);

 private:
  BluetoothApi& api_;
  std::mutex radioLock_;
  BtRadio radio_ = 0;
};

}  // namespace kn
