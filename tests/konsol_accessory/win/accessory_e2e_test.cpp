// End to end under Wine: the real library bound from a program folder of its own, the
// simulated legacy unit on a TCP server link; the accessory exchange and the output,
// expander, buzzer and GPRS pause dialogs, frame by frame, with the unit's answers and
// refusals reaching the dialogs and the main window.
#include <gtest/gtest.h>
#include <winsock2.h>
// winsock2 before windows.h
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/accessory/win/acc_configure_dlg.h"
#include "legacy/console/binding.h"
#include "legacy/console/outputs/output_rules.h"
#include "legacy/console/outputs/win/output_dlgs.h"
#include "legacy/console/routing.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "sim/legacy_unit.h"
#include "sim/legacy_unit_accessory.h"
#include "sim/win/legacy_link.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// The main window as the routing sees it: a window that keeps what it is posted.
std::vector<std::pair<WPARAM, LPARAM>> g_main;
// Stores the two parameters of each notification so that tests can count them later; other
// messages get the default handling.
LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kNotifyWindowMessage) {
    g_main.push_back({wp, lp});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
// Counts the notices with the given string. Tests use it both to wait for the first one and to
// prove that no second one came.
int MainMessages(LPARAM string) {
  int n = 0;
  for (auto& m : g_main) n += m.first == kNotifyMessage && m.second == string;
  return n;
}

// Waits for something that depends on the link by pumping this thread's messages until the
// condition holds, and returns false once the time is up. The condition is tested before the first
// pump, so one that already holds costs nothing.
bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  const DWORD until = GetTickCount() + DWORD(ms);
  while (!done()) {
    if (GetTickCount() > until) return false;
    fw::PumpPending();
    Sleep(5);
  }
  return true;
}

// The frames of a command byte and sub-command the unit received, payloads after the sub.
std::vector<std::vector<uint8_t>> Seen(kn_sim::LegacyUnit& unit, uint8_t command, uint8_t sub) {
  // The sub-command is cut off, so an empty inner vector in an expected list stands for a frame
  // that had nothing after it. Frames with no payload at all are left out.
  std::vector<std::vector<uint8_t>> out;
  for (const kn_sim::LegacySeen& f : unit.Frames())
    if (f.command == command && !f.payload.empty() && f.payload[0] == sub)
      out.emplace_back(f.payload.begin() + 1, f.payload.end());
  return out;
}

// The COM port of the socat pair the serial harness makes for this test.
constexpr int kComPort = 44;

