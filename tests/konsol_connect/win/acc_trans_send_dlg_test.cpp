// The wireless transmission test on its real template: the report in both views, the HEX
// send text read pair by pair, and the send results.
#include "legacy/console/acctext/win/acc_trans_send_dlg.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "support/paths.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

std::vector<std::u16string> g_raw;
int32_t g_result = 0;

int32_t QLP_STDCALL RecordRaw(int32_t command, void* argument) {
  EXPECT_EQ(command, 44);
  g_raw.push_back(argument ? std::u16string(static_cast<const char16_t*>(argument)) : u"");
  return g_result;
}

// The dialog has no cancel button: the user closes it with the close box.
void CloseBox(DialogProbe& d) {
  PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
  d.Pump();
}

class AccTransSendDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    static HMODULE module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(module, nullptr);
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
    g_raw.clear();
    g_result = 0;
    ProtocolExports e;
    e.sendCommand = RecordRaw;
    SetBoundExports(e);
    UnitStateGuard s;
    ResetUnitState(*s);
  }
  void TearDown() override {
    SetBoundExports({});
    AfxSetResourceHandle(old_);
  }
  static void SetReport(uint32_t counter, const std::string& text) {
    UnitStateGuard s;
    s->positionTextCopy.counter = counter;
    s->positionTextCopy.length = static_cast<uint32_t>(text.size());
    std::memcpy(s->positionTextCopy.text, text.data(), text.size());
  }
  HINSTANCE old_ = nullptr;
};

TEST_F(AccTransSendDlg, ReportInBothViewsAndNewReports) {
  DialogDriver driver;
  driver.Expect(IDD_ACC_TRANS_SEND, [](DialogProbe& d) {
    EXPECT_EQ(d.Text(IDC_ACC_TRANS_SEND_TEXT1), L"No Data Received");
    EXPECT_EQ(d.Text(IDC_ACC_TRANS_SEND_EDIT2), L"");
    EXPECT_EQ(d.Checked(IDC_ACC_TRANS_SEND_RAD_ASCII), BST_CHECKED);
    SetReport(3, "AB\x01z");
    PostMessageW(d.Hwnd(), WM_USER + 100, 1176, 0);
    d.Pump();
    EXPECT_EQ(d.Text(IDC_ACC_TRANS_SEND_TEXT1), L"Position Count: 3                Size: 4");
    EXPECT_EQ(d.Text(IDC_ACC_TRANS_SEND_EDIT2), L"AB\x01z");
    d.Click(IDC_ACC_TRANS_SEND_RAD_HEX);
    EXPECT_EQ(d.Text(IDC_ACC_TRANS_SEND_EDIT2), L"41 42 01 7a ");
    CloseBox(d);
  });
  EXPECT_EQ(CAccTransSend().DoModal(), IDCANCEL);
  UnitStateGuard s;
  EXPECT_EQ(s->dialogSlots[kSlotAccTransSend], nullptr);
}

TEST_F(AccTransSendDlg, SendsAsciiAndHexPairsAndReportsFailures) {
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_TRANS_SEND,
              [](DialogProbe& d) {
                d.Type(IDC_ACC_TRANS_SEND_EDIT1, L"hello");
                d.Click(IDC_ACC_TRANS_SEND_BTN_ENVIAR);
                PostMessageW(d.Hwnd(), WM_USER + 100, 1177, 0);
                d.Pump();
                d.Click(IDC_ACC_TRANS_SEND_RAD_HEX);
                d.Type(IDC_ACC_TRANS_SEND_EDIT1, L"41 42 43 ");
                d.Click(IDC_ACC_TRANS_SEND_BTN_ENVIAR);
                d.Type(IDC_ACC_TRANS_SEND_EDIT1, L"414243");  // not pairs: nothing sent
                d.Click(IDC_ACC_TRANS_SEND_BTN_ENVIAR);
                g_result = -1000;  // refused by the library
                d.Type(IDC_ACC_TRANS_SEND_EDIT1, L"44");
                d.Click(IDC_ACC_TRANS_SEND_BTN_ENVIAR);
                PostMessageW(d.Hwnd(), WM_USER + 100, 1178, 0);
                d.Pump();
                CloseBox(d);
              })
      .ExpectMessage(0)
      .ExpectMessage(0)
      .ExpectMessage(0)
      .ExpectMessage(0);
  EXPECT_EQ(CAccTransSend().DoModal(), IDCANCEL);
  EXPECT_EQ(g_raw, (std::vector<std::u16string>{u"hello", u"ABC", u"D"}));
}

}  // namespace
}  // namespace konsol
