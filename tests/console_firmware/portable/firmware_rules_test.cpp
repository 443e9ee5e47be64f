// The firmware and CAN file rules: version texts, package checks on real files, the start
// rules, chunk plans against the real message builder, and both upload machines.
#include "console/firmware/firmware_rules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/bytes.h"
#include "common/crc16.h"
#include "console/lang/ids_firmware.h"
#include "console/lang/ids_shared.h"
#include "firmware_fixture.h"
#include "plugins/cipher/cipher_slots.h"
#include "plugins/protocol/commands.h"
#include "plugins/protocol/protocol.h"

using namespace kn_fw_test;

// The first character is dropped whatever it is: "V1.57" is read as 1.57, but "1.99" as .99, hence
// 99. Reading stops at the first character that does not fit, so "V10.5x" gives 1050, and "SIM
// 4.20" gives 0 because "IM" is no number.
TEST(FirmwareVersions, TextsParseFromTheSecondCharacter) {
  const struct {
    const char* text;
    int32_t hundredths;
  } cases[] = {
      {"V1.57", 157},  {"V4.20", 420}, {"v2", 200}, {"V0.07", 7}, {"V10.5x", 1050},
      {"SIM 4.20", 0}, {"V", 0},       {"", 0},     {"V.5", 50},  {"1.99", 99},
  };
  for (const auto& c : cases) {
    // The field is zeroed and passed at its full size, so these texts end at a zero byte well
    // before its end.
    char text[32] = {};
    std::memcpy(text, c.text, std::strlen(c.text));
    EXPECT_EQ(kn::VersionHundredths(kn::ParseVersionText(text, sizeof text)), c.hundredths) << c.text;
  }
  // A text filling its field without a terminator is read no further.
  char full[4] = {'V', '1', '2', '3'};
  // The four bytes hold "V123", which is version 123, or 12300 hundredths.
  EXPECT_EQ(kn::VersionHundredths(kn::ParseVersionText(full, sizeof full)), 12300);
}

TEST(FirmwareVersions, HeaderVersionsMatchTheirTextInHundredths) {
  // Truncating major + minor / 100 times 100 loses one for many pairs (1.57 gives 156).
  for (int major = 0; major < 256; ++major)
    for (int minor = 0; minor < 100; ++minor) {
      char text[16];
      // The minor part is padded to two digits: 5 must be written "05", as ".5" would read as 50
      // hundredths.
      std::snprintf(text, sizeof text, "V%d.%02d", major, minor);
      // Both routes must agree for each pair, the header's two bytes and the text, because
      // versions from either source are compared with each other. ASSERT stops at the first bad
      // pair instead of reporting thousands.
      ASSERT_EQ(kn::VersionHundredths(major + minor / 100.0), major * 100 + minor) << text;
      ASSERT_EQ(kn::VersionHundredths(kn::ParseVersionText(text, sizeof text)), major * 100 + minor) << text;
    }
}

