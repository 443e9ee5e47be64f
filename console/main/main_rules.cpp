/*
 * Decides what the main window shows and builds the text it saves, without touching any window.
 * Unit data is read at fixed offsets from one information block: identity and texts from the
 * start, status at 236, capability bytes from 248. The menu rules turn link type and capabilities
 * into entry states, and the row rules turn the same block into strings, fetching language and
 * code-page text through the InfoTexts callbacks. Saving takes two steps, InfoExportText for the
 * lines and then Utf16FileBytes for the bytes.
 */
#include "console/main/main_rules.h"

#include <cstdio>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/lang/ids_main.h"
#include "console/lang/ids_start.h"

namespace kn {

// Ends with a zero, where DeviceMenuStates stops, so 24 commands take part. A command added here
// also needs a case in its switch, or it stays grey.
const uint32_t kDeviceMenuCommands[25] = {32787, 32788, 32789, 32790, 32791, 32792, 32793, 32794, 32795,
                                          32796, 32797, 32798, 32799, 32800, 32801, 32802, 32803, 32804,
                                          32805, 32806, 32807, 32808, 32832, 32833, 0};

// The order must match the indexes BuildInfoRows fills, for instance 7 for the status and 10 for
// the link.
const uint32_t kInfoLabels[kInfoRows] = {IDS_INFO_MODEL,  IDS_DEVICE_ID,   IDS_INFO_HARDWARE,  IDS_INFO_TEXT0,
                                         IDS_INFO_TEXT1,  IDS_INFO_TEXT8,  IDS_INFO_BLUETOOTH, IDS_INFO_STATUS,
                                         IDS_INFO_TEXT13, IDS_INFO_TEXT14, IDS_INFO_LINK};

namespace {

// Widens each char by its value, so it suits 7-bit text only.
std::u16string Ascii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

MenuState On(bool on) { return on ? MenuState::On : MenuState::Grey; }

}  // namespace

// Without a row, or on a self-test link, each entry comes out grey, except 32807, which is removed
// when the field test is off.
std::vector<MenuEntryState> DeviceMenuStates(const MenuContext& c) {
  // A missing block leaves all capabilities zero, so entries that depend on one go grey instead of
  // reading through null.
  uint8_t cap[17] = {};
  if (c.deviceInfo)
    for (int k = 0; k < 17; ++k) cap[k] = c.deviceInfo[248 + k];
  const int32_t t = c.linkType;
  // Exactly one of none, offline and linked is true.
  const bool none = !c.hasRow || IsBenchLink(t);
  const bool offline = !none && t == LinkOffline;
  const bool linked = !none && !offline;
  const bool serialLike = t == LinkUart || t == LinkUsb || t == LinkBluetooth;
  const bool net = t == LinkTcpServer || t == LinkUdpServer;
  std::vector<MenuEntryState> out;
  for (uint32_t id : kDeviceMenuCommands) {
    if (!id) break;
    MenuState s = MenuState::Grey;
    switch (id) {
      case 32787:
      case 32788:
      case 32789:
      case 32790:
        s = On(!none);
        break;
      case 32791:
      case 32792:
      case 32793:
        s = On(linked);
        break;
      case 32794:
      case 32795:
        s = On(linked && cap[4]);
        break;
      case 32796:
      case 32797:
      case 32798:
        s = On(linked && cap[5]);
        break;
      case 32799:
        s = On(linked && (cap[0] || cap[1] || cap[2] || cap[3]));
        break;
      case 32800:
      case 32802:
        s = On(linked && cap[6]);
        break;
      case 32801:
        s = On(linked && cap[14]);
        break;
      case 32803:
        s = On(linked && serialLike);
        break;
      case 32804:
        s = On(linked && cap[16]);
        break;
      // Offline, this entry and the next ignore the capabilities; on a link each needs its own
      // byte.
      case 32805:
        s = On(offline || (linked && cap[15]));
        break;
      case 32806:
        s = On(offline || (linked && cap[12]));
        break;
      // Removed makes the caller delete the entry, while the other states only enable or grey it.
      case 32807:
        if (!c.gpsFieldTest)
          s = MenuState::Removed;
        else
          s = On(offline || (linked && (t == LinkUart || t == LinkUsb)));
        break;
      case 32808:
        s = On(linked && net);
        break;
      case 32832:
      case 32833:
        s = On(linked && t == LinkUart);
        break;
      default:
        break;
    }
    out.push_back({id, s});
  }
  return out;
}

// The byte holds tenths: 12 gives "P1.2", while 20 has no remainder and gives "P2".
std::u16string FormatHardware(uint8_t h) {
  char buf[16];
  if (h % 10)
    std::snprintf(buf, sizeof buf, "P%.1f", h / 10.0);
  else
    std::snprintf(buf, sizeof buf, "P%d", h / 10);
  return Ascii(buf);
}

// TCP and UDP return early because they have no COM number. USB on port 3 gives "USB COM3", or
// plain "USB" without a row; an unknown type gives an empty text.
std::u16string LinkText(int32_t t, bool hasRow, int32_t port, const InfoTexts& texts) {
  const char* name = nullptr;
  switch (t) {
    case LinkOffline:
      return texts.load(IDS_LINK_OFFLINE);
    case LinkUart:
    case LinkUartBench:
      name = "UART";
      break;
    case LinkBluetooth:
      name = "BlueTooth";
      break;
    case LinkTcpServer:
      return u"TCP";
    case LinkUdpServer:
      return u"UDP";
    case LinkUsb:
    case LinkUsbBench:
      name = "USB";
      break;
    default:
      return std::u16string();
  }
  if (!hasRow) return Ascii(name);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s COM%d", name, int(port));
  return Ascii(buf);
}

// Only model codes 0 to 2 fill the identity rows. A higher code puts "---" in row 0, leaves the
// rest blank and keeps identity false; the link row is set in every case.
InfoRowsResult BuildInfoRows(const InfoContext& c, const InfoTexts& texts) {
  InfoRowsResult r;
  if (c.hasRow && c.deviceInfo) {
    const uint8_t* d = c.deviceInfo;
    const uint32_t model = Get32(d);
    if (model <= 2) {
      r.identity = true;
      r.values[0] = texts.modelVariant(model, d[217]);
      char id[16];
      std::snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(Get32(d + 4)));
      r.values[1] = Ascii(id);
      r.values[2] = FormatHardware(d[216]);
      r.values[3] = texts.ansi(d + 8, 32);
      r.values[4] = texts.ansi(d + 40, 32);
      r.values[5] = texts.ansi(d + 124, 20);
      r.values[6] = texts.ansi(d + 196, 18);
      static const uint32_t kStatus[10] = {IDS_STATUS_0, IDS_STATUS_1, IDS_STATUS_2, IDS_STATUS_3, IDS_STATUS_4,
                                           IDS_STATUS_5, IDS_STATUS_6, IDS_STATUS_7, IDS_STATUS_8, IDS_STATUS_9};
      const uint32_t status = Get32(d + 236);
      // A status above 9 leaves the row blank, which also keeps the table index in range.
      if (status <= 9) {
        r.values[7] = texts.load(kStatus[status]);
        if (d[248 + 7] == 1) r.values[7] += u" (" + texts.load(IDS_STATUS_SUFFIX) + u")";
      }
      r.values[8] = texts.ansi(d + 144, 20);
      r.values[9] = texts.ansi(d + 164, 20);
    } else {
      r.values[0] = u"---";
    }
  }
  r.values[10] = LinkText(c.linkType, c.hasRow, c.portNumber, texts);
  return r;
}

