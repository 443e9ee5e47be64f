// The firmware and CAN file dialogs under Wine, from the English language library, on an
// offline session whose protocol plug-in records every command built; the unit's answers
// are posted as the sessions post them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>

#include "common/bytes.h"
#include "common/crc16.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/text_win.h"
#include "console/firmware/win/firmware_dlgs.h"
#include "console/lang/ids_firmware.h"
#include "console/lang/ids_shared.h"
#include "console_firmware/portable/firmware_fixture.h"
#include "console_ops/portable/ops_fixture.h"
#include "framework/app.h"
#include "framework/strings.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "plugins/protocol/commands.h"
#include "plugins/protocol/protocol.h"
#include "support/paths.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;
using namespace kn_fw_test;

// One command as the upload asked for it, copied out of the caller's parameters. value holds the
// total size on a CAN start and the offset on a data command; value16 holds the data length, or
// the CRC on an end command. kind is 0 for the application and 1 for the modem, and stays 0 for
// CAN commands.
struct Cmd {
  int32_t command;
  int32_t kind;
  uint32_t value;
  uint16_t value16;
  uint8_t flag;
  std::vector<uint8_t> data;
};
// RecordBuild appends to g_cmds under this lock, and Commands() copies the list under it, so a
// test inspects a snapshot. g_refuse is read without it, so fill it before the dialog runs.
std::mutex g_mu;
std::vector<Cmd> g_cmds;
std::set<int32_t> g_refuse;  // commands that cannot be built

// Takes the place of the plug-in's build call. It records the parameters, then hands back the
// context's own descriptor holding a one-byte frame. A command listed in g_refuse comes back with
// length 0 and is not recorded.
FrameDescriptor* KN_CDECL RecordBuild(ProtocolContext* c, int command, const void* param) {
  FrameDescriptor& d = c->descriptor;
  d.command = command;
  d.length = 0;
  if (g_refuse.count(command)) return &d;
  const uint8_t* p = static_cast<const uint8_t*>(param);
  Cmd x{command, 0, 0, 0, 0, {}};
  // CAN parameters are packed bytes, not a struct. A start has a 4-byte size and a flag at byte 4;
  // data has a 4-byte offset, a 2-byte length at byte 4 and the payload from byte 6; an end has
  // just the 2-byte CRC.
  if (command == CmdCanFileStart) {
    x.value = kn::Get32(p);
    x.flag = p[4];
  } else if (command == CmdCanFileData) {
    x.value = kn::Get32(p);
    x.value16 = kn::Get16(p + 4);
    x.data.assign(p + 6, p + 6 + x.value16);
  } else if (command == CmdCanFileEnd) {
    x.value16 = kn::Get16(p);
  } else if (command >= CmdFirmwareStart && command <= CmdFirmwareEnd) {
    // Start, data and end share one struct, and the range test above relies on the data command's
    // number lying between the other two. Data is copied only for a data command, because
    // elsewhere value16 is not a length.
    const auto* r = static_cast<const FirmwareRequest*>(param);
    x = {command, r->kind, r->value, r->value16, r->flag, {}};
    if (command == CmdFirmwareData) x.data.assign(r->data, r->data + r->value16);
  }
  {
    std::lock_guard<std::mutex> g(g_mu);
    g_cmds.push_back(std::move(x));
  }
  // The content does not matter here; the non-zero length is what sets a built command apart from
  // a refused one.
  d.bytes[0] = uint8_t(command);
  d.length = 1;
  return &d;
}

// Joins the data of one command and kind in the order sent. Each chunk's offset must equal the
// bytes joined so far, so a gap, repeat or swap fails the test: full chunks of 1000 must carry 0,
// 1000, 2000. The result is empty when nothing matches.
std::vector<uint8_t> Rebuilt(const std::vector<Cmd>& cmds, int32_t command, int32_t kind) {
  std::vector<uint8_t> out;
  for (const Cmd& c : cmds) {
    if (c.command != command || c.kind != kind) continue;
    EXPECT_EQ(c.value, out.size());
    out.insert(out.end(), c.data.begin(), c.data.end());
  }
  return out;
}