TEST(FirmwareStart, Rules) {
  const struct {
    // Current application and modem version, then the new ones. The first row writes 1.57 as 1 +
    // 57 / 100.0, which can differ from the literal in the last bit; the rules must still take the
    // two as equal.
    double ca, cm, na, nm;
    // The answers to IDS_FW_SAME_VERSIONS and IDS_FW_OLDER_VERSION, in that order.
    int answer735, answer736;  // -1 not asked, else the answer (1 Yes)
    bool start, appFirst, both;
  } cases[] = {
      // equal versions: both parts on Yes
      {1.57, 2.10, 1 + 57 / 100.0, 2.10, 1, -1, true, true, true},
      {1.57, 2.10, 1.57, 2.10, 0, -1, false, false, false},
      // only the modem differs: the modem alone, flag 0
      {1.57, 2.10, 1.57, 2.11, -1, -1, true, false, false},
      // only the application differs: the application alone
      {1.57, 2.10, 1.58, 2.10, -1, -1, true, true, false},
      // both differ
      {1.57, 2.10, 1.58, 2.11, -1, -1, true, true, true},
      // older application: asked; No stops
      {1.57, 2.10, 1.56, 2.10, -1, 0, false, false, false},
      {1.57, 2.10, 1.56, 2.10, -1, 1, true, true, false},
      // older modem with a newer application
      {1.57, 2.10, 1.58, 2.09, -1, 1, true, true, true},
      // equal and confirmed, nothing older: 736 is not asked
      {0, 0, 0, 0, 1, -1, true, true, true},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> asked;
    // Records each question before answering. One that the row does not foresee is answered No and
    // also shows up in the list compared below.
    auto ask = [&](uint32_t id) {
      asked.push_back(id);
      return (id == IDS_FW_SAME_VERSIONS ? c.answer735 : c.answer736) == 1;
    };
    kn::StartPlan p = kn::PlanFirmwareStart(c.ca, c.cm, c.na, c.nm, ask);
    SCOPED_TRACE(std::to_string(c.na) + " " + std::to_string(c.nm));
    std::vector<uint32_t> want;
    if (c.answer735 >= 0) want.push_back(IDS_FW_SAME_VERSIONS);
    // A No to the first question ends the plan, so the second is expected only when the first was
    // not asked or got a Yes.
    if (c.answer736 >= 0 && c.answer735 != 0) want.push_back(IDS_FW_OLDER_VERSION);
    EXPECT_EQ(asked, want);
    EXPECT_EQ(p.start, c.start);
    // The order and the number of parts mean something only for a plan that starts.
    if (!c.start) continue;
    EXPECT_EQ(p.appFirst, c.appFirst);
    EXPECT_EQ(p.bothParts, c.both);
  }
}

namespace {
struct PackageCase {
  const char* name;
  std::string project;
  std::vector<uint8_t> app, modem;  // empty: the file is missing
  double currentApp;
  uint32_t message;
  double newApp, newModem;
  // Versions stated by the package itself, in hundredths: 234 stands for 2.34. The application's
  // one counts only when its image shows no marker and the unit runs below 2.00. So 199 is taken
  // for a unit at 1.99, while a unit at 2.0 refuses the same package.
  int32_t appVer = 0, modemVer = 0;
};
}  // namespace

