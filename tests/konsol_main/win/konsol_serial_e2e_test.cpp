// The connect flow on the saved serial links with the real library: the simulated unit on
// the far end of a pty pair mapped to COM44 (the serial harness makes it), read over UART at
// the saved speed and over USB at 921600, and a protected unit's password asked on USB.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/connect/win/sel_connect_mode_dlg.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "support/program_folder.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/win/legacy_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// This one number serves both as the saved ComPort and in the name of the simulated unit's end,
// "unit44".
constexpr int kComPort = 44;

TEST(KonsolSerial, SavedUartAndUsbLinksReadTheUnit) {
  // Without the harness there is no port pair to open. The skip leaves the test here, before a
  // library is loaded or a global handle changed.
  const char* dir = std::getenv("KN_SERIAL_DIR");
  if (!dir) GTEST_SKIP() << "needs the serial harness (ctest runs it)";
  HINSTANCE before = AfxGetResourceHandle();
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  ASSERT_NE(lus, nullptr);
  AfxSetResourceHandle(lus);
  HMODULE protocol = konsol::LoadProtocolLibrary(kn_test::StageFile(""));
  ASSERT_NE(protocol, nullptr);
  konsol::InstallRoutingServices();
  const std::wstring folder = kn_test::FreshFolder("konsol_serial_e2e");
  const std::wstring ini = folder + L"ksq.ini";
  WritePrivateProfileStringW(L"CONFIG", L"ComPort", std::to_wstring(kComPort).c_str(), ini.c_str());
  WritePrivateProfileStringW(L"CONFIG", L"UartSpeed", L"57600", ini.c_str());

  // Each pair holds the saved CurFunc and the link kind the connect flow must end up with.
  const std::pair<int, int32_t> links[] = {{1, konsol::kLinkUart}, {2, konsol::kLinkUsb}};
  for (auto [curFunc, kind] : links) {
    SCOPED_TRACE(curFunc);
    WritePrivateProfileStringW(L"CONFIG", L"CurFunc", std::to_wstring(curFunc).c_str(), ini.c_str());
    {
      // Resetting in each pass makes sure the link kind and product name checked below were read
      // in this pass, not left over from the UART one.
      konsol::UnitStateGuard s;
      konsol::ResetUnitState(*s);
    }
    kn_sim::LegacyUnit unit;
    kn_sim::LegacyConfigUnit config(unit);
    std::unique_ptr<kn_sim::LegacyLink> link =
        kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit" + std::to_string(kComPort)));
    ASSERT_NE(link, nullptr);
    DialogDriver driver;
    driver.Expect(IDD_CONNECT_MODE, [](DialogProbe& d) {
      // Firing the connect timer by hand makes the dialog try the saved link, so no list entry or
      // OK button is needed here.
      d.Timer(konsol::CSelConnectMode::kConnectTimer);
      for (int i = 0; i < 1000 && !d.Closed(); ++i) {
        d.Pump();
        Sleep(10);
      }
      // ADD_FAILURE does not leave the handler, so the close message is still posted and DoModal
      // can return.
      if (!d.Closed()) {
        ADD_FAILURE() << "no identity over the serial link";
        PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
      }
    });
    EXPECT_EQ(konsol::CSelConnectMode(folder).DoModal(), IDOK);
    {
      konsol::UnitStateGuard s;
      EXPECT_EQ(s->currentLinkKind, kind);
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s->unitInfoCopy + konsol::kInfoProductName)),
                u"VEK550");
    }
    // At least one handshake is required on USB; on UART the bound of 0 also accepts none.
    EXPECT_GE(unit.Handshakes(), kind == konsol::kLinkUsb ? 1 : 0);
    // Both passes use the same COM port, so the library has to release it before the next pass
    // opens it.
    konsol::BoundExports().close();
    link->Close();
  }
  konsol::SetBoundExports({});
  FreeLibrary(protocol);
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