// Each upload test scripts a DialogDriver first, then calls the Run function. The script clicks
// and posts answers while the dialog is open, and the recorded commands are checked once the call
// has returned.
class FirmwareDialogs : public kn_ops_test::OpsTest {
 protected:
  void SetUp() override {
    kn::InstallWindowNotifications();
    g_console.WindowRegistry.elementSize = int32_t(sizeof(kn::WindowEntry));
    std::wstring folder = kn_test::Widen(Folder("lang"));
    // ProgramFolder is pointed at this scratch copy below, before the language library is loaded.
    ASSERT_TRUE(CopyFileW(kn_test::StageFile("LangEng.dll").c_str(), (folder + L"LangEng.dll").c_str(), FALSE));
    lstrcpynW(g_console.ProgramFolder, folder.c_str(), 260);
    g_console.CurLanguage = 0;
    // Must be read before the library is loaded, so that TearDown can put the earlier resource
    // handle back.
    before = AfxGetResourceHandle();
    ASSERT_EQ(kn::LoadLanguageLibrary(), 0);
    OpsTest::SetUp();
    // The recorder goes in after the base set-up and before the services are installed, so the
    // installed set already builds through it.
    services.protocol.build = RecordBuild;
    kn::InstallSessionServices(services);
    {
      std::lock_guard<std::mutex> g(g_mu);
      g_cmds.clear();
    }
    g_refuse.clear();
    g_console.CurrentSession = session.get();
    // The whole block is copied first and the version texts are written over it; the other order
    // would lose them. The dialog shows text1 as the application version and text0 as the modem
    // version.
    std::memcpy(session->deviceInfo, unit.info, sizeof unit.info);
    std::memcpy(session->deviceInfo + offsetof(kn::DeviceInfo, text1), "V1.57", 5);
    std::memcpy(session->deviceInfo + offsetof(kn::DeviceInfo, text0), "V2.10", 5);
    session->deviceInfo[0] = 1;
    dir = Folder("dialogs");
  }
  void TearDown() override {
    // CurrentSession is a raw pointer taken from the fixture's session, so it is cleared before
    // the base class tears down.
    g_console.CurrentSession = nullptr;
    OpsTest::TearDown();
    kn::FreePlugins();
    AfxSetResourceHandle(before);
  }
  std::vector<Cmd> Commands() {
    std::lock_guard<std::mutex> g(g_mu);
    return g_cmds;
  }
  // The four data bytes carry the link id, by which the dialog tells answers to its own session
  // from those of other links.
  static void Answer(DialogProbe& d, int code, int32_t link) {
    uint8_t data[4];
    kn::Put32(data, uint32_t(link));
    d.Notify(WPARAM(code), data, 4);
  }
  // Acknowledges every step until the dialog ends or the limit is reached.
  void AckAll(DialogProbe& d, int limit = 5000) {
    // The limit keeps a dialog that never finishes from hanging the test. The longest upload here,
    // 50000 bytes of CAN data, needs 393 answers.
    for (int i = 0; i < limit && !d.Closed(); ++i) Answer(d, kn::NotifyAccepted, Link());
  }
  int32_t Link() const { return session->linkId; }
  // A package of the header project with both images.
  std::wstring Package(const std::string& name, uint8_t appMajor, uint8_t appMinor, uint8_t modemMajor,
                       uint8_t modemMinor, const std::string& project = "VEK542") {
    // Each call replaces app and modem, so they hold the images of the latest package only. The
    // ini gives both versions as 0, yet the dialog shows the numbers passed here, which therefore
    // come from the image headers.
    app = HeaderApp(unit, appMajor, appMinor, 5321);
    modem = HeaderModem(unit, modemMajor, modemMinor, 2100);
    WriteFile(dir + name + ".app", app);
    WriteFile(dir + name + ".mdm", modem);
    const std::string ini = "[FIRMWARE]\r\nProject=" + project + "\r\nApp=" + name + ".app\r\nModem=" + name +
                            ".mdm\r\nAppVer=0\r\nModemVer=0\r\n";
    WriteFile(dir + name + ".ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    return kn_test::Widen(dir + name + ".ini");
  }
  HINSTANCE before = nullptr;
  Unit unit;
  std::string dir;
  std::vector<uint8_t> app, modem;
};

TEST_F(FirmwareDialogs, TemplatesHoldEveryControlTheDialogsUse) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(AfxGetResourceHandle(), IDD_FIRMWARE,
                                               {IDC_FW_PATH, IDC_FW_CHOOSE, IDC_FW_APP_LINE, IDC_FW_MODEM_LINE,
                                                IDC_FW_STATUS, IDC_FW_PROGRESS, IDOK, IDCANCEL}));
  EXPECT_TRUE(fw::test::ExpectTemplateControls(
      AfxGetResourceHandle(), IDD_CAN_FILE,
      {IDC_FW_PATH, IDC_FW_CHOOSE, IDC_FW_APP_LINE, IDC_FW_STATUS, IDC_FW_PROGRESS, IDOK, IDCANCEL}));
}