TEST(FirmwarePackage, ChecksInOrder) {
  Unit u;
  std::vector<uint8_t> shortHeader = HeaderApp(u, 3, 4);
  // 127 bytes still contain the identity and value4 at 112, yet the image must be refused, because
  // a partly read header does not count.
  shortHeader.resize(127);
  std::vector<uint8_t> shortRecord = HeaderModem(u, 2, 5);
  // The record runs from 512 to 563 inclusive, so a file of 563 bytes lacks its last byte.
  shortRecord.resize(563);
  std::vector<uint8_t> otherIdentity = HeaderApp(u, 3, 4);
  // Byte 20 lies inside the identity at 16 to 47. One flipped bit must be enough to refuse the
  // image.
  otherIdentity[20] ^= 1;
  std::vector<uint8_t> otherValue4 = HeaderApp(u, 3, 4);
  otherValue4[112] = 0x84;
  std::vector<uint8_t> otherModemText = HeaderModem(u, 2, 5);
  // This is byte 8 of the 16-byte text, past the end of "MDM-77". The mismatch is found only if
  // the whole field is compared and not just the text up to its terminator.
  otherModemText[512 + 40] ^= 1;
  std::vector<uint8_t> otherValue5 = HeaderModem(u, 2, 5);
  otherValue5[512 + 9] = 0;
  const std::vector<uint8_t> any = Pattern(10);
  // A short image without the marker: unread bytes are zero, so no marker is seen.
  std::vector<uint8_t> tiny(12, 0);
  // The file ends in the middle of the marker, so the check must neither find one nor take a
  // version from beyond the data. The package's own 30 is used, giving 0.30.
  std::memcpy(tiny.data() + 8, "APP_", 4);
  const PackageCase cases[] = {
      {"other model", "MODEL-X", PlainApp(true, 1, 2), any, 1.0, IDS_FW_OTHER_MODEL, 0, 0},
      {"marker", "MODEL-A", PlainApp(true, 1, 57), any, 1.0, 0, 1.57, 2.34, 0, 234},
      {"no marker, old unit", "MODEL-A", PlainApp(false, 9, 9), any, 1.99, 0, 1.99, 0.05, 199, 5},
      {"no marker, 2.00", "MODEL-A", PlainApp(false, 9, 9), any, 2.0, IDS_FW_NO_VERSION, 0, 0, 199},
      {"short, no marker", "MODEL-A", tiny, any, 1.5, 0, 0.3, 0, 30},
      {"app missing", "MODEL-A", {}, any, 1.0, IDS_FW_APP_MISSING, 0, 0},
      {"modem missing", "MODEL-A", PlainApp(true, 1, 2), {}, 1.0, IDS_FW_MODEM_MISSING, 0, 0},
      {"header project", "VEK542", HeaderApp(u, 3, 4), HeaderModem(u, 2, 5), 9.0, 0, 3.04, 2.05},
      {"header short", "VEK542", shortHeader, HeaderModem(u, 2, 5), 1.0, IDS_FW_OTHER_MODEL, 0, 0},
      {"record short", "VEK542", HeaderApp(u, 3, 4), shortRecord, 1.0, IDS_FW_OTHER_MODEL, 0, 0},
      {"other identity", "VEK542", otherIdentity, HeaderModem(u, 2, 5), 1.0, IDS_FW_OTHER_MODEL, 0, 0},
      {"other value4", "VEK542", otherValue4, HeaderModem(u, 2, 5), 1.0, IDS_FW_OTHER_MODEL, 0, 0},
      {"other modem text", "VEK542", HeaderApp(u, 3, 4), otherModemText, 1.0, IDS_FW_OTHER_MODEL, 0, 0},
      {"other value5", "VEK542", HeaderApp(u, 3, 4), otherValue5, 1.0, IDS_FW_OTHER_MODEL, 0, 0},
      {"header app missing", "VEK542", {}, HeaderModem(u, 2, 5), 1.0, IDS_FW_APP_MISSING, 0, 0},
      {"header modem missing", "VEK542", HeaderApp(u, 3, 4), {}, 1.0, IDS_FW_MODEM_MISSING, 0, 0},
  };
  for (const PackageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Folder empties the directory each time, so a file left from the previous case cannot stand
    // in for a missing one.
    const std::string dir = Folder("package");
    if (!c.app.empty()) WriteFile(dir + "app.bin", c.app);
    if (!c.modem.empty()) WriteFile(dir + "modem.bin", c.modem);
    kn::FirmwarePackage p{c.project, "app.bin", "modem.bin", c.appVer, c.modemVer};
    int asked = 0;
    // The unit's model is MODEL-A throughout. Packages of VEK542 pass all the same, because for
    // that project the image headers are compared with the unit instead of the model name.
    kn::PackageResult r = kn::VerifyFirmwarePackage(u.info, "MODEL-A", p, dir, c.currentApp, [&](uint32_t) {
      ++asked;
      return true;
    });
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.ok, c.message == 0);
    // The unit has hasField15 at 0, so no question may come up. The callback answers Yes, and
    // without this count a stray question would go unnoticed.
    EXPECT_EQ(asked, 0);
    // A refused package has no versions worth comparing.
    if (c.message) continue;
    EXPECT_EQ(kn::VersionHundredths(r.newApp), kn::VersionHundredths(c.newApp));
    EXPECT_EQ(kn::VersionHundredths(r.newModem), kn::VersionHundredths(c.newModem));
  }
}

