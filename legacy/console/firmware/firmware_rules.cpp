#include "legacy/console/firmware/firmware_rules.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "legacy/console/config/modem_version.h"
#include "legacy/console/unit_state.h"

namespace konsol {

namespace {

// A terminated wide text of at most `bytes` bytes.
std::u16string InfoText(const uint8_t* info, size_t offset, size_t bytes) {
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    uint16_t c;
    std::memcpy(&c, info + offset + i, 2);
    if (c == 0) break;
    out.push_back(char16_t(c));
  }
  return out;
}

constexpr FirmwareDevice kDevices[] = {
    {1, 2097152, 2399999, 0, 0, 0, 0, false, u"VEK500"},
    {2, 3145728, 3399999, 0, 0, 1, 1, false, u"VEK501"},
    {3, 4194304, 5242879, 0, 0, 2, 2, false, u"VEK550"},
    {4, 5242880, 6291455, 0, 0, 3, 3, false, u"VEK551"},
    {5, 1500000, 2097151, 0, 0, 4, 4, false, u"VEK520"},
    {6, 4194304, 5242879, 0, 0, 7, 8, false, u"VEK550+"},
    {7, 5242880, 6291455, 0, 0, 9, 9, false, u"VEK551+"},
    {8, 2097152, 2399999, 0, 0, 5, 5, false, u"VEK500+"},
    {9, 3145728, 3399999, 0, 0, 6, 6, false, u"VEK501+"},
    {10, 1000000, 1199999, 0, 0, 10, 10, false, u"iVEK"},
    {11, 1200000, 1399000, 8000000, 8499999, 12, 12, true, u"VEK540"},
    {12, 1399001, 1499999, 0, 0, 14, 14, true, u"VEK541"},
    {13, 2400000, 3145727, 0, 0, 19, 19, false, u"VEK500N"},
    {14, 3400000, 4194303, 0, 0, 20, 20, false, u"VEK501N"},
};

struct PartKeys {
  const char16_t* name;
  const char16_t* version;
  uint8_t type;
};
constexpr PartKeys kParts[kFirmwarePartCount] = {
    {u"Zigbee", u"ZVer", kPartWireless}, {u"App", u"AVer", kPartApplication}, {u"Modem", u"MVer", kPartModem}};

PackageCheck Refused(uint32_t message, const char16_t* name = u"") {
  PackageCheck c;
  c.message = message;
  c.deviceName = name;
  return c;
}

}  // namespace

int32_t ParseVersionNumber(const uint8_t* unitInfoCopy, uint32_t type) {
  size_t offset;
  switch (type) {
    case kPartWireless:
      offset = kInfoWirelessVersion;
      break;
    case kPartApplication:
      offset = kInfoApplicationVersion;
      break;
    case kPartModem:
      offset = kInfoModemVersion;
      break;
    default:
      return 0;
  }
  return ModemVersionNumber(InfoText(unitInfoCopy, offset, qlp::kMainFirmwareText.size));
}

uint32_t ModuleIdNumber(const uint8_t* unitInfoCopy) {
  const std::u16string text = InfoText(unitInfoCopy, kInfoModuleId, qlp::kSerialText.size);
  uint64_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    v = v * 10 + uint64_t(c - u'0');
    if (v > std::numeric_limits<uint32_t>::max()) v = std::numeric_limits<uint32_t>::max();
  }
  return uint32_t(v);
}

FirmwareUnit FirmwareUnitOf(const uint8_t* unitInfoCopy, uint8_t modelIndex) {
  FirmwareUnit u;
  u.moduleId = ModuleIdNumber(unitInfoCopy);
  u.model = modelIndex;
  u.wireless = ParseVersionNumber(unitInfoCopy, kPartWireless);
  u.application = ParseVersionNumber(unitInfoCopy, kPartApplication);
  u.modem = ParseVersionNumber(unitInfoCopy, kPartModem);
  return u;
}

const FirmwareDevice* FindFirmwareDevice(int32_t device) {
  for (const FirmwareDevice& d : kDevices)
    if (d.device == device) return &d;
  return nullptr;
}

bool ModemRulePasses(int32_t unitModem, int32_t packageModem) {
  const int32_t u = unitModem / 100, p = packageModem / 100;
  return u == p || (u == 2 && p == 3);
}

size_t FirmwarePartIndex(uint8_t type) { return type == kPartWireless ? 0 : type == kPartApplication ? 1 : 2; }

