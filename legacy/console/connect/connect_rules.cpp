/*
 * Decision rules for connecting, free of windows and I/O. A saved link or a dialog choice becomes
 * a ConnectPlan that says which action to take and with what kind, port, speed and number of
 * attempts. Other functions here filter and preselect serial ports, check keys and scan input, map
 * connection notifications to outcomes and look for the bridge's marker. Results depend on the
 * arguments alone, so calls need no particular order.
 */
#include "legacy/console/connect/connect_rules.h"

#include <cstring>

#include "legacy/console/prompts/prompt_rules.h"
#include "legacy/qlp_protocol/link_types.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {

constexpr int kUartAttempts = 5;
constexpr int kUsbAttempts = 3;

// Fills linkKind and kind with the same value; OfflinePlan sets linkKind alone, as it has nothing
// to open.
ConnectPlan Open(ConnectAction action, int32_t kind, int32_t port, int32_t baud, int attempts) {
  ConnectPlan p;
  p.action = action;
  p.linkKind = kind;
  p.kind = kind;
  p.port = port;
  p.baud = baud;
  p.attempts = attempts;
  return p;
}

ConnectPlan OfflinePlan() {
  ConnectPlan p;
  p.action = ConnectAction::Offline;
  p.linkKind = kLinkKindOffline;
  return p;
}

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

}  // namespace

ConnectPlan PlanForSavedLink(int32_t savedLink, int32_t serverPort, int32_t comPort, int32_t uartSpeed) {
  switch (savedLink) {
    case kSavedOffline:
      return OfflinePlan();
    case kSavedUart:
      return Open(ConnectAction::OpenAndRead, qlp::LKIND_UART, comPort, uartSpeed, kUartAttempts);
    case kSavedUsb:
      return Open(ConnectAction::OpenAndRead, qlp::LKIND_USB, comPort, kUsbBaud, kUsbAttempts);
    case kSavedTcpServer:
      // Server plans carry the listening port in place of a COM port, a speed of 0 and one
      // attempt.
      return Open(ConnectAction::OpenServer, qlp::LKIND_TCP_SERVER, serverPort, 0, 1);
    case kSavedUdpServer:
      return Open(ConnectAction::OpenServer, qlp::LKIND_UDP_SERVER, serverPort, 0, 1);
    default:
      // An unknown saved value gives a default plan, not an error.
      return {};
  }
}

