// The Bluetooth scan dialog under Wine, from the English language library: the Bluetooth
// plug-in's shell linked in over a simulated stack, its events reaching the dialog through
// the sessions' routing; refusing stand-ins for a busy plug-in; and the real bl.dll, which
// finds no radio under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "bl/portable/sim_radio.h"
#include "console/btscan/win/bl_scan_dlg.h"
#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/lang/ids_btscan.h"
#include "console/lang/ids_shared.h"
#include "console_ops/portable/ops_fixture.h"
#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "plugins/bl/win/bl_win.h"
#include "support/paths.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;

// Each dialog test runs RunBluetoothScan with a driver that presses the controls, while the
// plug-in slots lead to the linked-in shell, to refusing functions or to the loaded DLL. Searches
// and pairings end through events that services.notify passes to the window, so a test waits with
// Idle before it reads the list. The sim member holds the devices to be found and a log of the
// stack calls. A test changes the devices before the click that should see the change, and counts
// the log at the end.
constexpr int kButtons[] = {IDOK, IDC_BL_ADD, IDC_BL_CONNECT, IDC_BL_FORGET, IDC_BL_FORGET_ALL, IDCANCEL};

int g_refusedScans = 0, g_refusedPairs = 0;
// Returns busy without calling the event callback. No end event will follow, so the dialog has to
// recover from the return value alone.
int KN_CDECL RefuseScan(TransportEventCallback, int) {
  ++g_refusedScans;
  return kn::kBlBusy;
}
int KN_CDECL RefusePair(TransportEventCallback, const kn::BluetoothDeviceRecord*) {
  ++g_refusedPairs;
  return kn::kBlBusy;
}