TEST_F(FirmwareDialogs, EqualVersionsConfirmedSendBothImagesWhole) {
  const struct {
    bool encrypted;
    uint16_t chunk;
  } cases[] = {{false, 1000}, {true, 997}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encrypted ? "encrypted" : "plain");
    // The same session serves both cases: changing the first key byte moves the expected chunk
    // limit from 1000 to 997 bytes.
    session->protocolContext->key[0] = c.encrypted ? 0x5A : 0;
    {
      std::lock_guard<std::mutex> g(g_mu);
      g_cmds.clear();
    }
    const std::wstring ini = Package("same", 1, 57, 2, 10);
    DialogDriver driver;
    driver.Expect(IDD_FIRMWARE, [&](DialogProbe& d) {
      EXPECT_EQ(d.Text(IDC_FW_APP_LINE), L"Application: Current V1.57");
      EXPECT_EQ(d.Text(IDC_FW_MODEM_LINE), L"      Modem: Current V2.10");
      EXPECT_FALSE(d.Enabled(IDOK));
      d.Click(IDC_FW_CHOOSE);
      EXPECT_EQ(d.Text(IDC_FW_PATH), ini);
      EXPECT_EQ(d.Text(IDC_FW_APP_LINE), L"Application: Current V1.57    New V1.57");
      EXPECT_EQ(d.Text(IDC_FW_MODEM_LINE), L"      Modem: Current V2.10    New V2.10");
      ASSERT_TRUE(d.Enabled(IDOK));
      d.Click(IDOK);
      EXPECT_EQ(d.Text(IDC_FW_STATUS), L"Starting the application upload...");
      EXPECT_FALSE(d.Enabled(IDOK));
      EXPECT_FALSE(d.Enabled(IDC_FW_CHOOSE));
      d.Command(IDCANCEL);  // not while it runs
      // An acknowledgement for another link must not advance the upload; the next one, with the
      // right id, moves it from the start to the data.
      Answer(d, kn::NotifyAccepted, Link() + 3);
      EXPECT_FALSE(d.Closed());
      Answer(d, kn::NotifyAccepted, Link());
      EXPECT_EQ(d.Text(IDC_FW_STATUS), L"Sending the application image...");
      AckAll(d);
    });
    driver.ExpectFile(fw::FileKind::Open, ini);
    // Equal versions bring up a question first, and Yes sends both images.
    driver.ExpectMessage(IDS_FW_SAME_VERSIONS, IDYES);
    driver.ExpectMessage(IDS_FW_DONE);
    EXPECT_TRUE(kn::RunFirmwareUpgrade());
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_EQ(driver.Files().at(0).filter, L"INI Files (*.ini)|*.ini||");
    EXPECT_EQ(driver.Files().at(0).defaultExtension, L"ini");
    const std::vector<Cmd> cmds = Commands();
    EXPECT_EQ(Rebuilt(cmds, CmdFirmwareData, 0), app);
    EXPECT_EQ(Rebuilt(cmds, CmdFirmwareData, 1), modem);
    std::vector<int32_t> order;
    for (const Cmd& x : cmds) {
      if (x.command == CmdFirmwareData) {
        EXPECT_LE(x.value16, c.chunk);
      }
      // Command and kind are packed into one number, so start 17 and end 19 give 170 and 190 for
      // the application, then 171 and 191 for the modem. The expected list proves that the modem
      // starts only after the application has ended.
      if (x.command != CmdFirmwareData) order.push_back(x.command * 10 + x.kind);
      if (x.command == CmdFirmwareEnd) {
        // Both ends carry 1 when both images are sent; the modem-only test below expects 0.
        EXPECT_EQ(x.flag, 1);
        EXPECT_EQ(x.value16,
                  x.kind == 0 ? kn::Crc16Xmodem(app.data(), app.size()) : kn::Crc16Xmodem(modem.data(), modem.size()));
      }
    }
    EXPECT_EQ(order, (std::vector<int32_t>{170, 190, 171, 191}));
    // The first data command must be full. Together with the upper bound in the loop, this pins
    // the largest chunk exactly.
    EXPECT_EQ(cmds.at(1).value16, c.chunk);
  }
}

