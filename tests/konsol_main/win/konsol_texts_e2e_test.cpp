// The accessory-text table end to end: the real link library on the TCP server link, the
// simulated unit as its client; the dialog reads the whole table text by text, saves a
// changed text and a group name back.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/acctext/win/acc_text_process_dlg.h"
#include "legacy/console/binding.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "tests/sim/legacy_unit_texts.h"
#include "tests/sim/win/legacy_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// Only the sleeps count towards the limit, so the real wait can be longer than ms. The condition
// is tested after each pump, when the messages just handled have taken effect.
template <typename Condition>
bool PumpUntil(DialogProbe& d, Condition done, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 10) {
    d.Pump();
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

// Gives each position its own text, such as "g2 t4" for group 2, row 4, so a mixed-up group or row
// shows in the cell.
std::string Text(int g, int i) { return "g" + std::to_string(g) + " t" + std::to_string(i); }

TEST(KonsolTexts, ReadsTheTableAndSavesBackOverTheLibrary) {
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
    // The kind is set after the reset, so the reset cannot overwrite it.
    s->currentLinkKind = konsol::kLinkTcpServer;
  }
  // The table outlives a single dialog, so it is zeroed to make sure the texts shown come from the
  // unit.
  std::memset(&konsol::ProcessAccessoryTexts(), 0, sizeof(konsol::AccessoryTextTable));
  int port = 0;
  // Tries ports 47291 to 47310 and keeps the first that opens; a negative result means failure,
  // and port staying 0 means none did.
  for (int p = 47291; p < 47311 && !port; ++p)
    if (konsol::OpenServerLink(konsol::kLinkTcpServer, p, 0) >= 0) port = p;
  ASSERT_NE(port, 0);

  kn_sim::LegacyUnit unit;
  kn_sim::LegacyTextUnit texts(unit, 10, 20, 40);
  for (int g = 0; g < 3; ++g) {
    texts.SetName(g, "Nome " + std::to_string(g));
    for (int i = 0; i < 10; ++i) texts.SetText(g, i, Text(g, i));
  }
  // The client connects only after the names and texts are filled in, so the dialog cannot read a
  // half-built table.
  std::unique_ptr<kn_sim::LegacyLink> peer = kn_sim::LegacyLink::TcpClient(&unit, port);
  ASSERT_NE(peer, nullptr);

  DialogDriver driver;
  driver
      .Expect(IDD_ACC_TEXT,
              [&](DialogProbe& d) {
                // The edit button becoming enabled is the sign that the whole table has been read.
                ASSERT_TRUE(PumpUntil(d, [&] { return d.Enabled(IDC_ACC_TEXT_BTN_EDITAR); })) << "table not read";
                EXPECT_EQ(d.Items(IDC_ACC_TEXT_COMBO1), (std::vector<std::wstring>{L"Nome 0", L"Nome 1", L"Nome 2"}));
                EXPECT_EQ(d.Rows(IDC_ACC_TEXT_LIST1), 10);
                EXPECT_EQ(d.Cell(IDC_ACC_TEXT_LIST1, 9, 1), L"g0 t9");
                d.Select(IDC_ACC_TEXT_COMBO1, 2);
                EXPECT_EQ(d.Cell(IDC_ACC_TEXT_LIST1, 4, 1), L"g2 t4");
                d.Select(IDC_ACC_TEXT_LIST1, 4);
                // The edit dialog this opens is answered by the second handler below, which types
                // the new text.
                d.Click(IDC_ACC_TEXT_BTN_EDITAR);
                d.Click(IDC_ACC_TEXT_BTN_SALVAR_NO_MODULO);
                // The first wait sees the text reach the unit; the second sees the dialog ready
                // again before it is closed.
                EXPECT_TRUE(PumpUntil(d, [&] { return texts.Text(2, 4) == "trocado"; }));
                EXPECT_TRUE(PumpUntil(d, [&] { return d.Enabled(IDC_ACC_TEXT_BTN_EDITAR); }));
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .Expect(IDD_EDIT_ACC_TEXT,
              [](DialogProbe& d) {
                d.Type(IDC_EDIT_ACC_TEXT_EDIT1, L"trocado");
                d.Click(IDOK);
              })
      .ExpectMessage(IDS_TEXT_SAVED);
  EXPECT_EQ(konsol::CAccTextProcess().DoModal(), IDCANCEL);
  // Three groups of ten texts make 30 reads, so neither switching groups nor saving may read a
  // text again.
  EXPECT_EQ(texts.TextReads(), 30);
  EXPECT_EQ(driver.Pending(), 0u);

  konsol::BoundExports().close();
  peer->Close();
  // Unbinding comes before unloading, as the bound functions live in the library.
  konsol::SetBoundExports({});
  FreeLibrary(protocol);
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

}  // namespace
