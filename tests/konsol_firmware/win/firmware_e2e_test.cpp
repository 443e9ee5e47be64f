// End to end under Wine: the upload dialog with the real link library, a simulated legacy
// unit on a TCP server link (kind 4) and on a serial pty (kind 1). The unit's identity is
// read from it, a package of three parts is checked against it and uploaded; the unit
// rebuilds each image and checks every frame. Refused and unanswered chunks leave the user
// a way out.
#include <gtest/gtest.h>
#include <winsock2.h>
// winsock2 before windows.h
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/firmware/win/download_dlg.h"
#include "legacy/console/routing.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "sim/legacy_unit.h"
#include "sim/legacy_unit_config.h"
#include "sim/legacy_unit_firmware.h"
#include "sim/win/legacy_link.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// The COM port of the socat pair the serial harness makes for this test.
constexpr int kComPort = 47;

// Checks done, then dispatches pending messages and sleeps 5 ms, over and over, so the link and
// the dialog keep working on this thread while a test waits. A condition that already holds
// returns true without pumping. With a condition that never holds it serves as a timed pump, as
// the second test uses it.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
  const DWORD until = GetTickCount() + DWORD(ms);
  while (!done()) {
    if (GetTickCount() > until) return false;
    fw::PumpPending();
    Sleep(5);
  }
  return true;
}

// Byte i is the low 8 bits of seed + 7 * i + i / 256. Without the last term the pattern would
// repeat every 256 bytes and data misplaced by 256 would go unnoticed: with seed 0x31, byte 0 is
// 0x31 and byte 256 is 0x32.
std::vector<uint8_t> PartBytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7 + (i >> 8));
  return b;
}
void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(h, bytes.data(), DWORD(bytes.size()), &n, nullptr);
  CloseHandle(h);
}
// The form in which the unit is expected to hold a part: filled with 0xFF to a multiple of 4, so
// 1001 bytes become 1004, 2503 become 2504 and 1806 become 1808.
std::vector<uint8_t> Padded(std::vector<uint8_t> b) {
  while (b.size() % 4) b.push_back(0xFF);
  return b;
}

// The parameter is the link kind. The protocol library, the resources and the part files are
// loaded once for the suite; the simulated unit and its link are built anew by each Connect.
class FirmwareE2e : public ::testing::TestWithParam<int32_t> {
 protected:
  static void SetUpTestSuite() {
    folder = kn_test::FreshFolder("konsol_firmware_e2e");
    // If the copy fails the function returns here with library still null, and SetUp then fails
    // each test before it can use the library.
    ASSERT_TRUE(
        CopyFileW(kn_test::StageFile("qlp_protocol.dll").c_str(), (folder + L"qlp_protocol.dll").c_str(), FALSE));
    library = LoadProtocolLibrary(folder);
    resources = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    InstallRoutingServices();
    // Three parts whose sizes end off a multiple of 4 and span several chunks.
    const size_t sizes[3] = {1001, 2503, 1806};
    const wchar_t* names[3] = {L"zig.bin", L"app.bin", L"mdm.bin"};
    for (size_t i = 0; i < 3; ++i) {
      // The seeds come out as 0x31, 0x62 and 0x93, so parts sent in the wrong order differ in
      // content as well as in length.
      parts[i] = PartBytes(sizes[i], uint8_t(0x31 * (i + 1)));
      WriteBytes(folder + names[i], parts[i]);
    }
  }
  static void TearDownTestSuite() {
    // The services and the bound exports are cleared before the library is freed, so nothing can
    // be called through them into an unloaded DLL.
    SetRoutingServices({});
    SetBoundExports({});
    if (library) FreeLibrary(library);
  }
  void SetUp() override {
    ASSERT_NE(library, nullptr);
    ASSERT_NE(resources, nullptr);
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(resources);
    // Comes after the resource handle is saved, because TearDown still runs for a skipped test and
    // puts old_ back.
    if (GetParam() == kLinkUart && !std::getenv("KN_SERIAL_DIR"))
      GTEST_SKIP() << "needs the serial harness (ctest runs it)";
  }
  void TearDown() override {
    Disconnect();
    AfxSetResourceHandle(old_);
  }