TEST_F(FirmwareDialogs, OnlyTheModemVersionDiffersSendsTheModemAlone) {
  // The application matches the unit's V1.57 and the modem goes from 2.10 to 2.11, so no question
  // is expected and only kind 1 data may appear.
  const std::wstring ini = Package("modem", 1, 57, 2, 11);
  DialogDriver driver;
  driver.Expect(IDD_FIRMWARE, [&](DialogProbe& d) {
    d.Click(IDC_FW_CHOOSE);
    d.Click(IDOK);
    EXPECT_EQ(d.Text(IDC_FW_STATUS), L"Starting the modem upload...");
    AckAll(d);
  });
  driver.ExpectFile(fw::FileKind::Open, ini);
  driver.ExpectMessage(IDS_FW_DONE);
  EXPECT_TRUE(kn::RunFirmwareUpgrade());
  const std::vector<Cmd> cmds = Commands();
  EXPECT_EQ(Rebuilt(cmds, CmdFirmwareData, 0), std::vector<uint8_t>());
  EXPECT_EQ(Rebuilt(cmds, CmdFirmwareData, 1), modem);
  EXPECT_EQ(cmds.back().command, CmdFirmwareEnd);
  EXPECT_EQ(cmds.back().flag, 0);
}

TEST_F(FirmwareDialogs, PackageProblemsKeepStartDisabled) {
  const std::wstring other = Package("other", 1, 58, 2, 10, "NOPE");
  // Builds the expected message from the resource text by putting the name of model 1 in place of
  // %s; 1 is also what SetUp stores in the first device info byte.
  wchar_t model[64];
  kn::FormatModelName(1, model, 64);
  std::wstring want = fw::LoadResString(IDS_FW_OTHER_MODEL);
  want.replace(want.find(L"%s"), 2, model);
  const std::wstring good = Package("good", 1, 58, 2, 10);
  // The ini still names good.mdm, so the package reads well until its modem image is looked for.
  std::filesystem::remove(dir + "good.mdm");
  DialogDriver driver;
  driver.Expect(IDD_FIRMWARE, [&](DialogProbe& d) {
    d.Click(IDC_FW_CHOOSE);
    EXPECT_FALSE(d.Enabled(IDOK));
    // A rejected package leaves the line without its "New" part.
    EXPECT_EQ(d.Text(IDC_FW_APP_LINE), L"Application: Current V1.57");
    d.Click(IDC_FW_CHOOSE);
    EXPECT_FALSE(d.Enabled(IDOK));
    d.Command(IDOK);  // disabled: nothing starts
    d.Click(IDCANCEL);
  });
  driver.ExpectFile(fw::FileKind::Open, other);
  // The text shown has the model name filled in, so no resource id is given here and the whole
  // text is compared after the run.
  driver.ExpectMessage(0);
  driver.ExpectFile(fw::FileKind::Open, good);
  driver.ExpectMessage(IDS_FW_MODEM_MISSING);
  EXPECT_FALSE(kn::RunFirmwareUpgrade());
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(driver.Messages().at(0).text, want);
  EXPECT_EQ(driver.Messages().at(0).type & MB_ICONMASK, UINT(MB_ICONERROR));
  EXPECT_TRUE(Commands().empty());
}