// Reads leading digits and stops at the first other character: "7555x" gives 7555, while empty
// text or "x1" gives 0. Larger numbers are held at INT32_MAX; testing after each digit keeps the
// 64-bit value from overflowing however long the text is.
int32_t ReadPortText(const std::u16string& text) {
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

ConnectPlan PlanForChoice(const LinkChoice& c) {
  switch (c.position) {
    case kPositionUsb:
      return Open(ConnectAction::OpenAndRead, qlp::LKIND_USB, kn::SerialPortNumber(c.portText), kUsbBaud, kUsbAttempts);
    case kPositionUart:
      return Open(ConnectAction::OpenAndRead, qlp::LKIND_UART, kn::SerialPortNumber(c.portText),
                  ReadPortText(c.speedText), kUartAttempts);
    case kPositionServer: {
      // For a server the speed text holds the port number. Mode position 1 means TCP, and any
      // other value, including no selection, means UDP.
      int32_t kind = c.serverModePosition == 1 ? qlp::LKIND_TCP_SERVER : qlp::LKIND_UDP_SERVER;
      return Open(ConnectAction::OpenServer, kind, ReadPortText(c.speedText), 0, 1);
    }
    case kPositionPacedSerial:
      return Open(ConnectAction::OpenAndRead, qlp::LKIND_PACED_SERIAL, kn::SerialPortNumber(c.portText), kPacedBaud, 1);
    case kPositionPhoneBridge:
      return Open(ConnectAction::PhoneBridge, qlp::LKIND_TCP_CLIENT, kAdbLocalPort, kPacedBaud, 1);
    case kPositionOffline:
      return OfflinePlan();
    default:
      return {};
  }
}

uint32_t SavedLinkName(int32_t savedLink) {
  switch (savedLink) {
    case kSavedOffline:
      return IDS_LINK_OFFLINE;
    case kSavedUart:
      return IDS_LINK_UART;
    case kSavedUsb:
      return IDS_LINK_USB;
    case kSavedTcpServer:
      return IDS_LINK_TCP;
    case kSavedUdpServer:
      return IDS_LINK_UDP;
    default:
      return 0;
  }
}

bool KeyRuleOk(const std::u16string& key) {
  if (key.size() != 32) return false;
  for (char16_t c : key) {
    if (!IsHexDigit(c)) return false;
  }
  // The key is 16 bytes written as hex pairs, and none may be zero. Stepping by two keeps to byte
  // boundaries: "1001" is the bytes 10 and 01 and passes, "0010" starts with a zero byte and
  // fails.
  for (size_t i = 0; i < 32; i += 2) {
    if (key[i] == u'0' && key[i + 1] == u'0') return false;
  }
  return true;
}

PortFilter PortFilterFor(int32_t position) {
  switch (position) {
    case kPositionUsb:
      return PortFilter::Usb;
    case kPositionUart:
    case kPositionPacedSerial:
      return PortFilter::Serial;
    default:
      return PortFilter::None;
  }
}

std::vector<std::u16string> PortsFor(PortFilter filter, const std::vector<kn::SerialCommValue>& values) {
  std::vector<std::u16string> ports;
  if (filter == PortFilter::None) return ports;
  const std::u16string device = filter == PortFilter::Usb ? u"\\Device\\USBSER" : u"\\Device\\Serial";
  for (const kn::SerialCommValue& v : values) {
    // The device name is matched as a case-sensitive substring, so \Device\Serial0 and
    // \Device\Serial1 both pass the serial filter. The value's data, not its name, is what gets
    // listed.
    if (v.name.find(device) != std::u16string::npos) ports.push_back(v.data);
  }
  return ports;
}

// Gives -1 for an empty list, otherwise the first port with the saved number, or the first entry
// when none matches. A saved number of 0 counts as nothing saved.
int SelectedPort(const std::vector<std::u16string>& ports, int32_t savedComPort) {
  if (ports.empty()) return -1;
  for (size_t i = 0; i < ports.size(); ++i) {
    if (savedComPort != 0 && kn::SerialPortNumber(ports[i]) == savedComPort) return static_cast<int>(i);
  }
  return 0;
}

ConnectNotifyOutcome ConnectNotify(uint32_t notification) {
  switch (notification) {
    case 1125:
      return {ConnectNotifyAction::IdentityRead};
    case 1126:
      return {ConnectNotifyAction::Fail, IDS_BAD_CONFIG_VERSION};
    case 1130:
    case 1148:
      return {ConnectNotifyAction::Fail, IDS_UNEXPECTED_ERROR};
    default:
      return {ConnectNotifyAction::Ignore};
  }
}

// The first failed check decides the message, so a 32-character key with a bad character is
// reported only after the sleep time is in range. The two flags tell a key error from a sleep
// error.
ScanVerdict CheckScanConnect(bool unitSelected, const std::u16string& key, const std::u16string& sleepText) {
  if (!unitSelected) return {IDS_SELECT_UNIT};
  if (key.size() != 32) return {IDS_KEY_LENGTH, true};
  if (ReadDecimalSaturating(sleepText) > kMaxSleepSeconds) return {IDS_SLEEP_RANGE, false, true};
  for (char16_t c : key) {
    // Lowercase a to f is refused here, although KeyRuleOk accepts it.
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return {IDS_KEY_CHARACTERS, true};
  }
  return {};
}

bool NeedsPasswordPrompt(uint8_t passwordFlag, int32_t currentLinkKind) {
  return passwordFlag != 0 && (currentLinkKind == qlp::LKIND_UART || currentLinkKind == qlp::LKIND_USB);
}

bool AdbMarkerFound(const uint8_t* bytes, size_t size) {
  static const char kMarker[] = "iVEK";
  constexpr size_t kLen = sizeof(kMarker) - 1;
  if (size > kAdbMarkerReadLimit) size = kAdbMarkerReadLimit;
  if (size <= 3 || size < kLen) return false;
  // The bound is written as a sum so the unsigned size cannot wrap. With 6 bytes the 4-byte marker
  // is compared at offsets 0, 1 and 2.
  for (size_t i = 0; i + kLen <= size; ++i) {
    if (std::memcmp(bytes + i, kMarker, kLen) == 0) return true;
  }
  return false;
}

}  // namespace konsol
