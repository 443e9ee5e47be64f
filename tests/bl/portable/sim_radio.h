/*
 * Tests fill the public radio and device lists, and the code under test reaches them through the
 * BluetoothApi overrides. Most of those calls add a line to a log and then answer from the lists;
 * authentication, information reads and removal also change the device entries, so later calls see
 * the effect. Callers receive BtDevice copies without the scripted results. One mutex covers the
 * log, the passkeys and the device handling inside the calls, but not a test's direct access to
 * the lists.
 */
#pragma once
// A simulated Bluetooth stack behind the plug-in's seam: radios, remembered and nearby
// devices whose names may arrive late, authentication, the serial-port service, removal.
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/bl/bluetooth_api.h"

namespace kn_test {

// Use a non-zero handle, since the core reports 0 when it has no radio. The three flags let one
// check of the radio fail at a time.
struct SimRadio {
  kn::BtRadio handle;
  bool infoReadable = true;
  bool discovery = true;
  bool incoming = true;
};

struct SimDevice {
  uint64_t address;
  std::u16string name;
  bool remembered = true;
  bool authenticated = false;
  bool connected = false;
  bool inRange = true;     // found by an inquiry
  int nameAfterReads = 0;  // extra information reads before the name is known; -1 never
  // Zero means success for this and the next two results; other values are handed back unchanged.
  uint32_t authResult = 0;
  uint32_t serviceResult = 0;
  uint32_t removeResult = 0;
  // Counts information reads over the life of the entry, so a second scan continues from the
  // earlier count.
  int reads = 0;
};

class SimStack : public kn::BluetoothApi {
 public:
  std::vector<SimRadio> radios;
  std::vector<SimDevice> devices;
  // Runs inside Authenticate, before its result (the prompt test holds the pairing there).
  std::function<void()> onAuthenticate;

  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> g(m_);
    return log_;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> g(m_);
    log_.clear();
  }
  // Adds an entry from outside the stack, so that the log keeps the order of both.
  void Note(const std::string& s) { Add(s); }
  std::vector<std::u16string> Passkeys() {
    std::lock_guard<std::mutex> g(m_);
    return passkeys_;
  }

  std::vector<kn::BtRadio> FindRadios() override {
    std::vector<kn::BtRadio> out;
    for (const SimRadio& r : radios) out.push_back(r.handle);
    Add("radios");
    return out;
  }
  // This check and the next two leave no log entry, and an unknown handle fails all three.
  bool ReadRadioInfo(kn::BtRadio radio) override { return Radio(radio) && Radio(radio)->infoReadable; }
  bool EnableDiscovery(kn::BtRadio radio) override { return Radio(radio) && Radio(radio)->discovery; }
  bool EnableIncomingConnections(kn::BtRadio radio) override { return Radio(radio) && Radio(radio)->incoming; }
  void CloseRadio(kn::BtRadio radio) override { Add("close " + std::to_string(radio)); }

  std::vector<kn::BtDevice> FindDevices(kn::BtRadio radio, const kn::BtSearch& s) override {
    // Logged before the lock below is taken, because Add locks the same mutex and it is not
    // recursive.
    Add("search radio " + std::to_string(radio) + " auth " + B(s.returnAuthenticated) + " remembered " +
        B(s.returnRemembered) + " unknown " + B(s.returnUnknown) + " connected " + B(s.returnConnected) + " inquiry " +
        B(s.issueInquiry) + " x" + std::to_string(s.timeoutMultiplier));
    std::vector<kn::BtDevice> out;
    std::lock_guard<std::mutex> g(m_);
    for (SimDevice& d : devices) {
      // A remembered device is found without an inquiry; one that is not remembered needs an
      // inquiry, must be in range, and the search must ask for unknown or authenticated devices.
      const bool found = (s.returnRemembered && d.remembered) ||
                         (s.issueInquiry && d.inRange && (s.returnUnknown || s.returnAuthenticated));
      if (!found) continue;
      // Devices with a late name, or with none, come back with an empty name, which makes the
      // caller read their information.
      out.push_back(Public(d, d.nameAfterReads == 0));
    }
    return out;
  }
  bool ReadDeviceInfo(kn::BtRadio radio, kn::BtDevice& device) override {
    Add("info " + Hex(device.address));
    std::lock_guard<std::mutex> g(m_);
    if (!Known(radio)) return false;
    for (SimDevice& d : devices) {
      if (d.address != device.address) continue;
      ++d.reads;
      // With nameAfterReads 2 the first read gives no name (1 >= 2 fails) and the second does. A
      // negative value is ruled out by the first condition.
      device = Public(d, d.nameAfterReads >= 0 && d.reads >= d.nameAfterReads);
      return true;
    }
    return false;
  }
  uint32_t Authenticate(kn::BtRadio, const kn::BtDevice& device, const std::u16string& passkey) override {
    Add("auth " + Hex(device.address));
    {
      std::lock_guard<std::mutex> g(m_);
      passkeys_.push_back(passkey);
    }
    // Called with the mutex free, so a test can read the log while the hook holds the pairing
    // here.
    if (onAuthenticate) onAuthenticate();
    std::lock_guard<std::mutex> g(m_);
    for (SimDevice& d : devices)
      if (d.address == device.address) {
        // Remembered in the entry, so the next information read reports the device as
        // authenticated.
        if (d.authResult == 0) d.authenticated = true;
        return d.authResult;
      }
    return 1;
  }
  uint32_t SetSerialPortService(kn::BtRadio, const kn::BtDevice& device, bool enable) override {
    Add(std::string(enable ? "service on " : "service off ") + Hex(device.address));
    std::lock_guard<std::mutex> g(m_);
    // serviceResult applies to enabling only; disabling succeeds for a known device.
    for (SimDevice& d : devices)
      if (d.address == device.address) return enable ? d.serviceResult : 0;
    return 1;
  }
  uint32_t RemoveDevice(uint64_t address) override {
    Add("remove " + Hex(address));
    std::lock_guard<std::mutex> g(m_);
    for (size_t i = 0; i < devices.size(); ++i)
      if (devices[i].address == address) {
        const uint32_t r = devices[i].removeResult;
        // Removed on success only; a device with a non-zero removeResult stays in the list.
        if (r == 0) devices.erase(devices.begin() + long(i));
        return r;
      }
    return 1168;  // not found
  }

  static std::string Hex(uint64_t a) {
    char buf[20];
    // At least twelve digits with leading zeros: 0x42 becomes 000000000042. Even sixteen digits
    // and the terminator fit the buffer.
    std::snprintf(buf, sizeof buf, "%012llX", static_cast<unsigned long long>(a));
    return buf;
  }

 private:
  static std::string B(bool b) { return b ? "1" : "0"; }
  // The pointer goes into the radios list and holds until that list is changed.
  const SimRadio* Radio(kn::BtRadio h) const {
    for (const SimRadio& r : radios)
      if (r.handle == h) return &r;
    return nullptr;
  }
  bool Known(kn::BtRadio h) const { return Radio(h) != nullptr; }
  static kn::BtDevice Public(const SimDevice& d, bool withName) {
    kn::BtDevice b;
    b.address = d.address;
    if (withName) b.name = d.name;
    b.remembered = d.remembered;
    b.authenticated = d.authenticated;
    b.connected = d.connected;
    return b;
  }
  // Takes the mutex itself, so it must not be called with m_ held.
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> g(m_);
    log_.push_back(s);
  }

  std::mutex m_;
  std::vector<std::string> log_;
  std::vector<std::u16string> passkeys_;
};

}  // namespace kn_test