// The connect flow on USB for a unit whose identity says it is protected: the password
// prompt asks the unit (command 45), a refusal keeps it open with 124, an acceptance ends it.
TEST(KonsolSerial, ProtectedUnitOnUsbIsAskedForItsPassword) {
  const char* dir = std::getenv("KN_SERIAL_DIR");
  if (!dir) GTEST_SKIP() << "needs the serial harness (ctest runs it)";
  HINSTANCE before = AfxGetResourceHandle();
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  ASSERT_NE(lus, nullptr);
  AfxSetResourceHandle(lus);
  HMODULE protocol = konsol::LoadProtocolLibrary(kn_test::StageFile(""));
  ASSERT_NE(protocol, nullptr);
  konsol::InstallRoutingServices();
  {
    konsol::UnitStateGuard s;
    konsol::ResetUnitState(*s);
  }
  const std::wstring folder = kn_test::FreshFolder("konsol_serial_password");
  const std::wstring ini = folder + L"ksq.ini";
  WritePrivateProfileStringW(L"CONFIG", L"CurFunc", L"2", ini.c_str());
  WritePrivateProfileStringW(L"CONFIG", L"ComPort", std::to_wstring(kComPort).c_str(), ini.c_str());

  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  // The image is changed as a copy and handed back before the link exists, so the first read
  // already finds a protected unit.
  qlp::ConfigImage image = config.Image();
  image.bytes[4] = 1;
  const char16_t password[] = u"4321";
  // The size includes the terminating zero: five UTF-16 units make 10 bytes, filling bytes 5 to
  // 14.
  std::memcpy(image.bytes + 5, password, sizeof password);
  config.SetImage(image);
  // The refusal is in place before the prompt can appear, so the first password sent is turned
  // down.
  kn_sim::Answer refuse;
  refuse.kind = kn_sim::Answer::Nak;
  refuse.reason = 0x49;
  unit.SetAnswer('3', refuse);
  std::unique_ptr<kn_sim::LegacyLink> link =
      kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit" + std::to_string(kComPort)));
  ASSERT_NE(link, nullptr);

  // Pumps while waiting because the dialog's messages arrive on this thread. The condition is
  // tested once more after the last round, so a change made by the final pump still counts. The
  // limit is 1000 rounds of 10 ms, about 10 seconds.
  auto pumpUntil = [](DialogProbe& d, auto done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      d.Pump();
      Sleep(10);
    }
    return done();
  };
  DialogDriver driver;
  // The message box is listed last but comes up while the password handler is running; that
  // handler waits for it through Messages().
  driver
      .Expect(IDD_CONNECT_MODE,
              [&](DialogProbe& d) {
                d.Timer(konsol::CSelConnectMode::kConnectTimer);
                if (!pumpUntil(d, [&] { return d.Closed(); })) PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
              })
      .Expect(IDD_INPUT_PASSWORD,
              [&](DialogProbe& d) {
                d.Type(IDC_INPUT_PASSWORD_EDIT1, L"1111");
                d.Click(IDC_INPUT_PASSWORD_BTN_OK);
                EXPECT_TRUE(pumpUntil(d, [&] { return driver.Messages().size() == 1; })) << "no refusal";
                // A refused password must leave the prompt open for another try.
                EXPECT_FALSE(d.Closed());
                // The default answer replaces the refusal. The scripted answer decides the
                // outcome, not the typed text: 2222 is accepted although the image holds 4321.
                unit.SetAnswer('3', kn_sim::Answer{});
                d.Type(IDC_INPUT_PASSWORD_EDIT1, L"2222");
                d.Click(IDC_INPUT_PASSWORD_BTN_OK);
                if (!pumpUntil(d, [&] { return d.Closed(); })) {
                  ADD_FAILURE() << "no acceptance";
                  // Cancelling ends a prompt that was never accepted, so the connect sequence can
                  // return.
                  d.Click(IDCANCEL);
                }
              })
      .ExpectMessage(IDS_PASSWORD_FORGOTTEN);
  EXPECT_TRUE(konsol::RunConnectSequence(nullptr, folder));
  // Zero pending means that both dialogs and the message box came up.
  EXPECT_EQ(driver.Pending(), 0u);
  // One '3' frame was refused and one accepted, hence at least two.
  EXPECT_GE(unit.Count('3'), 2u);
  konsol::BoundExports().close();
  link->Close();
  // The exports are cleared before FreeLibrary, so no bound pointer leads into unloaded code.
  konsol::SetBoundExports({});
  FreeLibrary(protocol);
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

}  // namespace