class AccessoryE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The library is copied into a fresh folder and loaded from there, so it does not run in the
    // folder it was staged in.
    const std::wstring folder = kn_test::FreshFolder("konsol_accessory_e2e");
    ASSERT_TRUE(
        CopyFileW(kn_test::StageFile("qlp_protocol.dll").c_str(), (folder + L"qlp_protocol.dll").c_str(), FALSE));
    module = LoadProtocolLibrary(folder);
    ASSERT_NE(module, nullptr);
    resources = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(resources, nullptr);
    InstallRoutingServices();
    WNDCLASSW c{};
    c.lpfnWndProc = MainProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"kn_accessory_e2e_main";
    // The result is not checked. This function runs for each of the two suites, and when both run
    // in one process the class already exists the second time.
    RegisterClassW(&c);
  }
  static void TearDownTestSuite() {
    // The services and exports are dropped before the library is unloaded, so that no bound
    // pointer leads into code that is gone.
    SetRoutingServices({});
    SetBoundExports({});
    if (module) FreeLibrary(module);
  }
  void SetUp() override {
    ASSERT_NE(module, nullptr);
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(resources);
    g_main.clear();
    // A message-only window: it is never shown but receives what is posted to it, which is all the
    // routing needs.
    main_ = CreateWindowW(L"kn_accessory_e2e_main", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(main_, nullptr);
    {
      UnitStateGuard s;
      ResetUnitState(*s);
      ClearForMainWindow(*s);
      // Stored after both resets, so that neither can undo it.
      s->mainWindow = main_;
    }
    if (Uart()) {
      const char* dir = std::getenv("KN_SERIAL_DIR");
      if (!dir) GTEST_SKIP() << "needs the serial harness (ctest runs it)";
      // On the serial port the unit takes its end of the pair first and the library opens the COM
      // port after it. With TCP it is the other way round, because the unit is the client and
      // needs a listening port.
      link = kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit" + std::to_string(kComPort)));
      ASSERT_NE(link, nullptr);
      ASSERT_EQ(OpenServerLink(kLinkUart, kComPort, 115200), 0);
      return;
    }
    const int port = kn_test::FreeLoopbackPort();
    ASSERT_EQ(OpenServerLink(kLinkTcpServer, port, 0), 0);
    link = kn_sim::LegacyLink::TcpClient(&unit, port);
    ASSERT_NE(link, nullptr);
    // Connecting does not mean the library has noticed. The peer address is filled once it has,
    // and a test that sent a command earlier would race with the connection.
    ASSERT_TRUE(PumpUntil([] { return UnitStateUnlocked().linkPeerCopy.address[0] != 0; }));
  }
  // Also runs when SetUp was skipped or failed halfway, so both the link and the window may be
  // null. The library closes its side before the simulated unit's end is destroyed.
  void TearDown() override {
    if (link) BoundExports().close();
    link.reset();
    if (main_) DestroyWindow(main_);
    AfxSetResourceHandle(old_);
  }

  // Chooses the transport in SetUp. The override takes effect there because the object is fully
  // built by then.
  virtual bool Uart() const { return false; }
  void ExchangeAndCheck();

  static HMODULE module, resources;
  // The order of these members matters: accessory refers to unit and link is given its address, so
  // unit is built first and destroyed last.
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyAccessoryUnit accessory{unit};
  std::unique_ptr<kn_sim::LegacyLink> link;
  HWND main_ = nullptr;
  HINSTANCE old_ = nullptr;
};
HMODULE AccessoryE2e::module = nullptr;
HMODULE AccessoryE2e::resources = nullptr;

// An accessory record written with plain offsets instead of the console's constants, so a wrong
// constant cannot hide itself by being used on both sides.
std::vector<uint8_t> AccessoryBytes() {
  std::vector<uint8_t> r(248, 0);
  // The record gives its own length as 200 although 248 bytes are sent. That difference lets the
  // test tell the two lengths apart in what comes back.
  r[1] = 200;
  r[2] = 1;
  r[3] = 36;
  r[4] = 3;
  kn::Put32(&r[8], 777001);
  kn::Put16(&r[30], 2500);
  // One entry in each list; the addresses follow at 64 and 124.
  r[32] = 0x11;
  kn::Put32(&r[64], 5);
  kn::Put32(&r[124], 6);
  for (size_t i = 212; i < 248; ++i) r[i] = uint8_t(i);  // bytes the console never touches
  return r;
}

// Repeats the exchange over a serial port. Outside the serial harness SetUp skips it.
class AccessoryUartE2e : public AccessoryE2e {
 protected:
  bool Uart() const override { return true; }
};

TEST_F(AccessoryE2e, AccessoryReadEditedAndWrittenBack) { ExchangeAndCheck(); }
TEST_F(AccessoryUartE2e, AccessoryReadEditedAndWrittenBackOverASerialPort) { ExchangeAndCheck(); }

