#pragma once
// Firmware packages for legacy units: the package check against the connected unit and the
// part-by-part upload as a state machine (events in, actions out). The dialog only maps the
// actions onto its controls and the link library.
#include <cstddef>
#include <cstdint>
#include <string>

namespace konsol {

// Part types of a download, also the bits of the pending parts.
enum FirmwarePart : uint8_t { kPartWireless = 1, kPartApplication = 2, kPartModem = 4 };
constexpr size_t kFirmwarePartCount = 3;
// "Device" of a package for any unit, every present part forced.
constexpr int32_t kAnyUnitDevice = 35810;
// Room of a part path less its terminator.
constexpr size_t kFirmwarePathChars = 259;

enum FirmwareString : uint32_t {
  kStrNoNewFirmware = 191,
  kStrUpdatingApplication = 188,
  kStrUpdatingModem = 190,
  kStrUpdated = 192,
  kStrUpdatedRestarting = 193,
  kStrUpdateFailed = 194,
  kStrUpdatingWireless = 232,
  kStrUpdatedPressOk = 411,
  kStrOtherModule = 593,
  kStrInvalidPackage = 594,
  kStrModemIncompatible = 595,
};
// Message box icons (the MB_ICON values).
enum FirmwareIcon : uint32_t { kIconStop = 0x10, kIconWarning = 0x30, kIconInformation = 0x40 };

// The unit's version of a part (type 1, 2, 4) from its identity block (UnitInfoCopy):
// major * 100 + minor after "_V"; 0 without one or for another type.
int32_t ParseVersionNumber(const uint8_t* unitInfoCopy, uint32_t type);
// The module id text read as an unsigned decimal (saturating; 0 when it starts otherwise).
uint32_t ModuleIdNumber(const uint8_t* unitInfoCopy);

// A row of the Device table; the second range is empty (0, 0) for all but one.
struct FirmwareDevice {
  int32_t device;
  uint32_t low, high, low2, high2;
  uint8_t model, model2;  // model2 == model when only one fits
  bool modemRule;
  const char16_t* name;
};
const FirmwareDevice* FindFirmwareDevice(int32_t device);
// Modem rule: the unit's modem version and the package's "MVer" in hundreds.
bool ModemRulePasses(int32_t unitModem, int32_t packageModem);

// What the check reads: the package's [FIRMWARE] keys and whether a part file opens.
class FirmwarePackageSource {
 public:
  virtual ~FirmwarePackageSource() = default;
  virtual int32_t ReadInt(const char16_t* key) = 0;          // 0 when missing
  virtual std::u16string ReadText(const char16_t* key) = 0;  // empty when missing
  virtual bool CanRead(const std::u16string& path) = 0;
};

struct FirmwareUnit {
  uint32_t moduleId = 0;
  uint8_t model = 0;
  int32_t wireless = 0, application = 0, modem = 0;  // ParseVersionNumber of types 1, 2, 4
};
FirmwareUnit FirmwareUnitOf(const uint8_t* unitInfoCopy, uint8_t modelIndex);

struct PackageCheck {
  bool ok = false;
  uint32_t message = 0;       // refusal string (593 takes `deviceName` for its %s)
  std::u16string deviceName;  // 593 only
  uint8_t pending = 0;        // FirmwarePart bits
  uint8_t applicationWithModem = 0;
  std::u16string paths[kFirmwarePartCount];  // wireless, application, modem
};
PackageCheck CheckLegacyFirmwarePackage(const std::u16string& packagePath, const FirmwareUnit& unit,
                                        FirmwarePackageSource& source);

// Path index of a part type (0..2).
size_t FirmwarePartIndex(uint8_t type);

// What the dialog does after an input. Fields left at their defaults do nothing.
struct UploadActions {
  enum End { kStay, kEndOk, kEndCancel };
  uint8_t sendType = 0;  // send this part (SendFirmwarePart) with `flag`
  uint8_t flag = 0;
  bool sendCancel = false;  // command 3 without argument
  bool setStatus = false;
  uint32_t status = 0;  // 0: empty text
  bool setRange = false, setPosition = false;
  uint32_t range = 0, position = 0;
  bool enableStart = false;  // 1028 and OK on again
  bool closeLink = false;    // before the message
  uint32_t message = 0;
  uint32_t icon = 0;
  End end = kStay;
};

// Notification ids the upload follows.
enum FirmwareNotify : uint32_t {
  kFwStarted = 1127,
  kFwProgress = 1128,
  kFwDone = 1129,
  kFwLinkError = 1130,
  kFwCancelled = 1151,
};

class FirmwareUpload {
 public:
  bool running() const { return running_; }
  uint8_t pending() const { return pending_; }
  bool restartExpected() const { return restartExpected_; }
  bool cancelSent() const { return cancelSent_; }

  // A checked package: the first part goes out.
  UploadActions Start(const PackageCheck& check, int32_t linkKind);
  // The part just asked for was refused by the library (no event will come).
  UploadActions PartRefused(int32_t linkKind);
  UploadActions OnNotify(uint32_t id, intptr_t value, int32_t linkKind);
  // The Cancel button, and the close box (or Escape from the system menu).
  UploadActions OnCancelButton();
  UploadActions OnCloseBox();

 private:
  UploadActions Next(bool failed, int32_t linkKind);

  bool running_ = false, restartExpected_ = false, cancelSent_ = false;
  uint8_t pending_ = 0, applicationWithModem_ = 0;
};

}  // namespace konsol