// An empty value still yields its line, so the file has all eleven rows.
std::u16string InfoExportText(const std::u16string labels[kInfoRows], const std::u16string values[kInfoRows]) {
  std::u16string out;
  for (int i = 0; i < kInfoRows; ++i) {
    out += labels[i].substr(0, 99);
    out += u":\t\t\t\t";
    out += values[i].substr(0, 99);
    out += u"\r\n";
  }
  return out;
}

// Low byte first: "A" (0x0041) becomes 41 00 after the mark FF FE.
std::vector<uint8_t> Utf16FileBytes(const std::u16string& text) {
  std::vector<uint8_t> out = {0xFF, 0xFE};
  for (char16_t c : text) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

// Zero padding keeps the parts at fixed width, so the names of one unit sort by time.
std::u16string InfoExportName(const std::u16string& deviceId, int year, int month, int day, int hour, int minute,
                              int second) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "_%04d%02d%02d_%02d%02d%02d", year, month, day, hour, minute, second);
  return deviceId + Ascii(buf);
}

// A null block or a network link gives false; otherwise a nonzero byte 219 asks for the password.
bool PasswordRequired(int32_t linkType, const uint8_t* deviceInfo) {
  const bool serialLike = linkType == LinkUart || linkType == LinkUsb || linkType == LinkBluetooth;
  return serialLike && deviceInfo && deviceInfo[219] != 0;
}

}  // namespace kn
