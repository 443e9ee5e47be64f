/*
 * Exercises the firmware rules without a window or a link: unit identity texts become numbers, a
 * package is checked against a unit, and the check's result drives the upload's state machine. The
 * package tests feed an in-memory key source and a hand-built unit to one check, then read the
 * verdict, the selected parts as a bit set (wireless 1, application 2, modem 4) and the file
 * paths. The upload tests start from such a result and feed inputs to one object in order, since
 * each answer depends on those before it. Most tests are tables whose rows differ in one fact, so
 * a failing row points at one rule.
 */
#include "legacy/console/firmware/firmware_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "legacy/console/unit_state.h"

namespace konsol {
namespace {

// Copies UTF-16 units to a byte offset and writes no terminator, so the text ends only where the
// bytes after it are already zero. The copy goes through memcpy because the target is a plain byte
// array and the offset need not suit char16_t.
void PutText(uint8_t* info, size_t offset, const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) std::memcpy(info + offset + 2 * i, &text[i], 2);
}

// Zero-filled on creation, which terminates every text shorter than its field and makes each field
// not written read as empty.
struct Info {
  uint8_t bytes[kUnitInfoCopySize] = {};
};

// A version is the number after "_V" times 100 plus the number after the dot: "V3.07" gives 3 *
// 100 + 7 = 307 and "V12.4" gives 12 * 100 + 4 = 1204, so a minor of 4 counts as 04 and not as 40.
TEST(ParseVersionNumber, ReadsEachPartsTextWithinIt) {
  Info info;
  PutText(info.bytes, kInfoWirelessVersion, u"ZB_V3.07_2026");
  PutText(info.bytes, kInfoApplicationVersion, u"APP_V12.4");
  PutText(info.bytes, kInfoModemVersion, u"MDM_V2.05_x");
  EXPECT_EQ(ParseVersionNumber(info.bytes, kPartWireless), 307);
  EXPECT_EQ(ParseVersionNumber(info.bytes, kPartApplication), 1204);
  EXPECT_EQ(ParseVersionNumber(info.bytes, kPartModem), 205);
  // The part argument is a single bit, not an index or a set. 3 and 0 name no one part and give 0,
  // though all three texts are present.
  EXPECT_EQ(ParseVersionNumber(info.bytes, 3), 0);
  EXPECT_EQ(ParseVersionNumber(info.bytes, 0), 0);

  // Text without "_V", or with no digit after it, gives 0, the same as an unknown version. In
  // "_V1_V2.3" the major is 1, the character after it is skipped, and the minor then starts at
  // "V", which is no digit: 1 * 100 + 0 = 100. A huge major stops at the int32_t maximum instead
  // of wrapping.
  struct Case {
    std::u16string text;
    int32_t want;
  } cases[] = {
      {u"", 0},
      {u"NO ZIGBEE", 0},
      {u"x_V", 0},
      {u"x_V7", 700},
      {u"x_V7.", 700},
      {u"_V1_V2.3", 100},  // the first "_V" counts; minor starts one after major
      {u"x_V99999999999.5", 2147483647},
  };
  for (const Case& c : cases) {
    Info i;
    PutText(i.bytes, kInfoModemVersion, c.text);
    EXPECT_EQ(ParseVersionNumber(i.bytes, kPartModem), c.want) << std::string(c.text.begin(), c.text.end());
  }
  // A text filling its whole field (no terminator) is read within it, never past.
  Info full;
  // Fills the 64 characters of the field with nines one at a time. The "_V" must be written
  // afterwards, over the first two, which leaves 62 digits running up to the field's end.
  for (size_t k = 0; k < 64; ++k) PutText(full.bytes, kInfoModemVersion + 2 * k, u"9");
  PutText(full.bytes, kInfoModemVersion, u"_V");
  PutText(full.bytes, kInfoApplicationVersion, u"_V5.1");  // the next field
  EXPECT_EQ(ParseVersionNumber(full.bytes, kPartModem), 2147483647);
}

// Digits count from the first character up to the first one that is not a digit: "12x3" gives 12,
// and "x12" gives 0 because nothing leads. 99999999999 is above the uint32_t range and is held at
// 4294967295.
TEST(ModuleIdNumber, LeadingDigitsSaturating) {
  struct Case {
    std::u16string text;
    uint32_t want;
  } cases[] = {{u"1234567", 1234567}, {u"", 0}, {u"x12", 0}, {u"12x3", 12}, {u"99999999999", 4294967295u}};
  for (const Case& c : cases) {
    Info i;
    PutText(i.bytes, kInfoModuleId, c.text);
    EXPECT_EQ(ModuleIdNumber(i.bytes), c.want);
  }
}

// An in-memory package. A key that is absent reads as 0 or as empty text, and the tests build on
// that: an absent ModemVer entry ends the list just as a written 0 does.
class Package : public FirmwarePackageSource {
 public:
  std::map<std::u16string, int32_t> ints;
  std::map<std::u16string, std::u16string> texts;
  std::set<std::u16string> files;
  int32_t ReadInt(const char16_t* key) override {
    // Recorded before the lookup, so a key that was asked for but is absent still counts as read.
    // The modem list test needs this to see that an empty list was consulted.
    reads.insert(key);
    auto it = ints.find(key);
    return it == ints.end() ? 0 : it->second;
  }
  std::u16string ReadText(const char16_t* key) override {
    auto it = texts.find(key);
    return it == texts.end() ? u"" : it->second;
  }
  // Matches the whole path, so a part is found only if the check joined the package's folder and
  // the file name exactly.
  bool CanRead(const std::u16string& path) override { return files.count(path) != 0; }
  std::set<std::u16string> reads;
};

// A package of all three parts in C:\pkg\, each part at version 100 + its bit.
Package ThreeParts(int32_t device) {
  Package p;
  p.ints = {{u"Device", device}, {u"ZVer", 101}, {u"AVer", 102}, {u"MVer", 104}};
  p.texts = {{u"Zigbee", u"z.bin"}, {u"App", u"a.bin"}, {u"Modem", u"m.bin"}};
  p.files = {u"C:\\pkg\\z.bin", u"C:\\pkg\\a.bin", u"C:\\pkg\\m.bin"};
  return p;
}
// The default versions equal those of ThreeParts, so a unit built with defaults has nothing to
// update. A test changes just the version whose effect it wants to see.
FirmwareUnit Unit(uint32_t id, uint8_t model, int32_t w = 101, int32_t a = 102, int32_t m = 104) {
  FirmwareUnit u;
  u.moduleId = id;
  u.model = model;
  u.wireless = w;
  u.application = a;
  u.modem = m;
  return u;
}

// Both ends of each range are inclusive. A device can have two models (6 takes 7 and 8) or two
// ranges (11), and each such pair has its own row.
TEST(CheckLegacyFirmwarePackage, EachDeviceAtTheEdgesOfItsRangeAndModel) {
  struct Row {
    int32_t device;
    uint32_t low, high;
    uint8_t model;
    const char16_t* name;
  } rows[] = {
      {1, 2097152, 2399999, 0, u"VEK500"},    {2, 3145728, 3399999, 1, u"VEK501"},
      {3, 4194304, 5242879, 2, u"VEK550"},    {4, 5242880, 6291455, 3, u"VEK551"},
      {5, 1500000, 2097151, 4, u"VEK520"},    {6, 4194304, 5242879, 7, u"VEK550+"},
      {6, 4194304, 5242879, 8, u"VEK550+"},   {7, 5242880, 6291455, 9, u"VEK551+"},
      {8, 2097152, 2399999, 5, u"VEK500+"},   {9, 3145728, 3399999, 6, u"VEK501+"},
      {10, 1000000, 1199999, 10, u"iVEK"},    {11, 1200000, 1399000, 12, u"VEK540"},
      {11, 8000000, 8499999, 12, u"VEK540"},  {12, 1399001, 1499999, 14, u"VEK541"},
      {13, 2400000, 3145727, 19, u"VEK500N"}, {14, 3400000, 4194303, 20, u"VEK501N"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.device);
    Package p = ThreeParts(r.device);
    // 999 against the unit's 101 selects the wireless part alone. Without a difference an accepted
    // unit would end in kStrNoNewFirmware, and an application selected alone would also need a
    // modem version list.
    p.ints[u"ZVer"] = 999;  // only the wireless part differs
    for (uint32_t id : {r.low, r.high}) {
      PackageCheck c = CheckLegacyFirmwarePackage(u"C:\\pkg\\f.ini", Unit(id, r.model), p);
      EXPECT_TRUE(c.ok) << id;
      EXPECT_EQ(c.pending, kPartWireless);
    }
    // One step outside either end is refused although the model fits. The name returned is that of
    // the package's device, not the unit's, because it goes into the message.
    for (uint32_t id : {r.low - 1, r.high + 1}) {
      if (r.device == 11 && id == 1399001) continue;  // that is Device 12's, still outside 11
      PackageCheck c = CheckLegacyFirmwarePackage(u"C:\\pkg\\f.ini", Unit(id, r.model), p);
      EXPECT_FALSE(c.ok) << id;
      EXPECT_EQ(c.message, kStrOtherModule);
      EXPECT_EQ(c.deviceName, r.name);
    }
    // The identifier fits and only the model is wrong. The next model number serves as the wrong
    // one, except after 7: 8 also belongs to Device 6, so 11 is used there.
    PackageCheck wrongModel =
        CheckLegacyFirmwarePackage(u"C:\\pkg\\f.ini", Unit(r.low, uint8_t(r.model + 1 == 8 ? 11 : r.model + 1)), p);
    EXPECT_EQ(wrongModel.message, kStrOtherModule);
  }
  // Between Device 11's two ranges.
  Package p = ThreeParts(11);
  // 5000000 lies above 1399000 and below 8000000. The model is right, so this shows that the two
  // ranges are tested separately and not as one span from lowest to highest.
  EXPECT_EQ(CheckLegacyFirmwarePackage(u"C:\\pkg\\f.ini", Unit(5000000, 12), p).message, kStrOtherModule);
}

// The comparison is on the hundreds of the modem versions, not on the full numbers: for Device 12,
// 250 against 201 passes as 2 and 2, while 305 against 299 fails as 3 and 2. Device 11 also lets a
// 2 take a 3, but not a 1.
TEST(CheckLegacyFirmwarePackage, ModemRuleOfDevices11And12) {
  struct Case {
    int32_t device;
    int32_t unitModem, packageModem;
    bool ok;
  } cases[] = {
      {11, 205, 312, true},   // 2 against 3
      {11, 190, 312, false},  // 1 against 3
      {11, 305, 399, true},  {12, 305, 299, false}, {12, 250, 201, true}, {12, 305, 205, false},
  };
  for (const Case& c : cases) {
    Package p = ThreeParts(c.device);
    p.ints[u"MVer"] = c.packageModem;
    // The identifier and model are valid for the device in question, which leaves the modem rule
    // as the only cause for kStrOtherModule.
    const uint32_t id = c.device == 11 ? 1200000 : 1400000;
    const uint8_t model = c.device == 11 ? 12 : 14;
    PackageCheck r = CheckLegacyFirmwarePackage(u"C:\\pkg\\f.ini", Unit(id, model, 101, 102, c.unitModem), p);
    // Looks only for the other-module refusal, so a row marked ok says that this rule let the
    // package through, not that the whole check succeeded.
    EXPECT_EQ(r.message == kStrOtherModule, !c.ok) << c.unitModem << " " << c.packageModem;
  }
  // Other devices never look at the modem.
  Package p = ThreeParts(3);
  // 999 against the unit's 100 would be 9 against 1. Device 3 accepts it, and the modem simply
  // becomes a part to send.
  p.ints[u"MVer"] = 999;
  EXPECT_TRUE(CheckLegacyFirmwarePackage(u"C:\\pkg\\f.ini", Unit(4194304, 2, 101, 102, 100), p).ok);
}

// The pending value is a sum of part bits, so 7 is all three. applicationWithModem is 1 only when
// both 2 and 4 are selected; a modem on its own leaves it 0. A message of 0 goes with ok.
TEST(CheckLegacyFirmwarePackage, SelectsPartsWhoseVersionsDifferAndTheirPaths) {
  struct Case {
    const char* what;
    int32_t device;
    FirmwareUnit unit;
    uint8_t pending;
    uint8_t withModem;
    uint32_t message;
  } cases[] = {
      {"all equal", 3, Unit(4194304, 2), 0, 0, kStrNoNewFirmware},
      {"35810 forces all, any unit", kAnyUnitDevice, Unit(1, 99), 7, 1, 0},
      {"modem only: flag 0", 3, Unit(4194304, 2, 101, 102, 103), kPartModem, 0, 0},
      {"application and modem", 3, Unit(4194304, 2, 101, 1, 1), kPartApplication | kPartModem, 1, 0},
      {"all three", 3, Unit(4194304, 2, 0, 0, 0), 7, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package p = ThreeParts(c.device);
    PackageCheck r = CheckLegacyFirmwarePackage(u"C:\\pkg\\f.ini", c.unit, p);
    EXPECT_EQ(r.ok, c.message == 0);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.pending, c.pending);
    EXPECT_EQ(r.applicationWithModem, c.withModem);
    // Paths have fixed places (0 wireless, 1 application, 2 modem) and are filled for parts that
    // were not selected too: the modem-only row still expects z.bin and a.bin.
    if (r.ok) {
      EXPECT_EQ(r.paths[0], u"C:\\pkg\\z.bin");
      EXPECT_EQ(r.paths[1], u"C:\\pkg\\a.bin");
      EXPECT_EQ(r.paths[2], u"C:\\pkg\\m.bin");
    }
  }
  // A missing name or file skips its part without a word; even when forced.
  Package p = ThreeParts(kAnyUnitDevice);
  // The wireless part loses its name and the modem its file, by the two different ways a part can
  // drop out. Only the application remains, and with the modem gone the flag falls back to 0.
  p.texts.erase(u"Zigbee");
  p.files.erase(u"C:\\pkg\\m.bin");
  PackageCheck r = CheckLegacyFirmwarePackage(u"C:\\pkg\\f.ini", Unit(0, 0), p);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.pending, kPartApplication);
  EXPECT_EQ(r.applicationWithModem, 0);
  // With no readable file left nothing is selected, and that is reported as no new firmware, not
  // as an invalid package.
  p.files.clear();
  EXPECT_EQ(CheckLegacyFirmwarePackage(u"C:\\pkg\\f.ini", Unit(0, 0), p).message, kStrNoNewFirmware);
}

