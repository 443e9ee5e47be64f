#pragma once
// The legacy console's process-wide unit state: what the link library's events fill and the
// dialogs read, behind one lock. Windows are opaque handles here, so the rules build and test
// in both trees.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "common/waypoint.h"
#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/config_image.h"
#include "legacy/qlp_protocol/link_types.h"
#include "legacy/qlp_protocol/reply_decoder.h"
#include "legacy/qlp_protocol/unit_readout.h"

namespace konsol {

using WindowHandle = void*;

// The dialogs that receive link events, in the order the events look for an open one.
enum DialogSlot : int {
  kSlotAccTransSend,
  kSlotInputPassword,
  kSlotScanDevice,
  kSlotSelConnectMode,
  kSlotDownload,
  kSlotPositionInfo,
  kSlotLoadPosLog,
  kSlotWayPoint,
  kSlotWayPointEx,
  kSlotZigDevIdEditor,
  kSlotAccConfigureInfo,
  kSlotOutputSet,
  kSlotAccTextProcess,
  kSlotExioOutput,
  kSlotDvrCtrl,
  kDialogSlotCount,
};
// Template id of each slot's dialog.
inline constexpr uint16_t kSlotDialogIds[kDialogSlotCount] = {169, 133, 131, 132, 142, 141, 140, 145,
                                                              172, 135, 154, 151, 166, 170, 171};

// Link kinds as the console opens them.
enum ConsoleLinkKind : int32_t {
  kLinkNone = 0,
  kLinkUart = 1,
  kLinkUsb = 3,
  kLinkTcpServer = 4,
  kLinkUdpServer = 5,
  kLinkPacedSerial = 6,
  kLinkPhoneBridge = 7,
  kLinkOffline = 8,
};

// Identity block of the readout and the SIM flag after it.
constexpr size_t kUnitInfoCopySize = qlp::kUnitInfoBlockSize + 1;
// The identity texts of UnitInfoCopy: offset (readout offset - image size) and size in
// characters. The readout's main firmware is the modem's (its name is the product name, as in
// "R700_Modem"), the second the application's: the order the unit list and the report show.
struct InfoField {
  size_t offset, chars;
};
constexpr InfoField InfoOf(const qlp::ReadoutText& t) {
  return {size_t(t.offset) - qlp::kConfigImageSize, size_t(t.size) / 2};
}
inline constexpr InfoField kModuleIdField = InfoOf(qlp::kSerialText);             // readout 2336
inline constexpr InfoField kModemField = InfoOf(qlp::kMainFirmwareText);          // 2368
inline constexpr InfoField kApplicationField = InfoOf(qlp::kSecondFirmwareText);  // 2496
inline constexpr InfoField kWirelessField = InfoOf(qlp::kWirelessText);           // 2624
inline constexpr InfoField kProductNameField = InfoOf(qlp::kMainFirmwareName);    // 2752
inline constexpr InfoField kImsiField = InfoOf(qlp::kSimIdentityText);            // 2880
inline constexpr InfoField kImeiField = InfoOf(qlp::kModemIdentityText);          // 2944
constexpr size_t kInfoModuleId = kModuleIdField.offset;
constexpr size_t kInfoModemVersion = kModemField.offset;
constexpr size_t kInfoApplicationVersion = kApplicationField.offset;
constexpr size_t kInfoWirelessVersion = kWirelessField.offset;
constexpr size_t kInfoProductName = kProductNameField.offset;
constexpr size_t kInfoProductNameChars = kProductNameField.chars;
constexpr size_t kInfoImsi = kImsiField.offset;
constexpr size_t kInfoImei = kImeiField.offset;
constexpr size_t kInfoSimFlag = qlp::kUnitInfoBlockSize;  // readout 2984
static_assert(kModuleIdField.offset == 0 && kModuleIdField.chars == 16);
static_assert(kModemField.offset == 2368 - 2336 && kApplicationField.offset == 2496 - 2336);
static_assert(kModemField.chars == 64 && kApplicationField.chars == 64 && kWirelessField.chars == 64);
static_assert(kInfoProductName == 416 && kProductNameField.chars == 32 && kInfoSimFlag == 648);
static_assert(kImsiField.chars == 32 && kImeiField.offset + 2 * kImeiField.chars == kInfoSimFlag);

constexpr size_t kMaxWaypointEntries = 2000;
struct WaypointTable {
  uint16_t count;
  uint16_t second;
  qlp::WaypointEntry entries[kMaxWaypointEntries];
};

struct WaypointExTable {
  uint8_t changed;
  uint32_t pointCount;
  uint32_t searchGroup;
  uint32_t loaded;  // records stored; the selected index once the list is complete
  int32_t editIndex;
  uint32_t writeStart;
  uint32_t writeBlock;
  uint8_t records[kMaxWaypointEntries][kn::kWaypointRecordSize];
};

// The four accessory id lists one after the other.
constexpr size_t kAccessoryListTypes = 4;
inline constexpr uint16_t kAccessoryListStart[kAccessoryListTypes] = {0, 8, 5008, 5013};
inline constexpr uint16_t kAccessoryListCapacity[kAccessoryListTypes] = {8, 5000, 5, 48};
constexpr size_t kAccessoryIdCount = 5061;
static_assert(kAccessoryListStart[3] + kAccessoryListCapacity[3] == kAccessoryIdCount);
struct AccessoryIdLists {
  uint32_t ids[kAccessoryIdCount];
  uint16_t totals[kAccessoryListTypes];
  uint16_t expanderCount;
  uint8_t readType;  // 4 = all read
  uint16_t readPosition;
  uint8_t writeType;
  uint16_t writePosition;
  uint16_t writeBlock;
  uint8_t activity;  // IdListActivity: replies outside a read or a write are ignored
};

constexpr size_t kMaxReplyIds = 20;
struct AccessoryIdReply {
  uint16_t total;  // the unit's total for the read type
  uint16_t count;
  uint32_t ids[kMaxReplyIds];
};

struct AccessoryConfigBlock {
  uint8_t length;
  uint8_t bytes[255];
};

constexpr size_t kMaxScannedIds = 256;
struct ScannedUnitIds {
  uint32_t count;
  uint32_t ids[kMaxScannedIds];
};

constexpr size_t kDisplayTextChars = 299;
constexpr size_t kIccidChars = 29;
constexpr size_t kExpanderCount = 5;
constexpr size_t kDvrDataSize = 4096;

struct UnitState {
  qlp::ConfigImage unitConfigImage;
  qlp::ConfigImage workingConfigImage;
  uint8_t unitInfoCopy[kUnitInfoCopySize];
  uint8_t modelIndex;
  int32_t currentLinkKind;
  WindowHandle mainWindow;
  WindowHandle dialogSlots[kDialogSlotCount];
  qlp::LinkPeerRecord linkPeerCopy;
  WaypointTable waypoints;
  WaypointExTable waypointsEx;
  // The 28-byte list dialog's state (0 to 6) and whether a written block awaits its answer.
  int32_t waypointExState;
  uint8_t waypointExAwaiting;
  AccessoryIdReply accessoryIdReply;
  AccessoryIdLists accessoryIdLists;
  AccessoryConfigBlock accessoryConfigBlock;
  uint8_t accessoryConfigResult;
  ScannedUnitIds scannedUnitIds;
  char16_t displayText[kDisplayTextChars + 1];
  uint8_t accessoryTextIndex;
  uint8_t groupInfo[4];
  // The group the accessory-text dialog is reading (its table's current group).
  int32_t textReadGroup;
  uint8_t expanderMasks[kExpanderCount];
  uint8_t dvrData[kDvrDataSize];
  char16_t iccidText[kIccidChars + 1];
  qlp::PositionTextRecord positionTextCopy;
  uint8_t parkingRequested;
  uint8_t eventMaskAsked;
  uint8_t referenceTextChanged;
  // The configuration page write awaiting its confirmation (1137) and the event mask
  // awaiting event 41: a confirmation applies what was sent, not the live working copy.
  uint8_t configWritePending;
  uint8_t eventMaskPending;
  uint8_t eventMaskSent[16];
  qlp::ConfigImage configWriteOpened;
  qlp::ConfigImage configWriteSent;
};
static_assert(std::is_trivially_copyable_v<UnitState>);

// The model row of an unknown product name.
constexpr uint8_t kUnknownModel = 21;

// Start values: everything zero, expander masks unknown (0xFF), model unknown.
void ResetUnitState(UnitState& state);
// What the main window clears when it opens.
void ClearForMainWindow(UnitState& state);

// The guard that hands out the state: holds the lock for its lifetime. The lock may be taken
// again by the thread holding it (the user-interface thread nests readers).
class UnitStateGuard {
 public:
  UnitStateGuard();
  UnitStateGuard(const UnitStateGuard&) = delete;
  UnitStateGuard& operator=(const UnitStateGuard&) = delete;
  UnitState* operator->() { return state_; }
  UnitState& operator*() { return *state_; }

 private:
  std::lock_guard<std::recursive_mutex> hold_;
  UnitState* state_;
};
// The lock itself, for code that must hold it across calls of its own.
std::recursive_mutex& UnitStateLock();
// The state without the lock: only for code already holding it.
UnitState& UnitStateUnlocked();

// A dialog's slot: set when its window is up, cleared when it goes and when the dialog goes.
class DialogSlotBinder {
 public:
  explicit DialogSlotBinder(DialogSlot slot) : slot_(slot) {}
  ~DialogSlotBinder() { Clear(); }
  DialogSlotBinder(const DialogSlotBinder&) = delete;
  DialogSlotBinder& operator=(const DialogSlotBinder&) = delete;
  void Set(WindowHandle window);
  void Clear();
  DialogSlot slot() const { return slot_; }

 private:
  DialogSlot slot_;
  WindowHandle window_ = nullptr;
};

}  // namespace konsol