TEST(FirmwarePackage, Field15Questions) {
  Unit u;
  // With this flag set, the check also compares bytes15 with the modem record and asks about
  // differences instead of refusing outright.
  u.info[offsetof(kn::DeviceInfo, hasField15)] = 1;
  uint8_t* b15 = u.info + offsetof(kn::DeviceInfo, bytes15);
  const struct {
    // With zeros in the record, a 1 in byte 0 raises question A and a 1 in byte 4 raises question
    // B. When both differ and the answer is Yes, A comes before B.
    uint8_t b0, b4;  // bytes15 0 and 4 (the record holds zeros)
    bool yes;
    std::vector<uint32_t> asked;
    bool passes;
  } cases[] = {
      {0, 0, false, {}, true},
      {1, 0, true, {IDS_FW_FIELD15_A}, true},
      {1, 0, false, {IDS_FW_FIELD15_A}, false},
      {0, 1, false, {IDS_FW_FIELD15_B}, false},
      {1, 1, true, {IDS_FW_FIELD15_A, IDS_FW_FIELD15_B}, true},
  };
  const std::string dir = Folder("field15");
  WriteFile(dir + "a.bin", HeaderApp(u, 1, 0));
  WriteFile(dir + "m.bin", HeaderModem(u, 1, 0));
  for (const auto& c : cases) {
    // The images were written before this and do not depend on bytes15, so one pair of files
    // serves the whole table.
    b15[0] = c.b0;
    b15[4] = c.b4;
    std::vector<uint32_t> asked;
    kn::PackageResult r =
        kn::VerifyFirmwarePackage(u.info, "X", {"VEK542", "a.bin", "m.bin"}, dir, 1.0, [&](uint32_t id) {
          asked.push_back(id);
          return c.yes;
        });
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(r.ok, c.passes);
    // A No makes the package fail without a message: the user has just decided it, and there is no
    // error to show.
    EXPECT_EQ(r.message, 0u);
  }
}

TEST(FirmwarePackage, PathsOver260BytesAreNeverCut) {
  Unit u;
  const std::string dir = Folder("long");
  WriteFile(dir + "a.bin", PlainApp(true, 1, 0));
  WriteFile(dir + "m.bin", Pattern(4));
  // Cut to 260 bytes, the long name would open "a.bin" itself.
  const std::string longApp = "a.bin" + std::string(300, '\\');
  // 259 characters and a terminator fill 260 bytes exactly. One more character yields an empty
  // path, never a shortened one.
  EXPECT_EQ(kn::JoinPackagePath(std::string(255, 'x'), "abcd"), std::string(255, 'x') + "abcd");
  EXPECT_EQ(kn::JoinPackagePath(std::string(255, 'x'), "abcde"), "");
  auto no = [](uint32_t) { return false; };
  // A path that is too long ends up as a missing file, although "a.bin" exists in the folder.
  EXPECT_EQ(kn::VerifyFirmwarePackage(u.info, "M", {"M", longApp, "m.bin"}, dir, 1.0, no).message,
            uint32_t(IDS_FW_APP_MISSING));
  // Here the application path is good, so the check gets as far as the modem path and must name
  // that one.
  EXPECT_EQ(
      kn::VerifyFirmwarePackage(u.info, "M", {"M", "a.bin", "m.bin" + std::string(300, '\\')}, dir, 1.0, no).message,
      uint32_t(IDS_FW_MODEM_MISSING));
}

// ---- chunk plans ----

namespace {
// One queued command in flat form. The chunk's bytes are copied, so that they can be checked after
// the upload has moved on.
struct Queued {
  int32_t command;
  int32_t kind;
  uint32_t value;
  uint16_t value16;
  uint8_t flag;
  std::vector<uint8_t> data;
};

// Stands in for the session's queue. The function from Fn keeps a pointer to this object, which
// must therefore outlive the upload using it. A failing call is not recorded, so failAt is the
// zero-based index of the call that fails.
struct Recorder {
  std::vector<Queued> q;
  int failAt = -1;  // this queue call fails
  bool gone = false;
  kn::QueueFn Fn() {
    return [this](int32_t command, const void* arg, bool* g) {
      if (int(q.size()) == failAt) {
        *g = gone;
        return false;
      }
      Queued x{command, 0, 0, 0, 0, {}};
      // The CAN start and end commands pass bare numbers, the file size in 32 bits and the
      // checksum in 16. The other commands pass a request structure, so the argument must be read
      // according to the command.
      if (command == CmdCanFileStart) {
        x.value = kn::Get32(static_cast<const uint8_t*>(arg));
      } else if (command == CmdCanFileData) {
        const auto* r = static_cast<const CanFileDataRequest*>(arg);
        x.value = r->offset;
        x.value16 = r->length;
        x.data.assign(r->data, r->data + r->length);
      } else if (command == CmdCanFileEnd) {
        x.value16 = kn::Get16(static_cast<const uint8_t*>(arg));
      } else {
        const auto* r = static_cast<const FirmwareRequest*>(arg);
        x = {command, r->kind, r->value, r->value16, r->flag, {}};
        // Only a data command has its length in value16. In the end command the same field holds
        // the checksum, and copying that many bytes would read past the data.
        if (command == CmdFirmwareData) x.data.assign(r->data, r->data + r->value16);
      }
      q.push_back(x);
      return true;
    };
  }
};

// Drives an upload to its end, acknowledging every step; the image as the unit rebuilds it.
std::vector<uint8_t> Rebuild(const std::vector<Queued>& q, int32_t kind) {
  std::vector<uint8_t> image;
  for (const Queued& x : q) {
    if (x.command != CmdFirmwareData || x.kind != kind) continue;
    // Each offset must equal the number of bytes already put together, so a gap, an overlap or a
    // swapped pair of chunks fails here. Only the chunks of the wanted kind are joined, 0 for the
    // application and 1 for the modem.
    EXPECT_EQ(x.value, image.size());
    image.insert(image.end(), x.data.begin(), x.data.end());
  }
  return image;
}
}  // namespace

