/*
 * Carries out device search, pairing and authentication through the BluetoothApi interface,
 * answering with events or result codes. The operations that need a radio get it from Radio, which
 * searches once under a lock and keeps the handle until CloseRadio drops it. Pairing,
 * authentication and service changes start from a bare address and let ReadDeviceInfo fill in the
 * device before acting on it. The free functions convert addresses, names, port values and
 * passkeys.
 */
#include "plugins/bl/bluelink_core.h"

#include <cstring>

#include "common/bytes.h"
#include "common/serial_comm.h"

namespace kn {

// Four low bytes plus two high ones: 01 02 03 04 05 06 becomes 0x060504030201. Null gives 0.
uint64_t BtAddress(const uint8_t* b) { return b ? uint64_t(Get32(b)) | (uint64_t(Get16(b + 4)) << 32) : 0; }

BluetoothDeviceRecord MakeDeviceRecord(const std::u16string& name, uint64_t address) {
  BluetoothDeviceRecord r{};
  // The record starts zeroed, so stopping at 41 characters leaves a terminator: a 50-character
  // name keeps its first 41.
  const size_t n = name.size() < kBtNameChars - 1 ? name.size() : kBtNameChars - 1;
  std::memcpy(r.name, name.data(), n * sizeof(char16_t));
  Put64(r.address, address & kBtAddressMask);
  return r;
}

uint64_t RecordAddress(const BluetoothDeviceRecord& record) { return Get64(record.address) & kBtAddressMask; }

bool ContainsHandshake(const uint8_t* reply, int length) {
  // Looks at each offset where ten bytes still fit: length 12 tries 0 to 2, and a length below 10
  // or a null reply finds nothing.
  for (int i = 0; reply && i + kBtHandshakeLength <= length; ++i)
    if (std::memcmp(reply + i, kBtHandshake, kBtHandshakeLength) == 0) return true;
  return false;
}

int BluetoothComPort(const std::u16string& name, const std::u16string& data) {
  static const std::u16string kPrefix = u"\\Device\\BthModem";
  // A value such as \Device\Serial0 is turned away here, before its data is parsed.
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  const int port = SerialPortNumber(data);
  return port >= 1 && port <= 255 ? port : -1;
}

std::u16string PasskeyOrDefault(const std::u16string& setting) {
  if (setting.empty() || setting.size() > 16) return kDefaultPasskey;
  for (char16_t c : setting)
    if (c < u'0' || c > u'9') return kDefaultPasskey;
  return setting;
}

BtRadio BluelinkCore::Radio() {
  std::lock_guard<std::mutex> g(radioLock_);
  if (radio_) return radio_;
  // The loop goes on after a match so that the other radios' handles get closed. If none
  // qualifies, radio_ stays 0 and the next call searches again.
  for (BtRadio r : api_.FindRadios()) {
    if (!radio_ && api_.ReadRadioInfo(r) && api_.EnableDiscovery(r) && api_.EnableIncomingConnections(r))
      radio_ = r;
    else
      api_.CloseRadio(r);
  }
  return radio_;
}

void BluelinkCore::CloseRadio() {
  std::lock_guard<std::mutex> g(radioLock_);
  if (radio_) api_.CloseRadio(radio_);
  radio_ = 0;
}

BtSearch BluelinkCore::SearchFor(int mode) {
  BtSearch s;
  s.returnRemembered = true;
  s.timeoutMultiplier = 10;
  // Modes other than 1 list remembered devices without an inquiry.
  if (mode == 1) {
    s.returnAuthenticated = s.returnUnknown = s.returnConnected = true;
    s.issueInquiry = true;
  }
  return s;
}

void BluelinkCore::Scan(int mode, const BtEmit& emit) {
  const BtRadio radio = Radio();
  if (!radio) {
    emit(BlNoRadio, nullptr);
    return;
  }
  for (BtDevice& d : api_.FindDevices(radio, SearchFor(mode))) {
    // Names of devices found by an inquiry often arrive a little later.
    for (int tries = 0; d.name.empty() && tries < 3; ++tries) {
      BtDevice again;
      again.address = d.address;
      if (api_.ReadDeviceInfo(radio, again)) d.name = again.name;
    }
    // Still nameless after three more reads: the device is left out, and the scan carries on to
    // BlScanDone.
    if (d.name.empty()) continue;
    const BluetoothDeviceRecord r = MakeDeviceRecord(d.name, d.address);
    emit(BlDeviceFound, &r);
  }
  emit(BlScanDone, nullptr);
}

// Emits exactly one event, whichever way it ends. A device that is already authenticated skips
// that stage but still gets its serial port service renewed.
void BluelinkCore::Pair(uint64_t address, const std::u16string& passkey, PairPrompt& prompt, const BtEmit& emit) {
  const BtRadio radio = Radio();
  BtDevice d;
  d.address = address;
  if (!radio || !api_.ReadDeviceInfo(radio, d)) {
    emit(BlPairNoDeviceInfo, nullptr);
    return;
  }
  prompt.Begin();
  if (!d.authenticated && api_.Authenticate(radio, d, passkey) != 0) {
    emit(BlPairAuthFailed, nullptr);
    return;
  }
  // Off, then on: Windows creates the serial port afresh.
  api_.SetSerialPortService(radio, d, false);
  // Only switching on decides the outcome; the result of switching off is ignored.
  if (api_.SetSerialPortService(radio, d, true) != 0) {
    emit(BlPairServiceFailed, nullptr);
    return;
  }
  emit(BlPaired, nullptr);
  // Reached on success alone, so a prompt must cope with Begin that no Confirm follows.
  prompt.Confirm();
}

// Checks run from radio to device to passkey, giving 5, 8 or 9 for the first that fails.
// BenchBluetoothStep maps 5 to 14 and the other two to 15.
int BluelinkCore::Authenticate(uint64_t address, const std::u16string& passkey) {
  const BtRadio radio = Radio();
  if (!radio) return kBlAuthNoRadio;
  BtDevice d;
  d.address = address;
  if (!api_.ReadDeviceInfo(radio, d)) return kBlAuthUnknownDevice;
  if (d.authenticated) return kBlAuthOk;
  return api_.Authenticate(radio, d, passkey) == 0 ? kBlAuthOk : kBlAuthFailed;
}

void BluelinkCore::DisableSerialPortService(uint64_t address) {
  // Address 0 returns before Radio is called, so it can't set off a radio search.
  if (!address) return;
  const BtRadio radio = Radio();
  BtDevice d;
  d.address = address;
  if (radio && api_.ReadDeviceInfo(radio, d)) api_.SetSerialPortService(radio, d, false);
}

}  // namespace kn