PackageCheck CheckLegacyFirmwarePackage(const std::u16string& packagePath, const FirmwareUnit& unit,
                                        FirmwarePackageSource& source) {
  // Without a folder the part names would be taken from wherever the process runs.
  const size_t slash = packagePath.rfind(u'\\');
  if (slash == std::u16string::npos) return Refused(kStrInvalidPackage);
  const std::u16string folder = packagePath.substr(0, slash + 1);

  const int32_t device = source.ReadInt(u"Device");
  bool forced = false;
  if (device == kAnyUnitDevice) {
    forced = true;
  } else if (const FirmwareDevice* d = FindFirmwareDevice(device)) {
    const bool inRange = (unit.moduleId >= d->low && unit.moduleId <= d->high) ||
                         (d->high2 && unit.moduleId >= d->low2 && unit.moduleId <= d->high2);
    const bool model = unit.model == d->model || unit.model == d->model2;
    if (!inRange || !model || (d->modemRule && !ModemRulePasses(unit.modem, source.ReadInt(u"MVer"))))
      return Refused(kStrOtherModule, d->name);
  } else {
    return Refused(kStrInvalidPackage);
  }

  PackageCheck c;
  const int32_t unitVersions[kFirmwarePartCount] = {unit.wireless, unit.application, unit.modem};
  for (size_t i = 0; i < kFirmwarePartCount; ++i) {
    const std::u16string name = source.ReadText(kParts[i].name);
    if (name.empty()) continue;
    // A path that does not fit is refused rather than cut to another file's name.
    if (folder.size() + name.size() > kFirmwarePathChars) return Refused(kStrInvalidPackage);
    c.paths[i] = folder + name;
    if (!source.CanRead(c.paths[i])) continue;
    if (forced || source.ReadInt(kParts[i].version) != unitVersions[i]) c.pending |= kParts[i].type;
  }
  c.applicationWithModem = (c.pending & kPartApplication) && (c.pending & kPartModem) ? 1 : 0;

  if ((c.pending & kPartApplication) && !(c.pending & kPartModem) && !forced) {
    for (int32_t n = 1;; ++n) {
      const std::u16string key = u"ModemVer" + [](int32_t v) {
        std::u16string s;
        for (char c : std::to_string(v)) s.push_back(char16_t(c));
        return s;
      }(n);
      const int32_t v = source.ReadInt(key.c_str());
      if (v == 0) return Refused(kStrModemIncompatible);
      if (v == unit.modem) break;
    }
  }
  if (c.pending == 0) return Refused(kStrNoNewFirmware);
  c.ok = true;
  return c;
}

UploadActions FirmwareUpload::Start(const PackageCheck& check, int32_t linkKind) {
  running_ = true;
  restartExpected_ = false;
  cancelSent_ = false;
  pending_ = check.pending;
  applicationWithModem_ = check.applicationWithModem;
  return Next(false, linkKind);
}

UploadActions FirmwareUpload::PartRefused(int32_t linkKind) {
  if (!running_) return {};
  return Next(true, linkKind);
}

UploadActions FirmwareUpload::Next(bool failed, int32_t linkKind) {
  UploadActions a;
  if (failed) pending_ = 0;
  a.setStatus = true;
  if (pending_ & kPartWireless) {
    a.sendType = kPartWireless;
    a.flag = 0;
    a.status = kStrUpdatingWireless;
    pending_ &= uint8_t(~kPartWireless);
    return a;
  }
  if (pending_ & kPartApplication) {
    a.sendType = kPartApplication;
    a.flag = applicationWithModem_;
    a.status = kStrUpdatingApplication;
    pending_ &= uint8_t(~kPartApplication);
    restartExpected_ = true;
    return a;
  }
  if (pending_ & kPartModem) {
    a.sendType = kPartModem;
    a.flag = applicationWithModem_;
    a.status = kStrUpdatingModem;
    pending_ &= uint8_t(~kPartModem);
    restartExpected_ = true;
    return a;
  }
  a.enableStart = true;
  a.status = 0;
  running_ = false;
  cancelSent_ = false;
  if (failed) {
    a.message = kStrUpdateFailed;
    a.icon = kIconStop;
  } else if (restartExpected_ && (linkKind == kLinkUart || linkKind == kLinkUsb)) {
    a.closeLink = true;
    a.message = kStrUpdatedPressOk;
    a.icon = kIconWarning;
    a.end = UploadActions::kEndOk;
  } else if (restartExpected_) {
    a.message = kStrUpdatedRestarting;
    a.icon = kIconWarning;
  } else {
    a.message = kStrUpdated;
    a.icon = kIconInformation;
    a.end = UploadActions::kEndCancel;
  }
  restartExpected_ = false;
  return a;
}

UploadActions FirmwareUpload::OnNotify(uint32_t id, intptr_t value, int32_t linkKind) {
  UploadActions a;
  // Events of a transfer this dialog is not running (another dialog's, or after a
  // cancel) change nothing.
  if (!running_) return a;
  switch (id) {
    case kFwStarted:
      a.setRange = a.setPosition = true;
      a.range = uint32_t(value);
      a.position = 0;
      return a;
    case kFwProgress:
      a.setPosition = true;
      a.position = uint32_t(value);
      return a;
    case kFwDone:
      return Next(false, linkKind);
    case kFwLinkError:
      pending_ = 0;
      return Next(true, linkKind);
    case kFwCancelled:
      pending_ = 0;
      running_ = false;
      cancelSent_ = false;
      restartExpected_ = false;
      a.end = UploadActions::kEndCancel;
      return a;
    default:
      return a;
  }
}

UploadActions FirmwareUpload::OnCancelButton() {
  UploadActions a;
  if (!running_ || cancelSent_) {
    // Nothing runs, or the cancel went out and no answer may ever come (a refused or
    // dropped part, a silent link): the second press closes.
    running_ = false;
    a.end = UploadActions::kEndCancel;
    return a;
  }
  a.sendCancel = true;
  cancelSent_ = true;
  pending_ = 0;  // a part that is ending still ends and is reported
  return a;
}

UploadActions FirmwareUpload::OnCloseBox() {
  UploadActions a;
  if (running_ && !cancelSent_) a.sendCancel = true;
  running_ = false;
  pending_ = 0;
  a.end = UploadActions::kEndCancel;
  return a;
}

}  // namespace konsol
