// The remote-unit dialog on its real template: ids shown, the connect checks, the command
// sent, the time-out, and both paths after the coordinator connected.
#include "legacy/console/connect/win/scan_device_dlg.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "support/paths.h"
#include "support/res_lus_dialog_test.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// The record stays empty for commands other than 38.
struct Sent {
  int32_t command;
  std::vector<uint8_t> record;
};
std::vector<Sent> g_sent;
std::vector<WPARAM> g_mainNotices;

int32_t QLP_STDCALL Record(int32_t command, void* argument) {
  Sent s{command, {}};
  // Only command 38 is known to point at 72 readable bytes; other arguments are not touched.
  if (command == 38 && argument) {
    const uint8_t* p = static_cast<const uint8_t*>(argument);
    s.record.assign(p, p + 72);
  }
  g_sent.push_back(s);
  return 0;
}

// Plays the program's main window and notes the code of each WM_USER + 100 message it is handed.
LRESULT CALLBACK MainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 100) g_mainNotices.push_back(wp);
  return DefWindowProcW(h, msg, wp, lp);
}

class ScanDeviceDlg : public konsol_test::ResLusDialogTest {
 protected:
  void SetUp() override {
    // A fatal assertion in the base SetUp would return only from that function; this wrapper stops
    // here as well, instead of going on without resources.
    ASSERT_NO_FATAL_FAILURE(ResLusDialogTest::SetUp());
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"konsol_scan_main";
    // The result is not checked: in the second test the class already exists, and creating a
    // window by its name works all the same.
    RegisterClassW(&wc);
    // A message-only window, which is never shown and still takes sent and posted messages.
    main_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    g_sent.clear();
    g_mainNotices.clear();
    ProtocolExports e;
    e.sendCommand = Record;
    SetBoundExports(e);
    UnitStateGuard s;
    ResetUnitState(*s);
    // Set after the reset, so that the dialog finds this window when it reports its success.
    s->mainWindow = main_;
    s->scannedUnitIds.count = 2;
    s->scannedUnitIds.ids[0] = 11;
    s->scannedUnitIds.ids[1] = 22;
  }
  void TearDown() override {
    SetBoundExports({});
    ResLusDialogTest::TearDown();
    DestroyWindow(main_);
  }
  HWND main_ = nullptr;
};

const wchar_t kKey[] = L"0123456789ABCDEF0123456789ABCDEF";

