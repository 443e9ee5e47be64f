#pragma once
// The main window's rules: which device menu entries a unit's link and capabilities allow,
// the identity rows it shows, and the text file it saves them to.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kn {

enum class MenuState { On, Grey, Removed };
struct MenuEntryState {
  uint32_t command;
  MenuState state;
};

// The device menu commands the table sets, in order.
extern const uint32_t kDeviceMenuCommands[25];

struct MenuContext {
  bool hasRow = false;
  int32_t linkType = 0;
  const uint8_t* deviceInfo = nullptr;  // cap[k] is byte 248 + k; null: all zero
  bool gpsFieldTest = false;
};
std::vector<MenuEntryState> DeviceMenuStates(const MenuContext& context);

constexpr int kInfoRows = 11;
// Labels of the information list's rows.
extern const uint32_t kInfoLabels[kInfoRows];

struct InfoTexts {
  std::function<std::u16string(uint32_t stringId)> load;
  std::function<std::u16string(uint32_t modelCode, uint8_t variant)> modelVariant;
  // An ANSI text field (at most `width` bytes, up to its terminator) in the ANSI code page.
  std::function<std::u16string(const uint8_t* field, int width)> ansi;
};

struct InfoContext {
  bool hasRow = false;
  const uint8_t* deviceInfo = nullptr;  // 276 bytes of the row's session
  int32_t linkType = 0;
  int32_t portNumber = 0;
};

struct InfoRowsResult {
  std::u16string values[kInfoRows];
  bool identity = false;  // the unit's identity is shown (the save button is enabled)
};
InfoRowsResult BuildInfoRows(const InfoContext& context, const InfoTexts& texts);

// "P%.1f" or "P%d" of the hardware byte / 10.
std::u16string FormatHardware(uint8_t h);
// Row 10: the link.
std::u16string LinkText(int32_t linkType, bool hasRow, int32_t portNumber, const InfoTexts& texts);

// The save file: one "%s:\t\t\t\t%s\r\n" line per row (each text at most 99 characters),
// UTF-16 little endian after the byte-order mark.
std::u16string InfoExportText(const std::u16string labels[kInfoRows], const std::u16string values[kInfoRows]);
std::vector<uint8_t> Utf16FileBytes(const std::u16string& text);
// "%s_%04d%02d%02d_%02d%02d%02d" with the device id text and the local time.
std::u16string InfoExportName(const std::u16string& deviceId, int year, int month, int day, int hour, int minute,
                              int second);

// Whether a link type is one of the self-test ones.
inline bool IsBenchLink(int32_t linkType) { return linkType == 6 || linkType == 7; }
// Password check applies on UART, USB and Bluetooth links.
bool PasswordRequired(int32_t linkType, const uint8_t* deviceInfo);

// The Bluetooth plug-in reports a pairing before it is idle again, so its watcher may refuse
// to start (busy) just after the scan dialog closed: asked again every kBluetoothRetryMs, at
// most kBluetoothRetries times, then treated as a lost Bluetooth link.
constexpr int kBluetoothBusy = -996;
constexpr int kBluetoothRetryMs = 100, kBluetoothRetries = 30;

}  // namespace kn
