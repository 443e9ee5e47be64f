#pragma once
// The main window's rules: which menu commands a link and a unit allow, the unit list's
// identity and status rows, the peer notice per link, and the unit report.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "legacy/console/binding.h"
#include "legacy/console/config/modem_version.h"
#include "legacy/console/unit_state.h"
#include "legacy/qlp_protocol/link_types.h"

namespace konsol {

// ---- Menu state ------------------------------------------------------------------------------
struct MenuInputs {
  bool enable = false;
  int32_t linkKind = kLinkNone;
  uint8_t simFlag = 0;
  int32_t modelIndex = 0;
  int32_t modemVersion = 0;  // ModemVersionNumber
};

struct MenuItemState {
  uint16_t command;
  bool enabled;
  bool operator==(const MenuItemState&) const = default;
};

enum class MenuPreset { PacedSerial, RemoteUnit, Offline };

// Every command the menu rules handle, in table order, with its state.
std::vector<MenuItemState> MenuStates(const MenuInputs& in);
std::vector<MenuItemState> PresetStates(MenuPreset preset);
// The command ids the rules handle (the same order).
const std::vector<uint16_t>& MenuRuleCommands();

// major * 100 + minor after "_V" in the modem version text; 0 without "_V".

// Command numbers of the unit commands the main window sends itself.
enum UnitCommand : int32_t {
  LCMD_READ_IDENTITY = 2,
  LCMD_WRITE_CONFIG = 5,
  LCMD_CLEAR_POSITIONS = 6,
  LCMD_PANIC_OFF = 7,
  LCMD_POWER_OFF = 8,
  LCMD_RESET_UNIT = 9,
  LCMD_DISARMED_MODE = 28,
  LCMD_PARKING_MODE = 29,
  LCMD_USB_HANDSHAKE = 34,
  LCMD_READ_ICCID = 40,
  LCMD_HEARTBEAT = 49,
  LCMD_IGNITION_CALIBRATE = 52,
  LCMD_PANIC_ON = 53,
  LCMD_SEAL_ON = 54,
  LCMD_SEAL_OFF = 55,
};

// A menu command the main window answers by sending one unit command.
struct OneShotCommand {
  uint16_t menuCommand;
  int32_t unitCommand;
  enum Argument { None, ByteFive, ParkingByte } argument;
  bool needsAntiTheft;  // greyed by the configuration: message 401 instead
  int parking;          // ParkingRequested for 32819 / 32820, else -1
};
// The row of a menu command, or null.
const OneShotCommand* FindOneShotCommand(uint16_t menuCommand);
inline constexpr size_t kAntiTheftEnableOffset = 912;

// ---- Unit identity ---------------------------------------------------------------------------
// UnitInfoCopy: the readout's identity block and the SIM flag after it.
inline constexpr size_t kUnitInfoSize = kUnitInfoCopySize;
inline constexpr size_t kSimFlagOffset = kInfoSimFlag;

struct UnitIdentity {
  std::u16string productName, moduleId, modemVersion, applicationVersion, wirelessVersion, imsi, imei;
  uint8_t simFlag = 0;
};

// Each text read inside its own field (wide, up to its zero or its field's end), so an
// unterminated field never runs into the next one.
UnitIdentity ReadUnitIdentity(const uint8_t* info, size_t size);
// Wide text of at most maxChars characters at data, up to its zero.
std::u16string WideField(const uint8_t* data, size_t maxChars);

// The identity fields (InfoField, kModuleIdField ...) are those of unit_state.h.
static_assert(kImeiField.offset + 2 * kImeiField.chars == kSimFlagOffset);
static_assert(kProductNameField.offset + 2 * kProductNameField.chars <= kImsiField.offset);

// Configuration reference text (wide, 66 bytes at 0x3C7) inside the configuration image.
inline constexpr size_t kReferenceTextSize = 2 * kReferenceTextChars;
static_assert(kReferenceTextOffset == 0x3C7 && kReferenceTextSize == 66);
// The reference text of a configuration image of imageSize bytes, read inside its field.
std::u16string ReferenceText(const uint8_t* image, size_t imageSize);

// Strings by id from the resource library.
using TextSource = std::function<std::u16string(int id)>;

// Column 1 of rows 0 to 7 of the unit list.
std::vector<std::u16string> IdentityColumn(const UnitIdentity& id, const TextSource& texts);
// SIM status text id of a SIM flag, 0 for none.
int SimStatusTextId(uint8_t simFlag);

bool PeerHasAddress(const qlp::LinkPeerRecord& peer);
// Row 8 of the unit list.
std::u16string StatusRowText(int32_t linkKind, const qlp::LinkPeerRecord& peer, const TextSource& texts);

// ---- Peer notice (1131) ----------------------------------------------------------------------
enum class PeerAction {
  None,
  UpdateMenuEnabled,
  UpdateMenuGreyed,
  SendIdentityRequest,
  StartIdentityTimer,
  PacedPreset,
  OfflinePreset
};

struct PeerNoticeResult {
  PeerAction action = PeerAction::None;
  bool identityAsked = false;
};

// What a peer notice does on a link; identityAsked is the UDP link's "asked for this peer".
PeerNoticeResult OnPeerNotice(int32_t linkKind, const qlp::LinkPeerRecord& previous, const qlp::LinkPeerRecord& peer,
                              bool identityAsked);

// ---- Unit report -----------------------------------------------------------------------------
// "%s_%04d%02d%02d_%02d%02d%02d" with the module id and the local time.
std::u16string ReportFileName(const std::u16string& moduleId, int year, int month, int day, int hour, int minute,
                              int second);
// Converts a wide text to the ANSI code page.
using AnsiConverter = std::function<std::string(const std::u16string&)>;
// The report's bytes: label and value lines, then the configuration reference.
std::string ReportText(const UnitIdentity& id, const std::u16string& referenceText, const TextSource& texts,
                       const AnsiConverter& toAnsi);

}  // namespace konsol
