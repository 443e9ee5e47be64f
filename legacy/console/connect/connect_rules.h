#pragma once
// The connect dialog's rules: which link it opens for the saved choice and for each entry of
// its link list, the key rule, the serial ports each link lists, and which notifications end
// it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/serial_comm.h"

namespace konsol {

// Saved link choices (CurFunc of ksq.ini).
enum SavedLink : int32_t {
  kSavedOffline = 0,
  kSavedUart = 1,
  kSavedUsb = 2,
  kSavedTcpServer = 4,
  kSavedUdpServer = 5,
};
// Positions of the link list when the user chooses.
enum LinkPosition : int32_t {
  kPositionUsb = 0,
  kPositionUart = 1,
  kPositionServer = 2,
  kPositionPacedSerial = 3,
  kPositionPhoneBridge = 4,
  kPositionOffline = 5,
};

// The console's offline kind (no library link).
constexpr int32_t kLinkKindOffline = 8;
constexpr int32_t kUsbBaud = 921600;
constexpr int32_t kPacedBaud = 115200;
constexpr int32_t kAdbLocalPort = 7555;
constexpr int32_t kAdbPhonePort = 8028;

// How the dialog connects.
enum class ConnectAction {
  None,         // not a link the dialog opens
  Offline,      // kind 8, 1131 to the main window, close with OK
  OpenAndRead,  // open (attempts) then read the identity and wait for 1125
  OpenServer,   // open once, close with OK
  PhoneBridge,  // start the bridge, open kind 7, read the identity
};
struct ConnectPlan {
  ConnectAction action = ConnectAction::None;
  int32_t linkKind = 0;  // CurrentLinkKind
  // The LinkOpenRecord's kind, port and baud (its callback is the console's).
  int32_t kind = 0, port = 0, baud = 0;
  int attempts = 0;
};

// The saved choice and ReadLinkSettings' outputs.
ConnectPlan PlanForSavedLink(int32_t savedLink, int32_t serverPort, int32_t comPort, int32_t uartSpeed);

// What the user chose in the dialog (texts as the lists show them).
struct LinkChoice {
  int32_t position = 0;
  std::u16string portText;         // port list (COMn), or for the server link its mode ("TCP"/"UDP")
  int32_t serverModePosition = 0;  // server link: 0 UDP, 1 TCP
  std::u16string speedText;        // speed list (UART), or the port number (server link)
};
ConnectPlan PlanForChoice(const LinkChoice& choice);

// The string naming the saved link in the one-entry list; 0 when none.
uint32_t SavedLinkName(int32_t savedLink);

// The key check: exactly 32 hexadecimal digits, none of its 16 pairs "00".
bool KeyRuleOk(const std::u16string& key);

// Ports a link position lists: USB ports for USB, serial ports for UART and paced serial.
enum class PortFilter { None, Usb, Serial };
PortFilter PortFilterFor(int32_t position);
// The data of every value whose name holds the filter's device text, in order.
std::vector<std::u16string> PortsFor(PortFilter filter, const std::vector<kn::SerialCommValue>& values);
// The entry naming the saved COM port, else 0; -1 for none.
int SelectedPort(const std::vector<std::u16string>& ports, int32_t savedComPort);

// A notification routed to the connect dialog while it waits.
enum class ConnectNotifyAction { Ignore, IdentityRead, Fail };
struct ConnectNotifyOutcome {
  ConnectNotifyAction action;
  uint32_t message = 0;  // Fail: shown with the error icon before Cancel
};
// Only the identity (1125) and the library's statuses (1126, 1130, 1148) end the dialog; a
// position report or any other notice that arrives first is not an answer to it.
ConnectNotifyOutcome ConnectNotify(uint32_t notification);

// The remote-unit dialog's "Conectado": a unit chosen, a key of 32 characters 0-9/A-F
// (upper case), a sleep time of at most 65535 (read without wrapping). 0 accepts; else the
// message and whether the key (else the sleep time) takes the focus.
struct ScanVerdict {
  uint32_t message = 0;
  bool focusKey = false, focusSleep = false;
};
ScanVerdict CheckScanConnect(bool unitSelected, const std::u16string& key, const std::u16string& sleepText);
constexpr uint32_t kMaxSleepSeconds = 65535;

// After the dialog: the password prompt runs for a protected unit on UART or USB only.
bool NeedsPasswordPrompt(uint8_t passwordFlag, int32_t currentLinkKind);

// The phone bridge's marker in temp.txt: only this much of the file is read.
constexpr size_t kAdbMarkerReadLimit = 4096;
// More than 3 bytes read and the marker among them.
bool AdbMarkerFound(const uint8_t* bytes, size_t size);

// A decimal port text read as far as its digits go ("8028", "COM7" gives 0).
int32_t ReadPortText(const std::u16string& text);

}  // namespace konsol