TEST(FirmwareChunks, LimitFitsTheFrameBuilder) {
  EXPECT_EQ(kn::FirmwareChunkLimit(false), 1000);
  // Encryption costs three bytes per chunk: the table below shows that 997 still builds with a key
  // and 998 does not. Without a key even 1001 builds, so the plain limit is not set by the
  // builder.
  EXPECT_EQ(kn::FirmwareChunkLimit(true), 997);
  static const uint8_t kKey[16] = {0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // As long as the longest case, so that the builder never reads past it.
  std::vector<uint8_t> data(1001, 0x55);
  const struct {
    bool encrypted;
    uint16_t length;
    bool builds;
  } cases[] = {{false, 1000, true}, {false, 1001, true}, {true, 997, true}, {true, 998, false}, {true, 1000, false}};
  for (const auto& c : cases) {
    // A new context per case keeps the key of an encrypted case out of the plain ones. The send
    // callback does nothing, as only the built frame matters.
    ProtocolContext* ctx = ProtocolCreate([](ProtocolContext*, int, const void*, int) { return 0; }, CipherSetKey,
                                          CipherEncryptEcb, CipherDecryptEcb);
    ASSERT_NE(ctx, nullptr);
    if (c.encrypted) ProtocolSetKey(ctx, kKey);
    FirmwareRequest r{};
    r.kind = 0;
    r.value16 = c.length;
    r.data = data.data();
    // A frame that cannot be built has length 0.
    EXPECT_EQ(ProtocolBuildCommand(ctx, CmdFirmwareData, &r)->length > 0, c.builds) << c.encrypted << " " << c.length;
    ProtocolDestroy(ctx);
  }
}

TEST(FirmwareChunks, ImagesAreSentWholeInChunksOfTheLimit) {
  const struct {
    // The last chunk carries the rest: 2000 bytes at 997 go as 997, 997 and 6. An empty image
    // sends no data, only the start and end commands.
    size_t size;
    bool encrypted;
    std::vector<uint16_t> chunks;
  } cases[] = {
      {1000, false, {1000}}, {1001, false, {1000, 1}},    {997, true, {997}},
      {998, true, {997, 1}}, {2000, true, {997, 997, 6}}, {0, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.encrypted ? " encrypted" : " plain"));
    const std::string dir = Folder("chunks");
    const std::vector<uint8_t> image = Pattern(c.size, 9);
    WriteFile(dir + "m.bin", image);
    Recorder rec;
    kn::FirmwareUpload up(rec.Fn(), kn::FirmwareChunkLimit(c.encrypted));
    // Part 1 is the modem, and an upload of it alone begins at phase 4, without the application's
    // phases 1 to 3.
    ASSERT_EQ(up.Start(1, dir + "m.bin", false).kind, kn::UploadStep::Running);
    EXPECT_EQ(up.phase(), 4);
    EXPECT_EQ(up.status(), uint32_t(IDS_FW_MODEM_STARTING));
    kn::UploadStep s;
    int guard = 0;
    // Each OnAccepted stands for the unit's acknowledgement and queues the next command. The guard
    // ends the loop if the upload never finishes.
    while ((s = up.OnAccepted()).kind == kn::UploadStep::Running && ++guard < 100) {
    }
    EXPECT_EQ(s.kind, kn::UploadStep::Finished);
    ASSERT_GE(rec.q.size(), 2u);
    EXPECT_EQ(rec.q.front().command, CmdFirmwareStart);
    EXPECT_EQ(rec.q.front().value, c.size);
    EXPECT_EQ(rec.q.back().command, CmdFirmwareEnd);
    EXPECT_EQ(rec.q.back().value, c.size);
    // The end command repeats the size and adds the checksum of the whole image, not of the last
    // chunk.
    EXPECT_EQ(rec.q.back().value16, kn::Crc16Xmodem(image.data(), image.size()));
    EXPECT_EQ(rec.q.back().flag, 0);
    std::vector<uint16_t> chunks;
    for (const Queued& x : rec.q)
      if (x.command == CmdFirmwareData) chunks.push_back(x.value16);
    EXPECT_EQ(chunks, c.chunks);
    EXPECT_EQ(Rebuild(rec.q, 1), image);
  }
}

