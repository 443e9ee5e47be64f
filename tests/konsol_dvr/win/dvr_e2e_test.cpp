// End to end under Wine: the recorder dialog with the real library on a TCP server link and a
// simulated unit's recorder: the opening exchange fills the grid, an edited cell goes out in
// the ten settings-write steps, actions and a refused one come back as their answers.
#include <gtest/gtest.h>
#include <winsock2.h>
// winsock2 before windows.h
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/points_trees.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/dvr/win/dvr_ctrl_dlg.h"
#include "legacy/console/routing.h"
#include "legacy/console/win/binding_win.h"
#include "sim/legacy_unit.h"
#include "sim/legacy_unit_dvr.h"
#include "sim/win/legacy_link.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// Drives the recorder dialog against a simulated unit over a loopback TCP link, through the real
// protocol library. The suite loads the library and the resources once; each test resets the unit
// state, opens the server link and connects the simulated unit to it. Answers arrive while the
// test is running, so after each action it pumps messages until the dialog reaches the expected
// state, or gives up after ten seconds by default. What the unit recorded is then compared byte by
// byte with what the dialog should have sent.
bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  const DWORD until = GetTickCount() + DWORD(ms);
  while (!done()) {
    if (GetTickCount() > until) return false;
    fw::PumpPending();
    Sleep(5);
  }
  return true;
}

// Puts the length in one byte before the characters, with no terminator, so the text must stay
// within 255 characters.
std::vector<uint8_t> Text(const std::string& s) {
  std::vector<uint8_t> out;
  out.reserve(s.size() + 1);
  out.push_back(uint8_t(s.size()));
  for (char c : s) out.push_back(uint8_t(c));
  return out;
}

// Every field of the settings, as the unit sends them.
std::vector<uint8_t> FullSettings() {
  // Width and height come low byte first: 0x80, 0x02 is 640 and 0xE0, 0x01 is 480. Camera type 1
  // and 25 frames follow in one byte each.
  std::vector<uint8_t> f = {0x80, 0x02, 0xE0, 0x01, 1, 25};
  for (uint8_t b : Text("10.1.2.3")) f.push_back(b);
  for (uint8_t b : {0x90, 0x1F, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}) f.push_back(b);  // port 8080, bitrate 1024
  for (const char* folder : {"/v/auto", "/v/cmd", "/p/auto", "/p/cmd"})
    for (uint8_t b : Text(folder)) f.push_back(b);
  for (uint8_t b : {60, 0, 0, 0, 1, 0, 0, 1}) f.push_back(b);  // 60 s; streaming on, DVR mode on
  return f;
}

// Finds the text anywhere in the step, so the check does not depend on the bytes around it. Meant
// for plain ASCII, since unsigned bytes are compared with char.
bool Contains(const std::vector<uint8_t>& bytes, const std::string& what) {
  return std::search(bytes.begin(), bytes.end(), what.begin(), what.end()) != bytes.end();
}

// The order of the members matters: dvr is built on unit, and link holds a pointer to unit, so
// both must be declared after it and are destroyed before it.
class DvrE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = kn_test::FreshFolder("konsol_dvr_e2e");
    // The file name is appended directly, so the folder must end with a separator.
    ASSERT_TRUE(
        CopyFileW(kn_test::StageFile("qlp_protocol.dll").c_str(), (folder + L"qlp_protocol.dll").c_str(), FALSE));
    module = LoadProtocolLibrary(folder);
    ASSERT_NE(module, nullptr);
    resources = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(resources, nullptr);
    AfxSetResourceHandle(resources);
    InstallRoutingServices();
  }
  static void TearDownTestSuite() {
    // The services and the bound exports are cleared before the library is freed, so that no call
    // can go into unloaded code.
    SetRoutingServices({});
    SetBoundExports({});
    if (module) FreeLibrary(module);
  }
  void SetUp() override {
    // Stops the test here if the suite setup could not load the library, before its exports are
    // used.
    ASSERT_NE(module, nullptr);
    {
      // The inner block releases the guard before the link is opened.
      UnitStateGuard s;
      ResetUnitState(*s);
    }
    const int port = kn_test::FreeLoopbackPort();
    // The library is the listening side, so its link must be open before the simulated unit
    // connects as client.
    ASSERT_EQ(OpenServerLink(kLinkTcpServer, port, 0), 0);
    link = kn_sim::LegacyLink::TcpClient(&unit, port);
    ASSERT_NE(link, nullptr);
    // Waits until the library has noted the peer's address; the dialog sends its first command on
    // opening and needs a connected unit by then.
    ASSERT_TRUE(PumpUntil([&] { return UnitStateUnlocked().linkPeerCopy.address[0] != 0; }));
  }
  void TearDown() override {
    // A setup that stopped early leaves link null, and the exports may then not be bound at all.
    if (link) BoundExports().close();
    link.reset();
  }
  static std::wstring folder;
  static HMODULE module, resources;
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyDvrUnit dvr{unit};
  std::unique_ptr<kn_sim::LegacyLink> link;
};
std::wstring DvrE2e::folder;
HMODULE DvrE2e::module = nullptr;
HMODULE DvrE2e::resources = nullptr;

