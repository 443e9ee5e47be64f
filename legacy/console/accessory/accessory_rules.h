#pragma once
// The accessory configuration exchange: the 248-byte record the unit relays, the dialog's
// states and the controls each allows, reading the fields back, and the settings list of
// type-36 accessories. Plain functions; the dialogs map them onto controls.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace konsol {

constexpr size_t kAccessoryRecordSize = 248;
using AccessoryRecord = std::array<uint8_t, kAccessoryRecordSize>;

// Record offsets.
constexpr size_t kAccCheck = 0, kAccLength = 1, kAccProtocol = 2, kAccType = 3, kAccRadio = 4, kAccAddress = 8,
                 kAccKey = 12, kAccCalibration = 28, kAccVoltageLimit = 30, kAccListCounts = 32, kAccBroadcast = 33,
                 kAccParent = 40, kAccSyncList = 64, kAccBroadcastList = 124, kAccModuleText = 184, kAccRetries = 202,
                 kAccFlags = 204, kAccSleep = 206, kAccAutoArm = 208, kAccViolation = 210, kAccHostInterval = 211;
constexpr uint32_t kAccMaxInterval = 15;  // bits 0-3 of byte 33
constexpr size_t kAccKeyBytes = 16, kAccListCapacity = 15, kAccModuleTextBytes = 18;
static_assert(kAccKey + kAccKeyBytes == kAccCalibration);
static_assert(kAccSyncList + 4 * kAccListCapacity == kAccBroadcastList);
static_assert(kAccBroadcastList + 4 * kAccListCapacity == kAccModuleText);
static_assert(kAccModuleText + kAccModuleTextBytes == kAccRetries);
static_assert(kAccHostInterval < kAccessoryRecordSize);
// Lengths of a received record the dialog takes.
constexpr size_t kAccMinLength = 44, kAccMaxLength = kAccessoryRecordSize;
// The part the settings dialog hands back.
constexpr size_t kAccSpecFrom = 64;

// XOR of bytes 1 to L - 1 (L = byte 1), never past the record's last byte; 0 when L < 2.
uint8_t AccessoryCheckByte(const AccessoryRecord& record);

// Control ids of dialog 154.
enum AccControl : int {
  kAccEditParent = 1124,
  kAccCheckParentLink = 1125,
  kAccCheckReviewUserKey = 1127,
  kAccCheckReviewDefaultKey = 1145,
  kAccListBroadcast = 1109,
  kAccListSync = 1128,
  kAccEditRadioOutput = 1117,
  kAccEditCalibration = 1122,
  kAccEditVoltageLimit = 1123,
  kAccEditKey = 1132,
  kAccEditTarget = 1121,
  kAccEditTargetKey = 1134,
  kAccButtonSend = 1135,
  kAccEditInterval = 1138,
  kAccButtonSpec = 1221,
  kAccEditAddress = 1219,
  kAccEditType = 1216,
  kAccEditProtocol = 1223,
  kAccEditChannel = 1226,
  kAccButtonOk = 1129,
  kAccButtonCancel = 1130,
};

enum AccState : int32_t { kAccIdle = 0, kAccWaitRecord = 1, kAccEditing = 2, kAccWaitResult = 3, kAccDone = 4 };

// Strings of the exchange.
enum AccString : uint32_t {
  kStrAccCaptionOk = 572,
  kStrAccCaptionConfigure = 573,
  kStrAccCaptionContinue = 574,
  kStrAccBadValue = 205,
  kStrAccBadTarget = 554,
  kStrAccBadTargetKey = 555,
  kStrAccBadRadioOutput = 558,
  kStrAccBadChannel = 559,
  kStrAccBadVoltageLimit = 560,
  kStrAccBadInterval = 561,
  kStrAccBadParent = 562,
  kStrAccDone = 388,
  kStrAccCancelled = 389,
  kStrAccFailed = 390,
  kStrAccModuleTextTooLong = 551,
  kStrAccBadAutoArm = 552,
  kStrAccBadSleep = 553,
  kStrAccTrue = 584,
  kStrAccFalse = 585,
  kStrAccUnknownType = 575,
  kStrAccLq500 = 580,
  kStrAccColumnIndex = 590,
  kStrAccColumnId = 591,
  kStrAccColumnItem = 587,
  kStrAccColumnValue = 588,
  kStrAccColumnInfo = 589,
};

// Every control the state rules touch (besides Cancel, always enabled).
inline constexpr int kAccRuledControls[] = {kAccEditTarget,
                                            kAccEditTargetKey,
                                            kAccButtonSend,
                                            kAccEditRadioOutput,
                                            kAccEditChannel,
                                            kAccEditKey,
                                            kAccEditVoltageLimit,
                                            kAccCheckParentLink,
                                            kAccEditParent,
                                            kAccEditInterval,
                                            kAccCheckReviewDefaultKey,
                                            kAccCheckReviewUserKey,
                                            kAccListBroadcast,
                                            kAccListSync,
                                            kAccEditAddress,
                                            kAccEditType,
                                            kAccEditProtocol,
                                            kAccEditCalibration};