// 0 and 15 sit just outside the device table, 35809 and 35811 on either side of the any-unit
// number. The unit differs in all versions, so the refusal cannot come from having nothing to
// update. 0 is also what an absent Device key reads as.
TEST(CheckLegacyFirmwarePackage, InvalidDevicesAndPaths) {
  for (int32_t device : {0, 15, -1, 35809, 35811}) {
    Package p = ThreeParts(device);
    EXPECT_EQ(CheckLegacyFirmwarePackage(u"C:\\pkg\\f.ini", Unit(4194304, 2, 0, 0, 0), p).message, kStrInvalidPackage)
        << device;
  }
  Package p = ThreeParts(kAnyUnitDevice);
  // A package path without a folder gives no place to look for the parts, so it is refused even
  // for the device that accepts any unit.
  EXPECT_EQ(CheckLegacyFirmwarePackage(u"f.ini", Unit(0, 0), p).message, kStrInvalidPackage);
  // Folder plus name: 259 characters fit, 260 do not (nothing cut to another name).
  const std::u16string folder = u"C:\\" + std::u16string(250, u'd') + u"\\";  // 254
  Package fits = ThreeParts(kAnyUnitDevice);
  // Naming only the application makes the other two parts drop out, so a single path decides the
  // result: 254 + 5 characters for "a.bin" is 259.
  fits.texts = {{u"App", u"a.bin"}};
  fits.files = {folder + u"a.bin"};
  PackageCheck r = CheckLegacyFirmwarePackage(folder + u"f.ini", Unit(0, 0), fits);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.paths[1].size(), 259u);
  fits.texts = {{u"App", u"ab.bin"}};
  // The longer file is listed as readable on purpose. 254 + 6 is 260, and the refusal then comes
  // from the length; a file merely not found would give kStrNoNewFirmware.
  fits.files = {folder + u"ab.bin"};
  EXPECT_EQ(CheckLegacyFirmwarePackage(folder + u"f.ini", Unit(0, 0), fits).message, kStrInvalidPackage);
}