TEST_F(DvrE2e, OpeningEditingSavingAndActionsAgainstTheUnit) {
  // Both are set before the dialog runs, because opening it already asks for the settings. Kind 3
  // is the capture action refused near the end.
  dvr.SetSettingsData(FullSettings());
  dvr.RefuseKind(3);
  DialogDriver driver;
  CDvrCtrl dlg;
  driver.Expect(IDD_DVR_CTRL, [&](DialogProbe& d) {
    // Kind 6 with 1, its success asks for the settings (kind 7), the data fills the grid.
    ASSERT_TRUE(PumpUntil([&] { return dlg.State() == kDvrIdle; }));
    const std::vector<kn_sim::LegacyDvrUnit::Action> opening = dvr.Actions();
    ASSERT_EQ(opening.size(), 2u);
    EXPECT_EQ(opening[0].kind, 6);
    EXPECT_EQ(opening[0].rest, std::vector<uint8_t>{1});
    EXPECT_EQ(opening[1].kind, 7);
    const ParamGrid& g = dlg.Grid();
    EXPECT_EQ(g.values[kDvrRowWidth], u"640");
    EXPECT_EQ(g.values[kDvrRowIp], u"10.1.2.3");
    EXPECT_EQ(g.values[kDvrRowPort], u"8080");
    EXPECT_EQ(g.values[kDvrRowBitrate], u"1024");
    EXPECT_EQ(g.values[kDvrRowFolder0 + 3], u"/p/cmd");
    EXPECT_EQ(g.values[kDvrRowDuration], u"60");
    EXPECT_EQ(g.values[kDvrRowStreaming], u"Ligado");
    EXPECT_EQ(g.values[kDvrRowRecording], u"Desligado");
    EXPECT_EQ(g.values[kDvrRowDvrMode], u"Ligado");

    // The width edited, then "Save": ten steps carry the grid, the last answer ends it.
    const GridRect cell = ParamGridEditRect(g, kDvrRowWidth);
    fw::test::ClickWindowAt(d.Hwnd(), {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
    d.Type(IDC_DVR_CTRL_EDIT1, L"352");
    // Enter stores the edited width in the held settings, which "Save" then copies and sends.
    d.Key(IDC_DVR_CTRL_EDIT1, VK_RETURN);
    d.Click(IDC_DVR_CTRL_BTN_SAVE);
    // The click has already moved the state away from idle, so this waits for the end of the write
    // and not for the state before it.
    ASSERT_TRUE(PumpUntil([&] { return dlg.State() == kDvrIdle; }));
    const std::vector<std::vector<uint8_t>> steps = dvr.WriteSteps();
    ASSERT_EQ(steps.size(), 10u);
    // Step number first, then the fields as in the reply: 352 is 0x0160, sent as 0x60, 0x01.
    EXPECT_EQ(steps[0], (std::vector<uint8_t>{1, 0x60, 0x01, 0xE0, 0x01, 1, 25}));
    EXPECT_EQ(steps[1][0], 2);
    EXPECT_TRUE(Contains(steps[1], "10.1.2.3"));
    // The four folders share step number 3 and are told apart by the index after it, which is how
    // seven step numbers make ten steps.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(steps[size_t(2 + i)][0], 3);
      EXPECT_EQ(steps[size_t(2 + i)][1], i);
    }
    EXPECT_TRUE(Contains(steps[5], "/p/cmd"));
    EXPECT_EQ(steps[6], (std::vector<uint8_t>{4, 60, 0, 0, 0}));
    EXPECT_EQ(steps[7], (std::vector<uint8_t>{5, 1, 0}));
    EXPECT_EQ(steps[8], (std::vector<uint8_t>{6, 0}));
    EXPECT_EQ(steps[9], (std::vector<uint8_t>{7, 1}));

    // "Record" goes through; "Capture" is refused by the unit.
    d.Click(IDC_DVR_CTRL_BTN_RECORD);
    ASSERT_TRUE(PumpUntil([&] { return dlg.State() == kDvrRecording; }));
    d.Click(IDC_DVR_CTRL_BTN_STOP);
    ASSERT_TRUE(PumpUntil([&] { return dlg.State() == kDvrIdle; }));
    d.Click(IDC_DVR_CTRL_BTN_CAPTURE);
    // A refused capture leaves the dialog idle as before, so the message count marks the answer:
    // save, record and stop gave three, and this is the fourth.
    ASSERT_TRUE(PumpUntil([&] { return driver.Messages().size() == 4; }));
    EXPECT_EQ(dlg.State(), kDvrIdle);
    const std::vector<kn_sim::LegacyDvrUnit::Action> all = dvr.Actions();
    // The three actions are counted back from the end, so the size is checked first to keep the
    // unsigned subtraction from wrapping.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[all.size() - 3].kind, 1);
    EXPECT_EQ(all[all.size() - 3].rest, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(all[all.size() - 2].rest, std::vector<uint8_t>{0});
    EXPECT_EQ(all.back().kind, 3);
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  driver.ExpectMessage(1007).ExpectMessage(1007).ExpectMessage(1007).ExpectMessage(1008);
  dlg.DoModal();
  EXPECT_EQ(driver.Pending(), 0u);
}

}  // namespace
}  // namespace konsol