TEST_F(FirmwareDialogs, FailuresMidUpload) {
  const struct {
    const char* name;
    int code;  // posted after the start and one chunk were acknowledged; 0: the session goes
    uint32_t message;
    bool closes;
  } cases[] = {
      {"time-out", kn::NotifyTimedOut, IDS_TIMED_OUT, false},
      {"refused", kn::NotifyRefused, IDS_REFUSED, false},
      {"link gone", kn::NotifyLinkGone, IDS_LINK_GONE, true},
      {"session dropped", 0, IDS_LINK_GONE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring ini = Package("fail", 1, 58, 2, 10);
    bool dropped = false;
    DialogDriver driver;
    driver.Expect(IDD_FIRMWARE, [&](DialogProbe& d) {
      d.Click(IDC_FW_CHOOSE);
      d.Click(IDOK);
      // The first answer acknowledges the start and brings out chunk one; the second acknowledges
      // chunk one and brings out chunk two. The failure therefore arrives while chunk two is still
      // owed an answer.
      Answer(d, kn::NotifyAccepted, Link());
      Answer(d, kn::NotifyAccepted, Link());
      if (c.code == kn::NotifyLinkGone) {
        // This notice is posted without a link id, and the dialog must still close.
        d.Notify(kn::NotifyLinkGone);
      } else if (c.code) {
        Answer(d, c.code, Link());
      } else {
        // The id is taken before the drop, so the answer names a session that no longer exists.
        // The dialog must report that as a lost link, not as progress.
        const int32_t link = Link();
        kn::DropSession(link);
        dropped = true;
        Answer(d, kn::NotifyAccepted, link);
      }
      if (c.closes) {
        EXPECT_TRUE(d.Closed());
        return;
      }
      EXPECT_TRUE(d.Enabled(IDOK));
      EXPECT_TRUE(d.Enabled(IDC_FW_CHOOSE));
      EXPECT_EQ(d.Text(IDC_FW_STATUS), L"");
      Answer(d, kn::NotifyAccepted, Link());  // nothing runs any more
      d.Click(IDCANCEL);
    });
    driver.ExpectFile(fw::FileKind::Open, ini);
    driver.ExpectMessage(c.message);
    EXPECT_FALSE(kn::RunFirmwareUpgrade());
    EXPECT_EQ(driver.Pending(), 0u);
    const std::vector<Cmd> cmds = Commands();
    EXPECT_EQ(cmds.size(), 3u);  // start, two chunks: nothing after the failure
    {
      std::lock_guard<std::mutex> g(g_mu);
      g_cmds.clear();
    }
    if (dropped) {
      // The old reference is released before a new session is created and acquired at index 0. The
      // console pointer and the version texts belonged to the dropped session, so they are set
      // again as in SetUp.
      session = kn::SessionRef();
      kn::CreateSession(nullptr, 0, 0);
      session = kn::AcquireSession(0);
      ASSERT_TRUE(session);
      g_console.CurrentSession = session.get();
      std::memcpy(session->deviceInfo, unit.info, sizeof unit.info);
      std::memcpy(session->deviceInfo + offsetof(kn::DeviceInfo, text1), "V1.57", 5);
      std::memcpy(session->deviceInfo + offsetof(kn::DeviceInfo, text0), "V2.10", 5);
    }
  }
}

TEST_F(FirmwareDialogs, ACommandThatCannotBeQueuedEndsTheUpload) {
  const std::wstring ini = Package("noqueue", 1, 58, 2, 10);
  // The start is still built and acknowledged, but the first data command comes back with length
  // 0. The dialog must report a refusal, stay open and enable the start button again.
  g_refuse = {CmdFirmwareData};
  DialogDriver driver;
  driver.Expect(IDD_FIRMWARE, [&](DialogProbe& d) {
    d.Click(IDC_FW_CHOOSE);
    d.Click(IDOK);
    Answer(d, kn::NotifyAccepted, Link());
    EXPECT_TRUE(d.Enabled(IDOK));
    d.Click(IDCANCEL);
  });
  driver.ExpectFile(fw::FileKind::Open, ini);
  driver.ExpectMessage(IDS_REFUSED);
  EXPECT_FALSE(kn::RunFirmwareUpgrade());
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(FirmwareDialogs, CanFileUpload) {
  const std::vector<uint8_t> file = Pattern(50000, 4);
  // One byte over the limit: 50001 bytes are turned down while 50000 are accepted. The second file
  // also shows that an upper-case extension counts as a CAN file.
  WriteFile(dir + "big.can", Pattern(50001));
  WriteFile(dir + "lib.CAN", file);
  const std::wstring big = kn_test::Widen(dir + "big.can"), lib = kn_test::Widen(dir + "lib.CAN");
  DialogDriver driver;
  driver.Expect(IDD_CAN_FILE, [&](DialogProbe& d) {
    EXPECT_FALSE(d.Enabled(IDOK));
    d.Click(IDC_FW_CHOOSE);
    EXPECT_FALSE(d.Enabled(IDOK));
    d.Click(IDC_FW_CHOOSE);
    ASSERT_TRUE(d.Enabled(IDOK));
    d.Click(IDOK);
    EXPECT_EQ(d.Text(IDC_FW_STATUS), L"CAN");
    d.Command(IDCANCEL);
    EXPECT_FALSE(d.Closed());
    AckAll(d);
  });
  driver.ExpectFile(fw::FileKind::Open, big);
  driver.ExpectMessage(IDS_CAN_TOO_LARGE);
  driver.ExpectFile(fw::FileKind::Open, lib);
  driver.ExpectMessage(IDS_CAN_DONE);
  EXPECT_TRUE(kn::RunCanFileUpload());
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(driver.Files().at(0).filter, L"CAN Library Files (*.can)|*.can|All Files (*.*)|*.*|");
  const std::vector<Cmd> cmds = Commands();
  // One start, 391 data commands and one end. 390 full chunks of 128 bytes make 49920, which
  // leaves 80 bytes for the last chunk at index 391.
  ASSERT_EQ(cmds.size(), 393u);
  EXPECT_EQ(cmds.front().command, CmdCanFileStart);
  EXPECT_EQ(cmds.front().value, 50000u);
  EXPECT_EQ(cmds.front().flag, 1);
  EXPECT_EQ(cmds[391].value16, 80);
  EXPECT_EQ(Rebuilt(cmds, CmdCanFileData, 0), file);
  EXPECT_EQ(cmds.back().command, CmdCanFileEnd);
  EXPECT_EQ(cmds.back().value16, kn::Crc16Xmodem(file.data(), file.size()));
}

TEST_F(FirmwareDialogs, CanFileCasesThatSendNothingOrStop) {
  WriteFile(dir + "lib.txt", Pattern(300));
  WriteFile(dir + "lib.can", Pattern(300));
  const std::wstring txt = kn_test::Widen(dir + "lib.txt"), can = kn_test::Widen(dir + "lib.can");
  const std::wstring missing = kn_test::Widen(dir + "none.can");
  {
    // The braces end this driver before the second one is set up.
    DialogDriver driver;
    driver.Expect(IDD_CAN_FILE, [&](DialogProbe& d) {
      d.Click(IDC_FW_CHOOSE);  // missing
      EXPECT_FALSE(d.Enabled(IDOK));
      d.Click(IDC_FW_CHOOSE);  // another extension: accepted, sends nothing
      d.Click(IDOK);
      // The dialog looks busy, with both buttons disabled, though no command was recorded; Cancel
      // must still close it here, unlike during a real upload.
      EXPECT_FALSE(d.Enabled(IDOK));
      EXPECT_FALSE(d.Enabled(IDC_FW_CHOOSE));
      d.Click(IDCANCEL);
    });
    driver.ExpectFile(fw::FileKind::Open, missing);
    driver.ExpectMessage(IDS_FILE_CANNOT_OPEN);
    driver.ExpectFile(fw::FileKind::Open, txt);
    EXPECT_FALSE(kn::RunCanFileUpload());
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_TRUE(Commands().empty());
  }
  DialogDriver driver;
  driver.Expect(IDD_CAN_FILE, [&](DialogProbe& d) {
    d.Click(IDC_FW_CHOOSE);
    d.Click(IDOK);
    Answer(d, kn::NotifyAccepted, Link());
    Answer(d, kn::NotifyTimedOut, Link());
    EXPECT_TRUE(d.Enabled(IDOK));
    d.Click(IDOK);  // the file is read again
    Answer(d, kn::NotifyRefused, Link());
    d.Click(IDCANCEL);
  });
  // One file choice serves both attempts, because the path is kept after the time-out.
  driver.ExpectFile(fw::FileKind::Open, can);
  driver.ExpectMessage(IDS_TIMED_OUT);
  driver.ExpectMessage(IDS_REFUSED);
  EXPECT_FALSE(kn::RunCanFileUpload());
  EXPECT_EQ(driver.Pending(), 0u);
  const std::vector<Cmd> cmds = Commands();
  // A start, the first chunk and a second start: the retry begins anew and does not resume at the
  // chunk that timed out.
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[2].command, CmdCanFileStart);
}

}  // namespace