class BlScanDialog : public kn_ops_test::OpsTest {
 protected:
  void SetUp() override {
    kn::InstallWindowNotifications();
    g_console.WindowRegistry.elementSize = int32_t(sizeof(kn::WindowEntry));
    std::wstring folder = kn_test::Widen(kn_test::ScratchDir("console_btscan")) + L"\\";
    CreateDirectoryW(kn_test::Widen(kn_test::ScratchDir("")).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(kn_test::StageFile("LangEng.dll").c_str(), (folder + L"LangEng.dll").c_str(), FALSE));
    lstrcpynW(g_console.ProgramFolder, folder.c_str(), 260);
    g_console.CurLanguage = 0;
    before = AfxGetResourceHandle();
    ASSERT_EQ(kn::LoadLanguageLibrary(), 0);
    // Must be set before the base SetUp, which then makes no session. The test that needs a
    // connected unit creates its own.
    makeSession = false;
    OpsTest::SetUp();
    // Notifications are sent on to the real window routing, so the plug-in's events can reach the
    // dialog. The services are installed again below for the change to take effect.
    services.notify = [](int32_t id, int32_t code, const void* data, int32_t n) {
      kn::NotifyWindow(id, code, data, n);
    };
    kn::InstallSessionServices(services);
    sim.radios = {{21}};
    // The lowest byte of the number is the first address byte, so this device is listed as
    // 66:55:44:33:22:11.
    sim.devices = {{0x0000665544332211ull, u"VEK530 4711"}, {0x0000A1B2C3D4E5F6ull, u"other unit"}};
    // Not being remembered, the second device is missing from the opening search and turns up in
    // an inquiry.
    sim.devices[1].remembered = false;
    kn::BluelinkUseApi(&sim);
    kn::BluelinkLoadSettings(L"Z:\\nonexistent\\");
    Plug(&BluelinkScan, &BluelinkPair, &BluelinkRemoveDevice);
    g_console.CurFunc = kn::LinkOffline;
  }
  void TearDown() override {
    // Waits up to about two seconds (400 times 5 ms) for the shell to finish. Background work may
    // still use sim, which is a member of this fixture and goes away with it.
    for (int i = 0; i < 400 && kn::BluelinkBusy(); ++i) Sleep(5);
    kn::BluelinkUseApi(nullptr);
    kn::g_plugins.plugins[kn::PluginBluetooth] = {};
    OpsTest::TearDown();
    kn::FreePlugins();
    AfxSetResourceHandle(before);
  }
  // Fills the three slots through casts, as they share one general function type. It may be called
  // again while the dialog is open, which is how a test turns a working plug-in into a busy one.
  static void Plug(BluelinkScanFn scan, BluelinkPairFn pair, BluelinkRemoveDeviceFn remove) {
    kn::PluginModule& m = kn::g_plugins.plugins[kn::PluginBluetooth];
    m.accepted = true;
    m.slots[kn::BluelinkScanSlot] = reinterpret_cast<PluginSlot>(scan);
    m.slots[kn::BluelinkPairSlot] = reinterpret_cast<PluginSlot>(pair);
    m.slots[kn::BluelinkRemoveDeviceSlot] = reinterpret_cast<PluginSlot>(remove);
  }
  // The list and the buttons are usable again (a search or pairing ended).
  static bool Idle(DialogProbe& d) {
    // Pumping is what delivers the events to the dialog, so a plain sleep would not do. After 2000
    // tries, at least four seconds of sleeping, it gives up and returns false instead of hanging.
    for (int i = 0; i < 2000; ++i) {
      d.Pump();
      if (d.Enabled(IDC_BL_LIST) && d.Enabled(IDOK)) return true;
      Sleep(2);
    }
    return false;
  }
  // The six buttons are expected to go on and off together, so one wrong state names the button
  // that has it.
  static void ExpectButtons(DialogProbe& d, bool on) {
    for (int id : kButtons) EXPECT_EQ(d.Enabled(id), on) << id;
  }
  // A row added by its typed address.
  static void AddRow(DialogProbe& d, const wchar_t* typed) {
    d.Click(IDC_BL_ADD);
    d.Type(IDC_BL_ENTRY, typed);
    // Moving the focus to the list is what ends the typing and has the address taken over.
    SetFocus(d.Item(IDC_BL_LIST));
    d.Pump();
  }
  // The cast holds just for a probe of the scan dialog, which is the one dialog expected in these
  // tests.
  static CBlScan& Dlg(DialogProbe& d) { return static_cast<CBlScan&>(d.Dialog()); }
  size_t Logged(const std::string& prefix) {
    std::vector<std::string> log = sim.Log();
    // Searching backwards from position 0 can match at the start alone, so "remove" counts entries
    // such as "remove 665544332211".
    return size_t(std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }
  HINSTANCE before = nullptr;
  kn_test::SimStack sim;
};

TEST_F(BlScanDialog, TemplateHoldsEveryControlTheDialogUses) {
  std::vector<int> ids(std::begin(kButtons), std::end(kButtons));
  ids.push_back(IDC_BL_LIST);
  ids.push_back(IDC_BL_ENTRY);
  EXPECT_TRUE(fw::test::ExpectTemplateControls(AfxGetResourceHandle(), IDD_BL_SCAN, ids));
}

TEST_F(BlScanDialog, RememberedFirstThenInquiries) {
  DialogDriver driver;
  driver.Expect(IDD_BL_SCAN, [&](DialogProbe& d) {
    ASSERT_TRUE(Idle(d));
    ASSERT_EQ(d.Rows(IDC_BL_LIST), 1);
    EXPECT_EQ(d.Cell(IDC_BL_LIST, 0, 0), L"VEK530 4711");
    EXPECT_EQ(d.Cell(IDC_BL_LIST, 0, 1), L"66:55:44:33:22:11");
    EXPECT_EQ(d.ColumnTitle(IDC_BL_LIST, 0), L"Device");
    EXPECT_EQ(Dlg(d).ScanMode(), 1);
    d.Click(IDOK);  // an inquiry: both
    ASSERT_TRUE(Idle(d));
    EXPECT_EQ(d.Rows(IDC_BL_LIST), 2);
    EXPECT_EQ(Dlg(d).Records(), 2);
    // With no devices left, the next inquiry must empty the list, which shows that rows are
    // rebuilt and not added to.
    sim.devices.clear();
    d.Click(IDOK);
    ASSERT_TRUE(Idle(d));
    EXPECT_EQ(d.Rows(IDC_BL_LIST), 0);
    d.Key(IDC_BL_LIST, VK_RETURN);  // swallowed
    d.Key(IDC_BL_LIST, VK_ESCAPE);
    EXPECT_FALSE(d.Closed());
    d.Click(IDCANCEL);
  });
  driver.ExpectMessage(IDS_BL_NOTHING_FOUND);
  EXPECT_FALSE(kn::RunBluetoothScan());
  EXPECT_EQ(driver.Pending(), 0u);
  // One search is made on opening and one for each of the two OK clicks.
  EXPECT_EQ(Logged("search"), 3u);
}

TEST_F(BlScanDialog, NothingRememberedShowsNoMessage) {
  sim.devices[0].remembered = false;
  DialogDriver driver;
  driver.Expect(IDD_BL_SCAN, [&](DialogProbe& d) {
    ASSERT_TRUE(Idle(d));
    EXPECT_EQ(d.Rows(IDC_BL_LIST), 0);
    d.Click(IDCANCEL);
  });
  EXPECT_FALSE(kn::RunBluetoothScan());
  // An empty opening search stays silent, unlike the empty inquiry in the test above.
  EXPECT_TRUE(driver.Messages().empty());
}

TEST_F(BlScanDialog, PairingEndsWithOkOrGivesTheButtonsBack) {
  // A result other than 0 makes the first pairing fail; it is set to 0 later for the second
  // attempt.
  sim.devices[0].authResult = 1244;
  DialogDriver driver;
  driver.Expect(IDD_BL_SCAN, [&](DialogProbe& d) {
    ASSERT_TRUE(Idle(d));
    d.Click(IDC_BL_CONNECT);  // no row selected: nothing
    EXPECT_EQ(Logged("auth"), 0u);
    d.Select(IDC_BL_LIST, 0);
    d.Click(IDC_BL_CONNECT);
    ASSERT_TRUE(Idle(d));
    sim.devices[0].authResult = 0;
    d.Select(IDC_BL_LIST, 0);
    d.Click(IDC_BL_CONNECT);
    // Success closes the dialog, so this waits for Closed; Idle would ask for controls that may be
    // gone.
    for (int i = 0; i < 2000 && !d.Closed(); ++i) {
      d.Pump();
      Sleep(2);
    }
    EXPECT_TRUE(d.Closed());
  });
  driver.ExpectMessage(IDS_BL_PAIR_FAILED);
  EXPECT_TRUE(kn::RunBluetoothScan());
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(BlScanDialog, AUnitWithASessionEndsWithoutPairing) {
  g_console.CurFunc = kn::LinkBluetooth;
  kn::CreateSession(nullptr, 7, 7);
  {
    // The inner block releases this reference before the dialog runs and before the session is
    // dropped.
    kn::SessionRef s = kn::AcquireSession(7);
    ASSERT_TRUE(s);
    const uint8_t address[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // The address goes in with the same byte order as the simulated device's. The dialog matches
    // the two and adds "(connected)" to the name.
    std::memcpy(s->deviceInfo + 188, address, 6);
  }
  DialogDriver driver;
  driver.Expect(IDD_BL_SCAN, [&](DialogProbe& d) {
    ASSERT_TRUE(Idle(d));
    EXPECT_EQ(d.Cell(IDC_BL_LIST, 0, 0), L"VEK530 4711 (connected)");
    d.Select(IDC_BL_LIST, 0);
    d.Click(IDC_BL_CONNECT);
    // No waiting is needed here: the dialog closes within the click, and the log confirms that no
    // pairing was tried.
    EXPECT_TRUE(d.Closed());
  });
  EXPECT_TRUE(kn::RunBluetoothScan());
  EXPECT_EQ(Logged("auth"), 0u);
  g_console.CurFunc = kn::LinkOffline;
  kn::DropSession(7);
}

TEST_F(BlScanDialog, RefusedSearchAndPairingGiveTheButtonsBackAtOnce) {
  DialogDriver driver;
  driver.Expect(IDD_BL_SCAN, [&](DialogProbe& d) {
    ASSERT_TRUE(Idle(d));
    // Swapped in after the opening search has ended, so the refusals meet a dialog that is already
    // idle.
    Plug(&RefuseScan, &RefusePair, &BluelinkRemoveDevice);
    d.Click(IDOK);
    ExpectButtons(d, true);
    EXPECT_TRUE(d.Enabled(IDC_BL_LIST));
    // A typed row makes sure that there is one to select, whatever the refused search left in the
    // list.
    AddRow(d, L"665544332211");
    d.Select(IDC_BL_LIST, 0);
    d.Click(IDC_BL_CONNECT);
    ExpectButtons(d, true);
    d.Click(IDCANCEL);
  });
  // A refused pairing is reported with a message, while the refused search is not.
  driver.ExpectMessage(IDS_BL_PAIR_FAILED);
  EXPECT_FALSE(kn::RunBluetoothScan());
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(g_refusedScans, 1);
  EXPECT_EQ(g_refusedPairs, 1);
}

TEST_F(BlScanDialog, ForgetAndForgetAll) {
  // Both devices are now found by the opening search, which gives the test two rows without an
  // inquiry.
  sim.devices[1].remembered = true;
  DialogDriver driver;
  driver.Expect(IDD_BL_SCAN, [&](DialogProbe& d) {
    ASSERT_TRUE(Idle(d));
    ASSERT_EQ(d.Rows(IDC_BL_LIST), 2);
    d.Click(IDC_BL_FORGET);  // nothing selected
    EXPECT_EQ(Logged("remove"), 0u);
    d.Select(IDC_BL_LIST, 0);
    d.Click(IDC_BL_FORGET);
    EXPECT_EQ(d.Rows(IDC_BL_LIST), 1);
    EXPECT_EQ(Dlg(d).Records(), 1);
    EXPECT_EQ(d.Cell(IDC_BL_LIST, 0, 0), L"other unit");
    EXPECT_EQ(sim.Log().back(), "remove 665544332211");
    AddRow(d, L"0102030405A6");
    d.Click(IDC_BL_FORGET_ALL);
    EXPECT_EQ(d.Rows(IDC_BL_LIST), 0);
    EXPECT_EQ(Dlg(d).Records(), 0);
    d.Click(IDCANCEL);
  });
  EXPECT_FALSE(kn::RunBluetoothScan());
  // One removal comes from Forget and two from Forget all, which also covers the typed row. That
  // row was added last and is removed last.
  EXPECT_EQ(Logged("remove"), 3u);
  EXPECT_EQ(sim.Log().back(), "remove 0102030405A6");
}

TEST_F(BlScanDialog, TypedAddresses) {
  DialogDriver driver;
  driver.Expect(IDD_BL_SCAN, [&](DialogProbe& d) {
    ASSERT_TRUE(Idle(d));
    const struct {
      const wchar_t* typed;
      bool valid;
    } cases[] = {{L"665544332211", true}, {L"66554433221", false}, {L"66554433221g", false}};
    for (const auto& c : cases) {
      // The count before adding is also the index of the new row.
      const int rows = d.Rows(IDC_BL_LIST);
      d.Click(IDC_BL_ADD);
      EXPECT_TRUE(d.Visible(IDC_BL_ENTRY));
      EXPECT_EQ(d.Cell(IDC_BL_LIST, rows, 0), L"---");
      // While an address is being typed the buttons are off, so no search or pairing can start
      // over the unfinished row.
      ExpectButtons(d, false);
      d.Type(IDC_BL_ENTRY, c.typed);
      SetFocus(d.Item(IDC_BL_LIST));
      d.Pump();
      EXPECT_FALSE(d.Visible(IDC_BL_ENTRY));
      ExpectButtons(d, true);
      // The valid case repeats the address of the device already listed and still adds a row, so
      // duplicates are accepted.
      ASSERT_EQ(d.Rows(IDC_BL_LIST), rows + (c.valid ? 1 : 0)) << c.typed;
      EXPECT_EQ(Dlg(d).Records(), rows + (c.valid ? 1 : 0));
      if (c.valid) {
        EXPECT_EQ(d.Cell(IDC_BL_LIST, rows, 1), L"66:55:44:33:22:11");
      }
    }
    // Escape while typing drops the row.
    d.Click(IDC_BL_ADD);
    d.Type(IDC_BL_ENTRY, L"1234");
    d.Key(IDC_BL_ENTRY, VK_ESCAPE);
    // The two rows are the remembered device and the one valid typed address; the refused ones and
    // the escaped one left nothing behind.
    EXPECT_EQ(d.Rows(IDC_BL_LIST), 2);
    EXPECT_FALSE(d.Visible(IDC_BL_ENTRY));
    ExpectButtons(d, true);
    EXPECT_FALSE(d.Closed());
    // Timer 8 is what puts the focus back on the list once the entry field is gone.
    d.Timer(8);
    EXPECT_EQ(GetFocus(), d.Item(IDC_BL_LIST));
    d.Click(IDCANCEL);
  });
  // One message for each of the two refused texts; Escape brings none.
  driver.ExpectMessage(IDS_BL_BAD_ADDRESS);
  driver.ExpectMessage(IDS_BL_BAD_ADDRESS);
  EXPECT_FALSE(kn::RunBluetoothScan());
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(BlScanDialog, TheRealPluginFindsNoRadio) {
  // Takes the simulated stack away from the linked-in shell. The loaded DLL has its own copy of
  // that code and state, so sim has no part in this test.
  kn::BluelinkUseApi(nullptr);
  HMODULE bl = LoadLibraryW(kn_test::StageFile("bl.dll").c_str());
  ASSERT_NE(bl, nullptr);
  auto entry = reinterpret_cast<DllMainEntryFn>(GetProcAddress(bl, "Dll_MainEntry"));
  ASSERT_NE(entry, nullptr);
  // Static storage starts the record zeroed and keeps it in place for as long as the DLL may use
  // it.
  static PluginRecord record;
  entry(&record);
  ASSERT_EQ(record.kind, uint32_t(PluginKindBluetooth));
  Plug(reinterpret_cast<BluelinkScanFn>(record.slots[kn::BluelinkScanSlot]),
       reinterpret_cast<BluelinkPairFn>(record.slots[kn::BluelinkPairSlot]),
       reinterpret_cast<BluelinkRemoveDeviceFn>(record.slots[kn::BluelinkRemoveDeviceSlot]));
  DialogDriver driver;
  driver.Expect(IDD_BL_SCAN, [&](DialogProbe& d) {
    ASSERT_TRUE(Idle(d));
    EXPECT_EQ(d.Rows(IDC_BL_LIST), 0);
    d.Click(IDCANCEL);
  });
  driver.ExpectMessage(IDS_NO_BT_RADIO);
  EXPECT_FALSE(kn::RunBluetoothScan());
  EXPECT_EQ(driver.Pending(), 0u);
  // The slots point into the DLL, so they are emptied before it is unloaded.
  kn::g_plugins.plugins[kn::PluginBluetooth] = {};
  FreeLibrary(bl);
}

}  // namespace