TEST_F(ScanDeviceDlg, ChecksConnectsTimesOutAndReadsTheUnit) {
  DialogDriver driver;
  driver
      .Expect(IDD_SCAN_DEVICE,
              [](DialogProbe& d) {
                EXPECT_EQ(d.Items(IDC_SCAN_DEVICE_LIST1), (std::vector<std::wstring>{L"11", L"22"}));
                d.Click(IDC_SCAN_DEVICE_BTN_CONECTADO);  // nothing selected
                d.Select(IDC_SCAN_DEVICE_LIST1, 1);
                // 31 characters, one short of the full key, gives the length message.
                d.Type(IDC_SCAN_DEVICE_EDIT1, L"0123456789ABCDEF0123456789ABCDE");
                d.Click(IDC_SCAN_DEVICE_BTN_CONECTADO);
                d.Type(IDC_SCAN_DEVICE_EDIT1, kKey);
                // One above 65535, the most that the two bytes at offset 70 of the record can
                // hold.
                d.Type(IDC_SCAN_DEVICE_EDIT2, L"65536");
                d.Click(IDC_SCAN_DEVICE_BTN_CONECTADO);
                // Full length with a valid number beside it, so the lower-case letters are the
                // only reason left for the refusal.
                d.Type(IDC_SCAN_DEVICE_EDIT1, L"0123456789abcdef0123456789ABCDEF");
                d.Type(IDC_SCAN_DEVICE_EDIT2, L"300");
                d.Click(IDC_SCAN_DEVICE_BTN_CONECTADO);
                EXPECT_TRUE(g_sent.empty());
                d.Type(IDC_SCAN_DEVICE_EDIT1, kKey);
                d.Click(IDC_SCAN_DEVICE_BTN_CONECTADO);
                ASSERT_EQ(g_sent.size(), 1u);
                EXPECT_EQ(g_sent[0].command, 38);
                ASSERT_EQ(g_sent[0].record.size(), 72u);
                // Row 1 of the list is unit 22, whose id starts the record; the key text follows
                // at offset 4.
                EXPECT_EQ(g_sent[0].record[0], 22);
                EXPECT_EQ(g_sent[0].record[4], '0');
                // Low byte first: 300 is 44 + 1 * 256, so bytes 70 and 71 hold 44 and 1.
                EXPECT_EQ(g_sent[0].record[70] | (g_sent[0].record[71] << 8), 300);
                EXPECT_FALSE(d.Enabled(IDC_SCAN_DEVICE_BTN_CONECTADO));
                EXPECT_FALSE(d.Enabled(IDC_SCAN_DEVICE_BTN_PESQUISA));
                // Fires the timer by hand instead of waiting. The time-out shows its message and
                // opens the buttons for another try.
                d.Timer(CScanDevice::kConnectTimer);
                EXPECT_TRUE(d.Enabled(IDC_SCAN_DEVICE_BTN_CONECTADO));
                d.Click(IDC_SCAN_DEVICE_BTN_CONECTADO);
                // Notice 1154 reports the connection. The log then holds 38, 38 and 36: two
                // attempts and the read that follows the second.
                PostMessageW(d.Hwnd(), WM_USER + 100, 1154, 0);
                d.Pump();
                ASSERT_EQ(g_sent.size(), 3u);
                EXPECT_EQ(g_sent[2].command, 36);
                PostMessageW(d.Hwnd(), WM_USER + 100, 1125, 0);
                d.Pump();
              })
      .ExpectMessage(IDS_SELECT_UNIT)
      .ExpectMessage(IDS_KEY_LENGTH)
      .ExpectMessage(IDS_SLEEP_RANGE)
      .ExpectMessage(IDS_KEY_CHARACTERS)
      .ExpectMessage(IDS_CONNECT_TIMEOUT);
  EXPECT_EQ(CScanDevice().DoModal(), IDOK);
  // The main window hears of the connection once, whatever number of attempts it took.
  EXPECT_EQ(g_mainNotices, (std::vector<WPARAM>{1152}));
}

TEST_F(ScanDeviceDlg, NewScanAndTransmissionTest) {
  DialogDriver driver;
  driver.Expect(IDD_SCAN_DEVICE, [](DialogProbe& d) {
    d.Click(IDC_SCAN_DEVICE_BTN_PESQUISA);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].command, 37);
    EXPECT_TRUE(d.Items(IDC_SCAN_DEVICE_LIST1).empty());
    {
      // The test writes the scan's result itself, and the guard ends before the notice is handled,
      // since the dialog reads the same state to refill its list.
      UnitStateGuard s;
      EXPECT_EQ(s->scannedUnitIds.count, 0u);
      s->scannedUnitIds.count = 1;
      s->scannedUnitIds.ids[0] = 33;
    }
    PostMessageW(d.Hwnd(), WM_USER + 100, 1153, 0);
    d.Pump();
    EXPECT_EQ(d.Items(IDC_SCAN_DEVICE_LIST1), (std::vector<std::wstring>{L"33"}));
    // With this box ticked, notice 1154 leads to the transmission test dialog, not to command 36.
    d.Click(IDC_SCAN_DEVICE_CHK_TESTE_DE_TRANSMISSAO);
    PostMessageW(d.Hwnd(), WM_USER + 100, 1154, 0);
    d.Pump();
    EXPECT_EQ(g_sent.size(), 1u);            // no group read on this path
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);  // the close box: the template has no cancel button
    d.Pump();
  });
  driver.Expect(IDD_ACC_TRANS_SEND, [](DialogProbe& d) {
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  EXPECT_EQ(CScanDevice().DoModal(), IDCANCEL);
}

}  // namespace
}  // namespace konsol