  // A fresh unit on a fresh link, its identity read into the unit state.
  void Connect() {
    // Lets one test connect several times: the second test does so for each of its cases.
    Disconnect();
    unit = std::make_unique<kn_sim::LegacyUnit>();
    // The configuration and firmware parts are built on *unit, so the unit must exist first and
    // outlive them.
    config = std::make_unique<kn_sim::LegacyConfigUnit>(*unit);
    kn_sim::LegacyIdentity id;
    id.serial = 4194304;  // a VEK550 module
    config->SetIdentity(id);
    firmware = std::make_unique<kn_sim::LegacyFirmwareUnit>(*unit, GetParam() == kLinkUart ? 800 : 400, true);
    {
      // The waits further down look for a peer address and a model index. The state is reset
      // first, since values from an earlier Connect could end those waits too soon. The block ends
      // the guard's life before the link is opened.
      UnitStateGuard s;
      ResetUnitState(*s);
      ClearForMainWindow(*s);
      s->currentLinkKind = GetParam();
    }
    // The order differs by link: on serial the simulated unit takes its end of the pair before the
    // library opens the port, while on TCP the library must listen before the unit can connect as
    // a client.
    if (GetParam() == kLinkUart) {
      link = kn_sim::LegacyLink::Serial(
          unit.get(), kn_test::WinPath(std::string(std::getenv("KN_SERIAL_DIR")) + "/unit" + std::to_string(kComPort)));
      ASSERT_NE(link, nullptr);
      ASSERT_EQ(OpenServerLink(kLinkUart, kComPort, 115200), 0);
    } else {
      const int port = kn_test::FreeLoopbackPort();
      ASSERT_EQ(OpenServerLink(kLinkTcpServer, port, 0), 0);
      link = kn_sim::LegacyLink::TcpClient(unit.get(), port);
      ASSERT_NE(link, nullptr);
      // The connection is noticed while messages are pumped; command 2 below needs a peer to go
      // to.
      ASSERT_TRUE(PumpUntil([&] { return UnitStateUnlocked().linkPeerCopy.address[0] != 0; }));
    }
    open = true;
    ASSERT_EQ(BoundExports().sendCommand(2, nullptr), 0);
    // The answer to command 2 arrives in the background. Package reads the versions from the
    // state, so the identity has to be there before it runs.
    ASSERT_TRUE(PumpUntil([&] { return UnitStateGuard()->modelIndex == 2; }));
  }
  // Closes the library's side first, then takes the simulated side down with the unit last, since
  // the others were given it. Repeated calls do nothing more: open is false and the pointers are
  // empty.
  void Disconnect() {
    if (open) BoundExports().close();
    open = false;
    link.reset();
    firmware.reset();
    config.reset();
    unit.reset();
  }
  // A package for this unit whose three versions all differ from the unit's.
  std::wstring Package() {
    FirmwareUnit u;
    {
      UnitStateGuard s;
      u = FirmwareUnitOf(s->unitInfoCopy, s->modelIndex);
    }
    const std::wstring path = folder + L"pkg.ini";
    // Removes the package of an earlier case, so that the file holds just the keys written below.
    DeleteFileW(path.c_str());
    auto put = [&](const wchar_t* key, const std::wstring& v) {
      WritePrivateProfileStringW(L"FIRMWARE", key, v.c_str(), path.c_str());
    };
    put(L"Device", L"3");
    put(L"Zigbee", L"zig.bin");
    put(L"ZVer", std::to_wstring(u.wireless + 1));
    put(L"App", L"app.bin");
    put(L"AVer", std::to_wstring(u.application + 1));
    put(L"Modem", L"mdm.bin");
    put(L"MVer", std::to_wstring(u.modem + 1));
    // With null section, key and value the call flushes the profile cache, so the file is complete
    // before the dialog reads it.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());
    return path;
  }

  static std::wstring folder;
  static HMODULE library, resources;
  static std::vector<uint8_t> parts[3];
  HINSTANCE old_ = nullptr;
  std::unique_ptr<kn_sim::LegacyUnit> unit;
  std::unique_ptr<kn_sim::LegacyConfigUnit> config;
  std::unique_ptr<kn_sim::LegacyFirmwareUnit> firmware;
  std::unique_ptr<kn_sim::LegacyLink> link;
  bool open = false;
};
std::wstring FirmwareE2e::folder;
HMODULE FirmwareE2e::library = nullptr;
HMODULE FirmwareE2e::resources = nullptr;
std::vector<uint8_t> FirmwareE2e::parts[3];

