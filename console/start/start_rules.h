#pragma once
// What the start dialog and the link dialogs offer and show, as plain rules: the link
// types and languages of each group, the controls each link type needs, the baud rates,
// the server-port text and the serial ports of the registry.
#include <cstdint>
#include <string>
#include <vector>

#include "common/serial_comm.h"
#include "console/lang/ids_start.h"

namespace kn {

struct ConsoleState;

// Entries of the start dialog's combo boxes carry their value as item data.
struct Offer {
  int32_t value;      // LinkType or language index
  uint32_t stringId;  // text of the entry
};

// Legacy group: the link types of StartDialogLinkTable among 0..5; current group: every link type
// 0..7 whose func.ini flag is exactly 1.
std::vector<Offer> LinkOffers(int group, const ConsoleState& state);
// The languages present for the group (LegacyLanguagePresent for group 0).
std::vector<Offer> LanguageOffers(int group, const ConsoleState& state);
// Index of the entry whose value equals current, else 0; -1 for no entries.
int PickOffer(const std::vector<Offer>& offers, int32_t current);

enum class PortFill { None, Every, UsbOnly };
struct LinkControls {
  bool serverPortShown, serverPortEnabled;
  bool comPortShown, comPortEnabled;
  PortFill comPortFill;
  bool baudEnabled, baudFill;
};
// Which of server port (1004), COM port (1012) and baud rate (1013) the link type needs.
LinkControls LinkControlsFor(int group, int32_t curFunc);

// The rates offered, with their value as item data.
constexpr int32_t kBaudRates[5] = {9600, 19200, 38400, 57600, 115200};
// Index of the rate equal to uartSpeed, else 0.
int PickBaudRate(int32_t uartSpeed);

// The server-port text (at most its first 19 characters) read as an unsigned decimal
// number; no range check, and a text that is not a number gives 0.
int32_t ParseServerPort(const std::u16string& text);

struct PortEntry {
  std::u16string text;  // the data text
  int32_t number;       // SerialPortNumber of it
};
// The ports a list shows: every value, or for USB only those whose name contains
// "\Device\USBSER".
std::vector<PortEntry> PortEntries(const std::vector<SerialCommValue>& values, bool usbOnly);
// Index of the port numbered comPort, else -1.
int PickPort(const std::vector<PortEntry>& ports, int32_t comPort);

// "V%.2f" of version / 100 (117 -> "V1.17").
std::u16string FormatPluginVersion(int32_t version);

// RunStartDialog's answer.
enum StartOutcome : int {
  StartCancelled = 0,  // or the dialog could not be made
  StartShowAgain = 1,
  StartCurrentGroup = 2,
  StartLegacyGroup = 3,
};
StartOutcome StartDialogOutcome(bool endedWithOk, bool showAgain, int group);
// RunMainWindow's answer.
enum MainOutcome : int { MainClosed = 0, MainShowAgain = 1, MainClosedWithOk = 2 };
MainOutcome MainWindowOutcome(bool endedWithOk, bool showAgain);

}  // namespace kn