// The whole exchange in one go: the dialog fetches the record over the link, one field is changed,
// the unit takes the record back, and then the dialog is cancelled. Everything the unit received
// is compared byte for byte afterwards.
void AccessoryE2e::ExchangeAndCheck() {
  const std::vector<uint8_t> record = AccessoryBytes();
  accessory.SetAccessory(record);
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_CONFIG_INFO,
              [&](DialogProbe& d) {
                d.Type(IDC_ACC_CONFIG_INFO_EDIT7, L"777001");
                d.Type(IDC_ACC_CONFIG_INFO_EDIT8, L"0102030405060708090a0b0c0d0e0f10");
                d.Click(IDC_ACC_CONFIG_INFO_BTN_ENVIAR);
                // The answer comes over the link, so the test waits. The button is enabled only
                // when the record has arrived, which makes it the sign to go on.
                ASSERT_TRUE(PumpUntil([&] { return d.Enabled(IDC_ACC_CONFIG_INFO_BTN_OK); }));
                EXPECT_EQ(d.Text(IDC_ACC_CONFIG_INFO_EDIT10), L"777001");
                EXPECT_EQ(d.Cell(IDC_ACC_CONFIG_INFO_LIST2, 0, 1), L"5");
                d.Type(IDC_ACC_CONFIG_INFO_EDIT5, L"3000");
                d.Click(IDC_ACC_CONFIG_INFO_BTN_OK);
                ASSERT_TRUE(PumpUntil([&] { return d.Text(IDC_ACC_CONFIG_INFO_BTN_OK) == L"Continuar"; }));
                // Cancelling after a success still sends a write of its own, hence the two writes
                // expected below.
                d.Click(IDC_ACC_CONFIG_INFO_BTN_CANCELAR);
              })
      .ExpectMessage(kStrAccDone);
  EXPECT_EQ(CAccConfigureInfo().DoModal(), IDCANCEL);

  // The target as the unit took it, and its answer to the main window.
  const auto targets = Seen(unit, '=', 4);
  ASSERT_EQ(targets.size(), 1u);
  // 777001 is 0x000BDB29, sent low byte first as 29 DB 0B 00, followed by the sixteen key bytes as
  // typed.
  const std::vector<uint8_t> target = {0x29, 0xDB, 0x0B, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(targets[0], target);
  ASSERT_TRUE(PumpUntil([] { return MainMessages(kStrInfoTargetSet) == 1; }));

  // '=' [5] byte for byte: apply, the length received, the address, the edited record.
  ASSERT_TRUE(PumpUntil([&] { return accessory.Writes().size() == 2; }));
  const auto writes = accessory.Writes();
  EXPECT_EQ(writes[0].apply, 1);
  // The number of bytes received goes back, not the 200 that the record gives as its length.
  EXPECT_EQ(writes[0].length, 248);
  EXPECT_EQ(writes[0].address, 777001u);
  // The record as the unit first sent it, with the edited value at offset 30 and a new check byte.
  // Bytes 212 to 247 must therefore return unchanged.
  std::vector<uint8_t> want = record;
  kn::Put16(&want[30], 3000);
  uint8_t x = 0;
  // The sum ends at the record's own length: bytes 1 to 199 are in it, those from 200 on are not.
  for (size_t i = 1; i < want[1]; ++i) x ^= want[i];
  want[0] = x;
  EXPECT_EQ(writes[0].bytes, want);
  // Cancel's write: nothing applied, no record.
  EXPECT_EQ(writes[1].apply, 0);
  EXPECT_EQ(writes[1].length, 0);
  EXPECT_EQ(writes[1].address, 0u);
  EXPECT_TRUE(writes[1].bytes.empty());
  const auto frames = Seen(unit, '=', 5);
  ASSERT_EQ(frames.size(), 2u);
  // One byte for apply, one for the length and four for the address, with no record after them.
  EXPECT_EQ(frames[1], (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
}

// First an address that no accessory has, then the two results other than success, each with its
// own message.
TEST_F(AccessoryE2e, FailedAndCancelledResultsAndAnUnknownAccessory) {
  accessory.SetAccessory(AccessoryBytes());
  accessory.SetResult(1);
  DialogDriver driver;
  driver.Expect(IDD_ACC_CONFIG_INFO, [&](DialogProbe& d) {
    d.Type(IDC_ACC_CONFIG_INFO_EDIT7, L"5");  // no such accessory: no record comes
    d.Type(IDC_ACC_CONFIG_INFO_EDIT8, L"0102030405060708090a0b0c0d0e0f10");
    d.Click(IDC_ACC_CONFIG_INFO_BTN_ENVIAR);
    // The unit accepts the target even though no accessory answers to it. Waiting for that notice
    // shows the request has been dealt with, so the disabled button below is not just a matter of
    // looking too early.
    ASSERT_TRUE(PumpUntil([] { return MainMessages(kStrInfoTargetSet) == 1; }));
    EXPECT_FALSE(d.Enabled(IDC_ACC_CONFIG_INFO_BTN_OK));
    EXPECT_EQ(d.Text(IDC_ACC_CONFIG_INFO_EDIT10), L"");
    d.Click(IDC_ACC_CONFIG_INFO_BTN_CANCELAR);
  });
  EXPECT_EQ(CAccConfigureInfo().DoModal(), IDCANCEL);
  for (uint8_t result : {1, 2}) {
    accessory.SetResult(result);
    driver
        .Expect(IDD_ACC_CONFIG_INFO,
                [&](DialogProbe& d) {
                  d.Type(IDC_ACC_CONFIG_INFO_EDIT7, L"777001");
                  d.Type(IDC_ACC_CONFIG_INFO_EDIT8, L"0102030405060708090a0b0c0d0e0f10");
                  d.Click(IDC_ACC_CONFIG_INFO_BTN_ENVIAR);
                  ASSERT_TRUE(PumpUntil([&] { return d.Enabled(IDC_ACC_CONFIG_INFO_BTN_OK); }));
                  d.Click(IDC_ACC_CONFIG_INFO_BTN_OK);
                  // Both results end the exchange just as success does: the caption changes, and
                  // only the message differs.
                  ASSERT_TRUE(PumpUntil([&] { return d.Text(IDC_ACC_CONFIG_INFO_BTN_OK) == L"Continuar"; }));
                  d.Click(IDC_ACC_CONFIG_INFO_BTN_CANCELAR);
                })
        .ExpectMessage(result == 1 ? kStrAccFailed : kStrAccCancelled);
    EXPECT_EQ(CAccConfigureInfo().DoModal(), IDCANCEL);
  }
  EXPECT_EQ(driver.Pending(), 0u);
}

// Works through the output dialog's buttons and then compares all frames, sorted by sub-command.
// Eight commands are granted and the ninth is refused.
TEST_F(AccessoryE2e, OutputFramesAndAnswers) {
  DialogDriver driver;
  driver.Expect(IDD_OUTPUT_SET, [&](DialogProbe& d) {
    d.Click(IDC_OUTPUT_SET_BTN_INICIAR);
    ASSERT_TRUE(PumpUntil([&] { return driver.Messages().size() == 1; }));
    // KillTimer succeeds only if the timer exists, so this also proves that the first press
    // started it. With the timer gone, no tick can add frames between the clicks that follow.
    EXPECT_TRUE(KillTimer(d.Hwnd(), COutputSet::kTestTimer));
    d.Click(IDC_OUTPUT_SET_BTN_INICIAR);
    d.Click(IDC_OUTPUT_SET_RAD_CUSTOM_MACRO);
    d.Click(IDC_OUTPUT_SET_BTN_INICIAR2);
    d.Click(IDC_OUTPUT_SET_BTN_INICIAR2);
    d.Click(IDC_OUTPUT_SET_RAD_MACRO_PADRAO);
    d.Type(IDC_OUTPUT_SET_EDIT1, L"7");
    d.Click(IDC_OUTPUT_SET_BTN_ENVIAR);
    d.Click(IDC_OUTPUT_SET_RAD_ATIVAR_SAIDA_ESPECIFICA);
    d.Select(IDC_OUTPUT_SET_COMBO1, 1);
    d.Click(IDC_OUTPUT_SET_BTN_ATIVAR);
    d.Click(IDC_OUTPUT_SET_BTN_DESATIVAR);
    d.Click(IDC_OUTPUT_SET_CHK_AVANCADO);
    d.Type(IDC_OUTPUT_SET_EDIT3, L"300");
    d.Type(IDC_OUTPUT_SET_EDIT4, L"200");
    d.Type(IDC_OUTPUT_SET_EDIT5, L"4");
    d.Click(IDC_OUTPUT_SET_BTN_ATIVAR);
    // All eight answers must be in before the refusal is set up; otherwise it could hit one of the
    // earlier switch commands, which use sub-command 32 as well.
    ASSERT_TRUE(PumpUntil([&] { return driver.Messages().size() == 8; }));
    accessory.Refuse(32);
    d.Click(IDC_OUTPUT_SET_BTN_DESATIVAR);  // refused: the failure, no success
    ASSERT_TRUE(PumpUntil([&] { return driver.Messages().size() == 9; }));
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  for (int i = 0; i < 8; ++i) driver.ExpectMessage(kStrOutputSet);
  driver.ExpectMessage(kStrOutputFailed);
  EXPECT_EQ(COutputSet().DoModal(), IDCANCEL);
  using R = std::vector<std::vector<uint8_t>>;
  // One frame for the start and one for the second press, neither with any data.
  EXPECT_EQ(Seen(unit, '3', 50), (R{{}, {}}));
  EXPECT_EQ(Seen(unit, '3', 51), (R{{}}));
  // The 7 was typed above; the 20 was not, so it is what the dialog sends when left alone.
  EXPECT_EQ(Seen(unit, '3', 70), (R{{7, 20}}));
  // The custom macro's stop goes as a switch of output 1.
  EXPECT_EQ(Seen(unit, '3', 32), (R{{1, 0}, {2, 1}, {2, 0}, {2, 0}}));
  // Output 2, then the three typed numbers as 16-bit values, low byte first: 300 is 2C 01, 200 is
  // C8 00 and 4 is 04 00.
  EXPECT_EQ(Seen(unit, '3', 87), (R{{2, 0x2C, 1, 200, 0, 4, 0}}));
}

TEST_F(AccessoryE2e, ExpanderMasksOutputsAndRefusals) {
  {
    UnitStateGuard s;
    // The dialog lists the accessories known to the unit state, so two are entered before it
    // opens. All types share one id array, and kAccessoryListStart gives the place where each
    // group begins.
    AccessoryIdLists& l = s->accessoryIdLists;
    l.readType = 4;
    l.totals[2] = 2;
    l.ids[kAccessoryListStart[2]] = 100001;
    l.ids[kAccessoryListStart[2] + 1] = 100002;
  }
  // One bit for each input from bit 0 up: 0x2 ticks input 2 of the first expander, 0x8 ticks input
  // 4 of the second.
  accessory.SetMask(0, 0x2);
  accessory.SetMask(1, 0x8);
  DialogDriver driver;
  driver
      .Expect(IDD_EXIO_OUTPUT,
              [&](DialogProbe& d) {
                // Both unknown masks are read in turn.
                ASSERT_TRUE(PumpUntil([] {
                  UnitStateGuard s;
                  return s->expanderMasks[1] != kMaskUnknown;
                }));
                d.Pump();
                EXPECT_EQ(d.Checked(IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_2), BST_CHECKED);
                d.Select(IDC_EXIO_OUTPUT_LIST1, 1);
                EXPECT_EQ(d.Checked(IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_4), BST_CHECKED);
                // Unticking input 4 and ticking input 1 turns the mask from 0x8 into 0x1.
                d.Click(IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_4);
                d.Click(IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_1);
                d.Click(IDC_EXIO_OUTPUT_BTN_MASCARAR);
                ASSERT_TRUE(PumpUntil([&] { return driver.Messages().size() == 1; }));
                d.Select(IDC_EXIO_OUTPUT_COMBO1, 2);
                d.Click(IDC_EXIO_OUTPUT_BTN_ATIVAR);
                ASSERT_TRUE(PumpUntil([&] { return driver.Messages().size() == 2; }));
                EXPECT_TRUE(d.Enabled(IDC_EXIO_OUTPUT_BTN_ATIVAR));
                // Set only now that the first mask and the first output command have been
                // answered, so the refusals fall on the next ones.
                accessory.Refuse(126);
                accessory.Refuse(127);
                d.Click(IDC_EXIO_OUTPUT_BTN_DESATIVAR);
                ASSERT_TRUE(PumpUntil([&] { return driver.Messages().size() == 3; }));
                // A refusal must leave the button usable just as a success does, or the user could
                // not try again.
                EXPECT_TRUE(d.Enabled(IDC_EXIO_OUTPUT_BTN_DESATIVAR));
                d.Click(IDC_EXIO_OUTPUT_BTN_MASCARAR);
                ASSERT_TRUE(PumpUntil([&] { return driver.Messages().size() == 4; }));
                EXPECT_TRUE(d.Enabled(IDC_EXIO_OUTPUT_BTN_MASCARAR));
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectMessage(kStrExioMasked)
      .ExpectMessage(kStrOutputSet)
      .ExpectMessage(kStrOutputFailed)
      .ExpectMessage(kStrExioMaskFailed);
  EXPECT_EQ(CExioOutput().DoModal(), IDCANCEL);
  using R = std::vector<std::vector<uint8_t>>;
  // Two reads, one for each expander, then the accepted and the refused write. A write sends the
  // mask with 0x10 added, so mask 0x01 goes out as 0x11.
  EXPECT_EQ(Seen(unit, '3', 127), (R{{0, 0}, {1, 0}, {1, 0x11}, {1, 0x11}}));
  // Expander index, output, and 1 for on or 0 for off. The combo index 2 goes out as it is,
  // whereas in the output dialog index 1 is sent as output 2.
  EXPECT_EQ(Seen(unit, '3', 126), (R{{1, 2, 1}, {1, 2, 0}}));
  EXPECT_EQ(accessory.Mask(1), 1);
  UnitStateGuard s;
  EXPECT_EQ(s->expanderMasks[1], 1);
}

// These two dialogs close with IDOK without waiting for the unit, so its answer can only be seen
// as a notice at the main window.
TEST_F(AccessoryE2e, BuzzerAndPauseAnswersReachTheMainWindow) {
  DialogDriver driver;
  driver.Expect(IDD_BUZZER, [](DialogProbe& d) {
    d.Type(IDC_BUZZER_EDIT1, L"2");
    d.Type(IDC_BUZZER_EDIT2, L"10");
    d.Type(IDC_BUZZER_EDIT3, L"20");
    d.Click(IDC_BUZZER_BTN_INICIAR);
  });
  EXPECT_EQ(CBuzzerCtrl().DoModal(), IDOK);
  ASSERT_TRUE(PumpUntil([] { return MainMessages(kStrBuzzerSet) == 1; }));
  // The three fields travel as single bytes in the order of the edit boxes.
  EXPECT_EQ(Seen(unit, '3', 59), (std::vector<std::vector<uint8_t>>{{2, 10, 20}}));

  driver.Expect(IDD_PAUSE_GPRS, [](DialogProbe& d) {
    d.Type(IDC_PAUSE_GPRS_EDIT1, L"11987");
    d.Type(IDC_PAUSE_GPRS_EDIT2, L"15");
    d.Click(IDOK);
  });
  EXPECT_EQ(CPauseGprs().DoModal(), IDOK);
  ASSERT_TRUE(PumpUntil([] { return MainMessages(kStrGprsPaused) == 1; }));
  ASSERT_EQ(unit.Count('+'), 1u);

  // A refused pause shows no success.
  accessory.RefusePause();
  driver.Expect(IDD_PAUSE_GPRS, [](DialogProbe& d) {
    d.Type(IDC_PAUSE_GPRS_EDIT2, L"15");
    d.Click(IDOK);
  });
  EXPECT_EQ(CPauseGprs().DoModal(), IDOK);
  // Makes sure the second request has reached the unit before the test starts to look for a notice
  // that should not come.
  ASSERT_TRUE(PumpUntil([&] { return unit.Count('+') == 2; }));
  // The condition never holds, so this simply pumps for 300 ms and its false result is ignored. It
  // gives a mistaken success notice time to arrive.
  PumpUntil([] { return false; }, 300);
  // Still the one from the first, accepted pause.
  EXPECT_EQ(MainMessages(kStrGprsPaused), 1);
}

}  // namespace
}  // namespace konsol