// Unit versions 101, 1, 104 against the package's 101, 102, 104 select the application alone, the
// one case in which ModemVer1, ModemVer2 and so on are searched for the unit's modem version. In
// "list ends first" ModemVer2 is absent and reads 0, so the 104 in ModemVer3 is never reached. The
// forced device selects the modem as well and skips the list.
TEST(CheckLegacyFirmwarePackage, ModemVersionListOnlyForApplicationWithoutModem) {
  struct Case {
    const char* what;
    int32_t device;
    FirmwareUnit unit;
    std::map<std::u16string, int32_t> list;
    uint32_t message;
    bool listRead;
  } cases[] = {
      {"accepted by the second entry",
       3,
       Unit(4194304, 2, 101, 1, 104),
       {{u"ModemVer1", 100}, {u"ModemVer2", 104}},
       0,
       true},
      {"list ends first",
       3,
       Unit(4194304, 2, 101, 1, 104),
       {{u"ModemVer1", 100}, {u"ModemVer3", 104}},
       kStrModemIncompatible,
       true},
      {"empty list", 3, Unit(4194304, 2, 101, 1, 104), {}, kStrModemIncompatible, true},
      // An unknown modem version (0) can never be listed: 0 ends the list.
      {"unit modem unknown",
       3,
       Unit(4194304, 2, 101, 1, 0),
       {{u"MVer", 0}, {u"ModemVer1", 0}},
       kStrModemIncompatible,
       true},
      {"modem also selected", 3, Unit(4194304, 2, 101, 1, 1), {}, 0, false},
      {"forced", kAnyUnitDevice, Unit(4194304, 2, 101, 1, 104), {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package p = ThreeParts(c.device);
    // Entries overwrite the package's own keys, which lets a row set MVer to 0 as well. It then
    // equals the unit's modem version 0, and the modem stays out of the selection.
    for (auto& kv : c.list) p.ints[kv.first] = kv.second;
    PackageCheck r = CheckLegacyFirmwarePackage(u"C:\\pkg\\f.ini", c.unit, p);
    EXPECT_EQ(r.message, c.message);
    // Checks that the list was asked for or left alone. The message alone cannot tell an unread
    // list from one that accepted the unit.
    EXPECT_EQ(p.reads.count(u"ModemVer1") == 1, c.listRead);
  }
}

// The upload: inputs in order, the actions each gives.
enum Input {
  kCancelButton,
  kCloseBox,
  kRefused,
  kStart1127,
  kProgress1128,
  kDone1129,
  kError1130,
  kCancelled1151,
  kOther
};
// One input and everything it must produce. running is the state after the input, so a row also
// fixes when the upload stops accepting notifications.
struct Step {
  Input input;
  UploadActions::End end;
  uint8_t sends;
  uint32_t message;  // 0: none
  bool sendCancel;
  bool running;
};

// The link kind is passed with each notification and not only at the start, because the way an
// update ends depends on it.
UploadActions Apply(FirmwareUpload& u, Input in, int32_t kind) {
  switch (in) {
    case kCancelButton:
      return u.OnCancelButton();
    case kCloseBox:
      return u.OnCloseBox();
    case kRefused:
      return u.PartRefused(kind);
    case kStart1127:
      return u.OnNotify(kFwStarted, 1004, kind);
    case kProgress1128:
      return u.OnNotify(kFwProgress, 800, kind);
    case kDone1129:
      return u.OnNotify(kFwDone, 0, kind);
    case kError1130:
      return u.OnNotify(kFwLinkError, -981, kind);
    case kCancelled1151:
      return u.OnNotify(kFwCancelled, 0, kind);
    default:
      // 1132 stands for any identifier the upload has no rule for. It must change nothing, even
      // while a part is running.
      return u.OnNotify(1132, 0, kind);
  }
}

// The ending depends on what was sent and over which link. An application or modem over serial or
// USB closes the link and ends with OK; three parts over TCP leave the dialog open with a restart
// warning; a wireless part alone ends with Cancel. In the row with pending 3 the cancel drops the
// application, so the finished wireless part gives kStrUpdated as if it had been the only one.
TEST(FirmwareUpload, SequencesByStateAndEvent) {
  using E = UploadActions;
  struct Case {
    const char* what;
    uint8_t pending;
    int32_t kind;
    uint8_t firstSend;
    std::vector<Step> steps;
  } cases[] = {
      {"three parts on TCP: 193, stays",
       7,
       kLinkTcpServer,
       kPartWireless,
       {{kStart1127, E::kStay, 0, 0, false, true},
        {kDone1129, E::kStay, kPartApplication, 0, false, true},
        {kDone1129, E::kStay, kPartModem, 0, false, true},
        {kDone1129, E::kStay, 0, kStrUpdatedRestarting, false, false}}},
      {"application on a serial link: link closed, 411, OK",
       kPartApplication,
       kLinkUart,
       kPartApplication,
       {{kDone1129, E::kEndOk, 0, kStrUpdatedPressOk, false, false}}},
      {"modem over USB",
       kPartModem,
       kLinkUsb,
       kPartModem,
       {{kDone1129, E::kEndOk, 0, kStrUpdatedPressOk, false, false}}},
      {"wireless only: 192, closes",
       kPartWireless,
       kLinkUart,
       kPartWireless,
       {{kDone1129, E::kEndCancel, 0, kStrUpdated, false, false}}},
      {"link error drops the rest: 194, stays",
       7,
       kLinkTcpServer,
       kPartWireless,
       {{kError1130, E::kStay, 0, kStrUpdateFailed, false, false}, {kDone1129, E::kStay, 0, 0, false, false}}},
      {"refused part fails: 194",
       6,
       kLinkTcpServer,
       kPartApplication,
       {{kRefused, E::kStay, 0, kStrUpdateFailed, false, false}}},
      {"cancel answered by 1151",
       7,
       kLinkTcpServer,
       kPartWireless,
       {{kCancelButton, E::kStay, 0, 0, true, true}, {kCancelled1151, E::kEndCancel, 0, 0, false, false}}},
      {"cancel with no answer to come: the second closes",
       7,
       kLinkTcpServer,
       kPartWireless,
       {{kCancelButton, E::kStay, 0, 0, true, true}, {kCancelButton, E::kEndCancel, 0, 0, false, false}}},
      {"cancel while the part ends: it holds, the rest dropped",
       3,
       kLinkTcpServer,
       kPartWireless,
       {{kCancelButton, E::kStay, 0, 0, true, true}, {kDone1129, E::kEndCancel, 0, kStrUpdated, false, false}}},
      {"close box while running: cancel sent, closes",
       7,
       kLinkTcpServer,
       kPartWireless,
       {{kCloseBox, E::kEndCancel, 0, 0, true, false}}},
      {"other notifications ignored",
       7,
       kLinkTcpServer,
       kPartWireless,
       {{kOther, E::kStay, 0, 0, false, true}, {kProgress1128, E::kStay, 0, 0, false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirmwareUpload u;
    PackageCheck check;
    check.pending = c.pending;
    // Sets the flag as the package check does: 6 is application plus modem, so pending 7 gives 1
    // while 3 gives 0.
    check.applicationWithModem = (c.pending & 6) == 6;
    UploadActions first = u.Start(check, c.kind);
    EXPECT_EQ(first.sendType, c.firstSend);
    EXPECT_TRUE(u.running());
    // All steps act on the same object, so the order in a row matters. The same cancel button
    // first asks for a cancel and, pressed again, closes.
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(i);
      UploadActions a = Apply(u, s.input, c.kind);
      EXPECT_EQ(a.end, s.end);
      EXPECT_EQ(a.sendType, s.sends);
      EXPECT_EQ(a.message, s.message);
      EXPECT_EQ(a.sendCancel, s.sendCancel);
      EXPECT_EQ(u.running(), s.running);
      if (s.message) {
        EXPECT_TRUE(a.enableStart);
      }
      // Closing the link belongs to the press-OK ending alone. Every other step, failures and
      // cancels included, must leave it open.
      EXPECT_EQ(a.closeLink, s.message == kStrUpdatedPressOk);
    }
  }
}

// The wireless part goes with flag 0 even though the application and modem are both pending; those
// two carry 1. The start notification gives the full range and sets the position to 0, and a
// progress value is the position itself, not an amount to add.
TEST(FirmwareUpload, FlagsStatusTextsAndProgress) {
  FirmwareUpload u;
  PackageCheck check;
  check.pending = 7;
  check.applicationWithModem = 1;
  UploadActions a = u.Start(check, kLinkTcpServer);
  EXPECT_EQ(a.status, kStrUpdatingWireless);
  EXPECT_EQ(a.flag, 0);
  a = u.OnNotify(kFwStarted, 1004, kLinkTcpServer);
  EXPECT_TRUE(a.setRange && a.setPosition);
  EXPECT_EQ(a.range, 1004u);
  EXPECT_EQ(a.position, 0u);
  a = u.OnNotify(kFwProgress, 400, kLinkTcpServer);
  EXPECT_TRUE(a.setPosition && !a.setRange);
  EXPECT_EQ(a.position, 400u);
  a = u.OnNotify(kFwDone, 0, kLinkTcpServer);
  EXPECT_EQ(a.status, kStrUpdatingApplication);
  EXPECT_EQ(a.flag, 1);
  // A restart is expected from the moment the application is on its way until the last part is
  // done, not just after the update.
  EXPECT_TRUE(u.restartExpected());
  a = u.OnNotify(kFwDone, 0, kLinkTcpServer);
  EXPECT_EQ(a.status, kStrUpdatingModem);
  EXPECT_EQ(a.flag, 1);
  a = u.OnNotify(kFwDone, 0, kLinkTcpServer);
  // setStatus with a status of 0 means clear the text. Without the flag a 0 would say leave the
  // text as it is.
  EXPECT_TRUE(a.setStatus);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.icon, uint32_t(kIconWarning));
  EXPECT_FALSE(u.restartExpected());
}

// A new upload is idle, so a notification that arrives before Start must not touch the bar, the
// text or the message.
TEST(FirmwareUpload, NotRunningIgnoresTheDownloadNotifications) {
  for (uint32_t id : {kFwStarted, kFwProgress, kFwDone, kFwLinkError, kFwCancelled}) {
    FirmwareUpload u;
    UploadActions a = u.OnNotify(id, 5, kLinkUart);
    EXPECT_EQ(a.end, UploadActions::kStay) << id;
    EXPECT_EQ(a.message, 0u) << id;
    EXPECT_FALSE(a.setRange || a.setPosition || a.setStatus || a.sendType) << id;
    EXPECT_FALSE(u.running());
  }
  // After an update ended, a late 1129 gives no second message.
  FirmwareUpload u;
  PackageCheck check;
  check.pending = kPartWireless;
  u.Start(check, kLinkTcpServer);
  // The link error ends the update and gives the one message. The done notification after it finds
  // nothing running and stays silent, so the user does not read success after failure.
  EXPECT_EQ(u.OnNotify(kFwLinkError, 0, kLinkTcpServer).message, kStrUpdateFailed);
  EXPECT_EQ(u.OnNotify(kFwDone, 0, kLinkTcpServer).message, 0u);
  // Idle: Cancel closes at once and sends nothing.
  FirmwareUpload idle;
  UploadActions a = idle.OnCancelButton();
  EXPECT_EQ(a.end, UploadActions::kEndCancel);
  EXPECT_FALSE(a.sendCancel);
  // The same rule for the close box: with no part running there is nothing to cancel in the
  // library.
  EXPECT_FALSE(idle.OnCloseBox().sendCancel);
}

}  // namespace
}  // namespace konsol