TEST(FirmwareChunks, BothPartsGoApplicationThenModemWithTheFlag) {
  const std::string dir = Folder("both");
  const std::vector<uint8_t> app = Pattern(2345, 1), modem = Pattern(1500, 2);
  WriteFile(dir + "a.bin", app);
  WriteFile(dir + "m.bin", modem);
  Recorder rec;
  kn::FirmwareUpload up(rec.Fn(), 1000);
  // Needed because Start gets only the application's path; the modem image is opened once the
  // application is through.
  up.modemPath = dir + "m.bin";
  ASSERT_EQ(up.Start(0, dir + "a.bin", true).kind, kn::UploadStep::Running);
  std::vector<int32_t> phases{up.phase()};
  kn::UploadStep s;
  while ((s = up.OnAccepted()).kind == kn::UploadStep::Running) phases.push_back(up.phase());
  EXPECT_EQ(s.kind, kn::UploadStep::Finished);
  // The application goes through start, three chunks for 2345 bytes and end (1, 2, 2, 2, 3), then
  // the modem through start, two chunks for 1500 bytes and end (4, 5, 5, 6). The acknowledgement
  // of the last end finishes the upload and adds no phase.
  EXPECT_EQ(phases, (std::vector<int32_t>{1, 2, 2, 2, 3, 4, 5, 5, 6}));
  EXPECT_EQ(Rebuild(rec.q, 0), app);
  EXPECT_EQ(Rebuild(rec.q, 1), modem);
  int ends = 0;
  for (const Queued& x : rec.q)
    if (x.command == CmdFirmwareEnd) {
      ++ends;
      // Both end commands carry the flag, the application's as well as the modem's; an upload of a
      // single part leaves it at 0.
      EXPECT_EQ(x.flag, 1);
    }
  EXPECT_EQ(ends, 2);
}

TEST(FirmwareChunks, FailuresEndTheUpload) {
  const std::string dir = Folder("fail");
  WriteFile(dir + "a.bin", Pattern(3000));
  const struct {
    const char* name;
    // With 3000 bytes in chunks of 1000, call 0 is the start, 1 to 3 are data and 4 is the end. So
    // 2 fails on the second chunk and 3 on the third.
    int failAt;  // queue call that fails, -1 none
    bool gone;
    const char* modem;  // the modem image read after the application
    kn::UploadStep::Kind kind;
    uint32_t message;
  } cases[] = {
      {"start not queued", 0, false, "m.bin", kn::UploadStep::Failed, IDS_REFUSED},
      {"data not queued", 2, false, "m.bin", kn::UploadStep::Failed, IDS_REFUSED},
      {"session gone", 3, true, "m.bin", kn::UploadStep::LinkLost, IDS_LINK_GONE},
      {"modem missing after the application", -1, false, "none.bin", kn::UploadStep::Failed, IDS_FW_MODEM_MISSING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    rec.failAt = c.failAt;
    rec.gone = c.gone;
    kn::FirmwareUpload up(rec.Fn(), 1000);
    up.modemPath = dir + c.modem;
    kn::UploadStep s = up.Start(0, dir + "a.bin", true);
    // The bound of 20 exceeds the steps that these images need, so a case that never fails still
    // ends and shows up in the checks below.
    for (int i = 0; s.kind == kn::UploadStep::Running && i < 20; ++i) s = up.OnAccepted();
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.message, c.message);
    // After a failure the phase and size are back at 0, whichever step it struck.
    EXPECT_EQ(up.phase(), 0);
    EXPECT_EQ(up.size(), 0);
  }
  // An image that does not open sends nothing.
  Recorder rec;
  kn::FirmwareUpload up(rec.Fn(), 1000);
  EXPECT_EQ(up.Start(0, dir + "none.bin", false).message, uint32_t(IDS_FW_APP_MISSING));
  EXPECT_TRUE(rec.q.empty());
}

