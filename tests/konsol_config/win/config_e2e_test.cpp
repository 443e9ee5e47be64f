// End to end under Wine: the main window with its configuration commands, the real link
// library and the simulated legacy unit (identity word non-zero) on a TCP or UDP server
// link or a UART link at 115200 over a socat pty (the serial harness). Pages write exactly their changes, the unit's
// answers reach the main window, files of the unit's own model load and others are refused, refusals show 355.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/app.h"
#include "framework/test_driver/client_click.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/config/config_file.h"
#include "legacy/console/config/win/config_editor_dlg.h"
#include "legacy/console/param_grid.h"
#include "legacy/console/routing.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/console/win/konsol_app.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/win/legacy_link.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// The COM port of the socat pair the serial harness makes for this test.
constexpr int kComPort = 48;
constexpr size_t kAck = 684;          // tab 1 row 4: u8, 3 to 10
constexpr size_t kInterval = 678;     // tab 1 row 0: u16, a write item of its own
constexpr size_t kApnPassword = 346;  // tab 0 row 3, masked

template <typename Condition>
bool PumpUntil(DialogProbe& d, Condition done, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 10) {
    d.Pump();
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

void ClickRow(DialogProbe& d, int row) {
  const GridRect r = ParamGridEditRect(static_cast<CConfigurationEditor&>(d.Dialog()).Grid(), row);
  fw::test::ClickClientAt(d.Hwnd(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

class KonsolConfigE2e : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    before_ = AfxGetResourceHandle();
    lus_ = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(lus_, nullptr);
    AfxSetResourceHandle(lus_);
    const std::wstring stage = kn_test::StageFile("");
    ReadStartupSettings(stage);
    protocol_ = LoadProtocolLibrary(stage);
    ASSERT_NE(protocol_, nullptr);
    InstallRoutingServices();
    RegisterConfigCommands();
    {
      UnitStateGuard s;
      ResetUnitState(*s);
    }
    folder_ = kn_test::Widen(kn_test::ScratchDir("konsol_config_e2e")) + L"\\";
    CreateDirectoryW(kn_test::Widen(kn_test::ScratchDir("")).c_str(), nullptr);
    CreateDirectoryW(folder_.c_str(), nullptr);
    kn_sim::LegacyIdentity id;
    id.identityWord = 0x0C0B000A;  // bytes 0, 2 and 3 non-zero
    config_.SetIdentity(id);
    qlp::ConfigImage image{};
    image.bytes[kAck] = 4;
    const char16_t secret[] = u"apnsenha";
    for (size_t i = 0; secret[i]; ++i) image.bytes[kApnPassword + 2 * i] = uint8_t(secret[i]);
    config_.SetImage(image);
    const int32_t kind = GetParam();
    if (kind == kLinkUart) {
      const char* dir = std::getenv("KN_SERIAL_DIR");
      if (!dir) GTEST_SKIP() << "needs the serial harness (ctest runs it)";
      // The unit must be on the line when the library opens it: it checks the handshake.
      peer_ =
          kn_sim::LegacyLink::Serial(&unit_, kn_test::WinPath(std::string(dir) + "/unit" + std::to_string(kComPort)));
      ASSERT_NE(peer_, nullptr);
    }
    port_ = kind == kLinkUart ? kComPort : kn_test::FreeLoopbackPort();
    const int port = port_;
    SetConnectSequence([kind, port](HWND) {
      {
        UnitStateGuard s;
        s->currentLinkKind = kind;
      }
      return OpenServerLink(kind, port, kind == kLinkUart ? 115200 : 0) >= 0;
    });
  }
  void TearDown() override {
    if (peer_) peer_->Close();
    SetConnectSequence(nullptr);
    SetBoundExports({});
    SetRoutingServices({});
    if (protocol_) FreeLibrary(protocol_);
    AfxSetResourceHandle(before_);
    if (lus_) FreeLibrary(lus_);
  }
  // Connects the unit and waits for its identity in the main window.
  void Connect(DialogProbe& d) {
    if (GetParam() == kLinkUart) {
      BoundExports().sendCommand(2, nullptr);  // the connect dialog's identity request
    } else if (GetParam() == kLinkTcpServer) {
      peer_ = kn_sim::LegacyLink::TcpClient(&unit_, port_);
    } else {
      peer_ = kn_sim::LegacyLink::Udp(&unit_, port_);
      unit_.SendFrame('(', {});  // the server answers whoever sent the last good frame
    }
    ASSERT_NE(peer_, nullptr);
    ASSERT_TRUE(PumpUntil(d, [&] { return d.Cell(IDC_MAIN_UNIT_LIST, 0, 1) == L"VEK550"; }));
    UnitStateGuard s;
    ASSERT_EQ(s->modelIndex, 2);
  }
  size_t Shown(const DialogDriver& driver, UINT id) {
    size_t n = 0;
    for (const fw::MessageRequest& m : driver.Messages()) n += m.stringId == id;
    return n;
  }
  std::u16string File(const wchar_t* name) const {
    const std::wstring w = folder_ + name;
    return std::u16string(w.begin(), w.end());
  }

  HINSTANCE before_ = nullptr;
  HMODULE lus_ = nullptr, protocol_ = nullptr;
  std::wstring folder_;
  int port_ = 0;
  kn_sim::LegacyUnit unit_;
  kn_sim::LegacyConfigUnit config_{unit_};
  std::unique_ptr<kn_sim::LegacyLink> peer_;
};

TEST_P(KonsolConfigE2e, PagesWriteTheirChangesFilesMatchTheModelAndRefusalsShow355) {
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& main) {
    Connect(main);
    if (HasFatalFailure()) return main.Command(IDCANCEL);

    // An edit sends its item; the unit's answer shows 251 and the unit's copy follows.
    const qlp::ConfigImage before = config_.Image();
    driver
        .Expect(IDD_CONFIG_EDITOR,
                [&](DialogProbe& d) {
                  ClickRow(d, 4);
                  d.Type(IDC_CONFIG_EDITOR_EDIT1, L"9");
                  d.Click(IDC_CONFIG_EDITOR_BTN_OK);
                })
        .ExpectMessage(IDS_CONFIG_SAVED);
    main.Command(ID_MAIN_INTERVALOS_DE_TRANSMISSAO);
    ASSERT_TRUE(PumpUntil(main, [&] { return Shown(driver, IDS_CONFIG_SAVED) == 1; }));
    qlp::ConfigImage after = config_.Image();
    EXPECT_EQ(after.bytes[kAck], 9);
    after.bytes[kAck] = before.bytes[kAck];
    EXPECT_EQ(std::memcmp(after.bytes + 4, before.bytes + 4, sizeof after.bytes - 4), 0) << "only its item";
    {
      UnitStateGuard s;
      EXPECT_EQ(s->unitConfigImage.bytes[kAck], 9);
    }
    // Read back: the unit's image holds it too.
    {
      UnitStateGuard s;
      s->unitConfigImage.bytes[kAck] = 0;
    }
    BoundExports().sendCommand(2, nullptr);
    EXPECT_TRUE(PumpUntil(main, [&] { return UnitStateGuard()->unitConfigImage.bytes[kAck] == 9; }));

    // A page opened before the last write's 1137: it sends its own change only and leaves
    // the other page's in place.
    peer_->PauseReading(true);
    driver.Expect(IDD_CONFIG_EDITOR, [&](DialogProbe& d) {
      ClickRow(d, 4);
      d.Type(IDC_CONFIG_EDITOR_EDIT1, L"7");
      d.Click(IDC_CONFIG_EDITOR_BTN_OK);
    });
    main.Command(ID_MAIN_INTERVALOS_DE_TRANSMISSAO);
    driver
        .Expect(IDD_CONFIG_EDITOR,
                [&](DialogProbe& d) {
                  EXPECT_EQ(GetParamValue(static_cast<CConfigurationEditor&>(d.Dialog()).Grid(), 4), u"9");
                  peer_->PauseReading(false);
                  EXPECT_TRUE(PumpUntil(d, [&] { return Shown(driver, IDS_CONFIG_SAVED) == 2; }));
                  ClickRow(d, 0);  // another write item than row 4's
                  d.Type(IDC_CONFIG_EDITOR_EDIT1, L"33");
                  d.Click(IDC_CONFIG_EDITOR_BTN_OK);
                })
        .ExpectMessage(IDS_CONFIG_SAVED)
        .ExpectMessage(IDS_CONFIG_SAVED);
    main.Command(ID_MAIN_INTERVALOS_DE_TRANSMISSAO);
    ASSERT_TRUE(PumpUntil(main, [&] { return Shown(driver, IDS_CONFIG_SAVED) == 3; }));
    EXPECT_EQ(config_.Image().bytes[kAck], 7) << "the earlier page's change stays";
    EXPECT_EQ(config_.Image().bytes[kInterval], 33);
    {
      UnitStateGuard s;
      EXPECT_EQ(s->unitConfigImage.bytes[kAck], 7);
      EXPECT_EQ(s->unitConfigImage.bytes[kInterval], 33);
    }

    // A masked row opened and left sends nothing.
    const int frames = config_.WriteFrames();
    driver.Expect(IDD_CONFIG_EDITOR, [&](DialogProbe& d) {
      ClickRow(d, 3);
      fw::test::ClickClientAt(d.Hwnd(), {5, 5});
      d.Click(IDC_CONFIG_EDITOR_BTN_OK);
    });
    main.Command(ID_MAIN_CONEXAO_AO_SERVIDOR);
    Sleep(300);
    main.Pump();
    EXPECT_EQ(config_.WriteFrames(), frames);
    EXPECT_EQ(config_.Image().bytes[kApnPassword], 'a');

    // The unit's own file loads online (its identity word is not in the image), another
    // model's is refused.
    qlp::ConfigImage other{};
    other.bytes[1] = 9;
    ASSERT_TRUE(WriteConfigImage(File(L"other.cfg"), other));
    driver
        .Expect(IDD_CONFIG_EDITOR,
                [&](DialogProbe& d) {
                  d.Click(IDC_CONFIG_EDITOR_BTN_SALVAR_CONFIG);
                  d.Click(IDC_CONFIG_EDITOR_BTN_ABRIR_CONFIG);
                  d.Click(IDC_CONFIG_EDITOR_BTN_ABRIR_CONFIG);
                  fw::test::ClickCloseBox(d.Hwnd());
                })
        .ExpectFile(fw::FileKind::Save, folder_ + L"own.cfg")
        .ExpectFile(fw::FileKind::Open, folder_ + L"own.cfg")
        .ExpectFile(fw::FileKind::Open, folder_ + L"other.cfg")
        .ExpectMessage(IDS_BAD_CONFIG_FILE)
        .ExpectMessage(IDS_SAVE_CHANGES, IDNO);
    main.Command(ID_MAIN_RPM);

    // The event selection: 31, then 416 on the unit's answer.
    driver
        .Expect(IDD_SELECT_EVENTS,
                [&](DialogProbe& d) {
                  d.Select(IDC_SELECT_EVENTS_LIST1, 0);
                  NMITEMACTIVATE dbl{};
                  dbl.hdr = {d.Item(IDC_SELECT_EVENTS_LIST1), UINT_PTR(IDC_SELECT_EVENTS_LIST1), UINT(NM_DBLCLK)};
                  SendMessageW(d.Hwnd(), WM_NOTIFY, dbl.hdr.idFrom, LPARAM(&dbl));
                  d.Click(IDOK);
                })
        .ExpectMessage(UINT(kStrEventsSet));
    main.Command(ID_MAIN_SELECIONAR_EVENTOS);
    EXPECT_TRUE(PumpUntil(main, [&] { return Shown(driver, UINT(kStrEventsSet)) == 1; }));
    {
      UnitStateGuard s;
      EXPECT_TRUE(IsEventDisabled(s->unitConfigImage, 2));
    }

    // The defaults reset: 336 on the unit's answer.
    driver.ExpectMessage(IDS_DEFAULTS_SET);
    main.Command(ID_MAIN_RESETAR_PARA_PARAMETROS_DEFAULT);
    EXPECT_TRUE(PumpUntil(main, [&] { return Shown(driver, IDS_DEFAULTS_SET) == 1; }));
    EXPECT_EQ(config_.Applies(), 1);
    // A write while the last one is unanswered is refused: 355, the page stays.
    config_.IgnoreWriteFrame(1);
    driver.Expect(IDD_CONFIG_EDITOR, [&](DialogProbe& d) {
      ClickRow(d, 4);
      d.Type(IDC_CONFIG_EDITOR_EDIT1, L"5");
      d.Click(IDC_CONFIG_EDITOR_BTN_OK);
    });
    main.Command(ID_MAIN_INTERVALOS_DE_TRANSMISSAO);
    driver
        .Expect(IDD_CONFIG_EDITOR,
                [&](DialogProbe& d) {
                  ClickRow(d, 4);
                  d.Type(IDC_CONFIG_EDITOR_EDIT1, L"6");
                  d.Click(IDC_CONFIG_EDITOR_BTN_OK);
                  EXPECT_FALSE(d.Closed());
                  fw::test::ClickCloseBox(d.Hwnd());
                })
        .ExpectMessage(IDS_CONFIG_FAILED)
        .ExpectMessage(IDS_SAVE_CHANGES, IDNO);
    main.Command(ID_MAIN_INTERVALOS_DE_TRANSMISSAO);
    EXPECT_EQ(driver.Messages()[driver.Messages().size() - 2].type & MB_ICONMASK, UINT(MB_ICONERROR));
    // The unanswered write is dropped with the link.
    main.Command(IDCANCEL);
  });
  EXPECT_EQ(RunMainWindow(), IDCANCEL);
  EXPECT_EQ(driver.Pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Links, KonsolConfigE2e, ::testing::Values(kLinkTcpServer, kLinkUdpServer, kLinkUart));

}  // namespace
}  // namespace konsol