struct AccControlRules {
  std::vector<int> enabled;  // of kAccRuledControls; the others disabled
  bool specShown = false;    // 1221
  uint32_t okCaption = kStrAccCaptionOk;
  bool okEnabled = false;
};
AccControlRules AccessoryControlRules(int32_t state, uint8_t type);

// "Enviar": the target address and key, or the message of the field at fault.
struct AccTarget {
  uint32_t address = 0;
  uint8_t key[kAccKeyBytes] = {};
};
struct AccRefusal {
  int control;
  uint32_t message;
};
struct AccTargetResult {
  std::optional<AccTarget> target;
  AccRefusal refusal{0, 0};
};
AccTargetResult ReadAccessoryTarget(const std::u16string& address, const std::u16string& key);
// Command 23's 20 argument bytes.
std::array<uint8_t, 20> InfoTargetRecord(const AccTarget& target);

// The two address lists of a type-36 accessory.
struct AccAddressList {
  uint32_t ids[kAccListCapacity] = {};
  uint8_t count = 0;
};
struct AccLists {
  AccAddressList broadcast, sync;
};

// The list menu's edits; false when the list is full or the index is out of range. Unused
// entries stay zero, so the record takes the list as it stands.
bool AccListAppend(AccAddressList& list, uint32_t id);
bool AccListReplace(AccAddressList& list, size_t index, uint32_t id);
bool AccListRemove(AccAddressList& list, size_t index);

// A record arrived (length bytes of block): false leaves record and lists alone (a length
// outside 44 to 248). Otherwise the bytes go over the start of the record and both lists are
// cleared, then filled from a type-36 record.
bool TakeAccessoryRecord(AccessoryRecord& record, AccLists& lists, const uint8_t* block, size_t length);

// The texts the fields show.
struct AccFieldTexts {
  std::u16string address, type, protocol, radioOutput, channel, calibration, voltageLimit, key, parent, interval;
  bool parentLink = false, reviewUserKey = false, reviewDefaultKey = false;
};
AccFieldTexts AccessoryFieldTexts(const AccessoryRecord& record);
// A list row's texts: position from 1, address.
std::u16string AccListIndexText(size_t index);
std::u16string AccListIdText(uint32_t id);

// Reading the fields back into the record, in order; stops at the first refused field
// (the fields before it stay written).
struct AccFieldInput {
  std::u16string radioOutput, channel, voltageLimit, key, interval, parent;
  bool parentLink = false, reviewUserKey = false, reviewDefaultKey = false;
};
std::optional<AccRefusal> ReadAccessoryFields(AccessoryRecord& record, const AccLists& lists,
                                              const AccFieldInput& input);

// The result of the configuration (event 36): the message, or 0 for a result to ignore.
uint32_t AccessoryResultMessage(uint8_t result);

// Settings of a type-36 accessory (dialog 157).
constexpr uint8_t kAccSpecType = 36;
constexpr size_t kAccSpecRows = 17;
constexpr int kAccSpecModuleTextRow = 11;
enum AccSpecKind : uint8_t { kSpecText = 0, kSpecYesNo = 1 };
struct AccSpecRow {
  uint32_t name;
  uint8_t kind;
  uint32_t remark;  // 0: none
};
extern const AccSpecRow kAccessorySpecTable[kAccSpecRows];
// Flag bit of a yes/no row.
int AccSpecFlagBit(int row);
// The caption string of dialog 157 for a type.
uint32_t AccSpecCaption(uint8_t type);

// 8-bit text of the system code page: wide to bytes (nullopt: not convertible), bytes to wide.
struct AccCodePage {
  std::function<std::optional<std::string>(const std::u16string&)> fromWide;
  std::function<std::u16string(const std::string&)> toWide;
};
// Latin-1 both ways: the portable tests' code page.
AccCodePage Latin1AccCodePage();

// The value texts of the 17 rows (yes/no rows as the given true and false texts).
std::vector<std::u16string> AccSpecValues(const AccessoryRecord& record, const std::u16string& yes,
                                          const std::u16string& no, const AccCodePage& codePage);
// The cell kind of the list's editor: kSpecText, kSpecYesNo or -1 (none).
int AccSpecCellKind(uint8_t type, int row, int column);
// Stores an edited value; the message to show (0: none). A refused value changes nothing.
uint32_t StoreAccSpecValue(AccessoryRecord& record, uint8_t type, int row, const std::u16string& text,
                           const std::u16string& yes, const AccCodePage& codePage);

}  // namespace konsol