TEST(CanFile, ChecksAndExtension) {
  const std::string dir = Folder("can");
  WriteFile(dir + "full.can", Pattern(50000));
  WriteFile(dir + "over.can", Pattern(50001));
  // The limit is inclusive: 50000 bytes pass and 50001 do not.
  EXPECT_EQ(kn::CheckCanFile(dir + "full.can"), 0u);
  EXPECT_EQ(kn::CheckCanFile(dir + "over.can"), uint32_t(IDS_CAN_TOO_LARGE));
  EXPECT_EQ(kn::CheckCanFile(dir + "none.can"), uint32_t(IDS_FILE_CANNOT_OPEN));
  const struct {
    const char* path;
    const char* ext;
  } ext[] = {{"a.can", "CAN"}, {"C:\\x\\b.Can", "CAN"}, {"C:\\x.y\\b", ""}, {"b.can.txt", "TXT"}, {"b", ""}};
  // The extension follows the last dot of the file name itself. The dot in the folder "x.y" does
  // not count, and "b.can.txt" is a TXT file.
  for (const auto& e : ext) EXPECT_EQ(kn::UpperExtension(e.path), e.ext) << e.path;
}

TEST(CanFile, UploadInChunksOf128) {
  const std::string dir = Folder("canup");
  const std::vector<uint8_t> file = Pattern(50000, 5);
  WriteFile(dir + "f.can", file);
  WriteFile(dir + "f.txt", file);
  Recorder rec;
  kn::CanUpload up(rec.Fn());
  // Another extension passes the size check but sends nothing.
  EXPECT_EQ(up.Start(dir + "f.txt", "TXT").kind, kn::UploadStep::Running);
  // The step says Running although nothing was queued; the phase of 0 is what shows that no upload
  // is under way.
  EXPECT_EQ(up.phase(), 0);
  EXPECT_TRUE(rec.q.empty());
  // The same object takes a second Start after the one that sent nothing.
  ASSERT_EQ(up.Start(dir + "f.can", "CAN").kind, kn::UploadStep::Running);
  kn::UploadStep s;
  while ((s = up.OnAccepted()).kind == kn::UploadStep::Running) {
  }
  EXPECT_EQ(s.kind, kn::UploadStep::Finished);
  // One start, 391 chunks and one end: 390 chunks of 128 make 49920 bytes, and the last one
  // carries the remaining 80.
  ASSERT_EQ(rec.q.size(), 1u + 391u + 1u);
  EXPECT_EQ(rec.q.front().value, 50000u);
  std::vector<uint8_t> rebuilt;
  // Entry 0 is the start command, so the data commands are entries 1 to 391.
  for (size_t i = 1; i <= 391; ++i) {
    EXPECT_EQ(rec.q[i].value, rebuilt.size());
    EXPECT_EQ(rec.q[i].value16, i < 391 ? 128 : 80);
    rebuilt.insert(rebuilt.end(), rec.q[i].data.begin(), rec.q[i].data.end());
  }
  EXPECT_EQ(rebuilt, file);
  EXPECT_EQ(rec.q.back().command, CmdCanFileEnd);
  EXPECT_EQ(rec.q.back().value16, kn::Crc16Xmodem(file.data(), file.size()));
}