TEST_P(FirmwareE2e, ThreePartsRebuiltEqualToTheirFiles) {
  Connect();
  const std::wstring pkg = Package();
  const bool serial = GetParam() == kLinkUart;
  DialogDriver driver;
  driver
      .Expect(IDD_DOWNLOAD,
              [&](DialogProbe& d) {
                d.SetTextDirectly(IDC_DOWNLOAD_EDIT1, pkg);
                d.Click(IDOK);
                // The upload is over when the dialog has closed itself or its OK button is enabled
                // again. Over TCP it stays open and is cancelled here, which is why DoModal is
                // expected to give IDCANCEL there and IDOK over serial.
                ASSERT_TRUE(PumpUntil([&] { return d.Closed() || d.Enabled(IDOK); }, 60000));
                if (!d.Closed()) d.Click(IDCANCEL);
              })
      .ExpectMessage(serial ? kStrUpdatedPressOk : kStrUpdatedRestarting);
  CDownload dlg;
  EXPECT_EQ(dlg.DoModal(), serial ? IDOK : IDCANCEL);

  const std::vector<kn_sim::LegacyFirmwareUnit::Image> images = firmware->Images();
  ASSERT_EQ(images.size(), 3u);
  const uint8_t types[3] = {1, 2, 4}, flags[3] = {0, 1, 1};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The streamed front() is evaluated only when the check fails, that is, when faults has an
    // element.
    EXPECT_TRUE(images[i].faults.empty()) << images[i].faults.front();
    EXPECT_TRUE(images[i].ended);
    EXPECT_EQ(images[i].type, types[i]);
    EXPECT_EQ(images[i].flag, flags[i]);
    EXPECT_EQ(images[i].bytes, Padded(parts[i]));
    EXPECT_EQ(images[i].padded, Padded(parts[i]).size());
  }
  // Over a serial link the dialog closed the link for the unit's restart.
  if (serial) {
    EXPECT_LT(BoundExports().sendCommand(2, nullptr), 0);
    // Keeps Disconnect from closing a link that is already closed.
    open = false;
  } else {
    EXPECT_EQ(BoundExports().sendCommand(2, nullptr), 0);
  }
}

TEST_P(FirmwareE2e, RefusedOrUnansweredChunkLeavesAWayOut) {
  struct Case {
    const char* what;
    int nakReason;  // -1: silent
    UINT message;   // 0: none, two Cancelar close
  } cases[] = {
      {"refused chunk, status dropped while the dialog runs", 0x49, 0},
      {"unit falls silent", -1, 0},
      {"refused for its state: the update fails", 0x52, kStrUpdateFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Connect();
    if (c.nakReason >= 0)
      firmware->NakChunk(1, uint8_t(c.nakReason));
    else
      firmware->SilentFromChunk(1);
    const std::wstring pkg = Package();
    DialogDriver driver;
    driver.Expect(IDD_DOWNLOAD, [&](DialogProbe& d) {
      d.SetTextDirectly(IDC_DOWNLOAD_EDIT1, pkg);
      d.Click(IDOK);
      // Waits for the second ':' frame at the unit, so that Cancel is clicked with the upload
      // under way.
      ASSERT_TRUE(PumpUntil([&] {
        size_t seen = 0;
        for (const kn_sim::LegacySeen& f : unit->Frames()) seen += f.command == ':';
        return seen >= 2;
      }));
      // Whatever the library still reports has arrived.
      PumpUntil([] { return false; }, 300);
      // A failed update has ended: OK is enabled again and a single Cancel closes the dialog.
      if (c.message) {
        EXPECT_TRUE(d.Enabled(IDOK));
        d.Click(IDCANCEL);
        return;
      }
      EXPECT_EQ(d.Text(IDC_DOWNLOAD_TEXT1), L"O acessório 2.4GHz está atualizando...");
      // With the upload still pending the first Cancel leaves the dialog open, which is checked
      // after 300 ms of pumping; the second one closes it.
      d.Click(IDCANCEL);
      PumpUntil([] { return false; }, 300);
      EXPECT_FALSE(d.Closed());
      d.Click(IDCANCEL);
    });
    if (c.message) driver.ExpectMessage(c.message);
    CDownload dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    const auto images = firmware->Images();
    // The first part was begun but not ended, and neither of the other two was started.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_FALSE(images[0].ended);
  }
}

INSTANTIATE_TEST_SUITE_P(Links, FirmwareE2e, ::testing::Values(int32_t(kLinkTcpServer), int32_t(kLinkUart)));

}  // namespace
}  // namespace konsol
