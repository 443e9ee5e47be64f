/*
 * Turns console state, link types and registry values into lists, indexes and flags without
 * touching a window. A dialog fills a box from one of the lists and passes the same list to the
 * matching pick function to find the row to select. The pick functions differ when nothing
 * matches: offers and baud rates fall back to the first row, ports give -1. The two outcome
 * functions reduce a dialog's end and its show-again flag to the codes that steer the program's
 * loops.
 */
#include "console/start/start_rules.h"

#include <cstdio>

#include "common/decimal_text.h"
#include "console/core/console_state.h"

namespace kn {

// Offers name their entries by the first string of a run plus the value.
static_assert(IDS_LINK_UART == IDS_LINK_OFFLINE + LinkUart && IDS_LINK_USB == IDS_LINK_OFFLINE + LinkUsb &&
              IDS_LINK_BLUETOOTH == IDS_LINK_OFFLINE + LinkBluetooth &&
              IDS_LINK_TCP_SERVER == IDS_LINK_OFFLINE + LinkTcpServer &&
              IDS_LINK_UDP_SERVER == IDS_LINK_OFFLINE + LinkUdpServer &&
              IDS_LINK_UART_SELFTEST == IDS_LINK_OFFLINE + LinkUartBench &&
              IDS_LINK_USB_SELFTEST == IDS_LINK_OFFLINE + LinkUsbBench);
// LanguageOffers adds the index to the English id, so the language strings need the same fixed
// spacing.
static_assert(IDS_LANGUAGE_PORTUGUESE == IDS_LANGUAGE_ENGLISH + LanguagePortuguese &&
              IDS_LANGUAGE_CHINESE == IDS_LANGUAGE_ENGLISH + LanguageChinese);

// Skipped types leave no gap, so row and value differ: flags 1, 0, 1 for types 0 to 2 give rows 0
// and 1 with values 0 and 2.
std::vector<Offer> LinkOffers(int group, const ConsoleState& state) {
  std::vector<Offer> out;
  if (group == GroupLegacy) {
    for (int32_t i = LinkOffline; i <= LinkUdpServer; ++i)
      if (state.StartDialogLinkTable[i] == 1) out.push_back({i, IDS_LINK_OFFLINE + uint32_t(i)});
  } else {
    for (int32_t i = LinkOffline; i <= LinkUsbBench; ++i)
      if (state.FunctionFlags[i] == 1) out.push_back({i, IDS_LINK_OFFLINE + uint32_t(i)});
  }
  return out;
}

std::vector<Offer> LanguageOffers(int group, const ConsoleState& state) {
  const int32_t* present = group == GroupLegacy ? state.LegacyLanguagePresent : state.LanguagePresent;
  std::vector<Offer> out;
  for (int32_t i = 0; i < 3; ++i)
    if (present[i] == 1) out.push_back({i, IDS_LANGUAGE_ENGLISH + uint32_t(i)});
  return out;
}

// With values 0 and 2, a current of 2 gives row 1 and a current of 5 gives row 0.
int PickOffer(const std::vector<Offer>& offers, int32_t current) {
  if (offers.empty()) return -1;
  for (size_t i = 0; i < offers.size(); ++i)
    if (offers[i].value == current) return int(i);
  return 0;
}

// Legacy with f = 2 enables the COM list, filled with USB ports only, and leaves the baud rate
// off. In the current group the COM list is shown for the same f, but disabled and not filled.
LinkControls LinkControlsFor(int group, int32_t f) {
  LinkControls c{};
  bool server = f == 4 || f == 5;
  c.serverPortShown = c.serverPortEnabled = server;
  c.comPortShown = !server;
  c.comPortFill = PortFill::None;
  if (group == GroupLegacy) {
    c.comPortEnabled = f == 1 || f == 2;
    c.comPortFill = f == 1 ? PortFill::Every : f == 2 ? PortFill::UsbOnly : PortFill::None;
    c.baudEnabled = c.baudFill = f == 1;
  } else {
    c.comPortEnabled = false;
    c.baudEnabled = c.baudFill = f == 1;
  }
  return c;
}

// 57600 gives 3; 14400 is not in the table and gives 0, which selects 9600.
int PickBaudRate(int32_t uartSpeed) {
  for (int i = 0; i < 5; ++i)
    if (kBaudRates[i] == uartSpeed) return i;
  return 0;
}

int32_t ParseServerPort(const std::u16string& text) {
  // Read as the C library reads an unsigned number, but saturating; a sign of minus is not
  // part of a port.
  const DecimalNumber n = ParseDecimalSaturating(std::u16string_view(text).substr(0, 19));
  // A number marked negative becomes 0 whatever its digits.
  return n.negative ? 0 : int32_t(n.magnitude);
}

std::vector<PortEntry> PortEntries(const std::vector<SerialCommValue>& values, bool usbOnly) {
  static const std::u16string kUsb = u"\\Device\\USBSER";
  std::vector<PortEntry> out;
  for (const SerialCommValue& v : values) {
    // Searched anywhere in the name, so a number after the prefix, as in "\Device\USBSER000",
    // still matches.
    if (usbOnly && v.name.find(kUsb) == std::u16string::npos) continue;
    out.push_back({v.data, SerialPortNumber(v.data)});
  }
  return out;
}

int PickPort(const std::vector<PortEntry>& ports, int32_t comPort) {
  for (size_t i = 0; i < ports.size(); ++i)
    if (ports[i].number == comPort) return int(i);
  return -1;
}

std::u16string FormatPluginVersion(int32_t version) {
  // The longest result, "V-21474836.48", has 13 characters and fits.
  char buf[32];
  std::snprintf(buf, sizeof buf, "V%.2f", double(version) / 100.0);
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

// Cancelling outranks show-again, and the group counts only when neither applies.
StartOutcome StartDialogOutcome(bool endedWithOk, bool showAgain, int group) {
  if (!endedWithOk) return StartCancelled;
  if (showAgain) return StartShowAgain;
  return group == GroupCurrent ? StartCurrentGroup : StartLegacyGroup;
}

MainOutcome MainWindowOutcome(bool endedWithOk, bool showAgain) {
  if (!endedWithOk) return MainClosed;
  return showAgain ? MainShowAgain : MainClosedWithOk;
}

}  // namespace kn
