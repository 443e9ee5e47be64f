// The recorder dialog on its real template: the opening exchange, each button's command and
// the answers, editing the grid by mouse and keys, and "Save" handing over the settings.
#include "legacy/console/dvr/win/dvr_ctrl_dlg.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/points_trees.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/routing.h"
#include "support/paths.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// The dialogs have no cancel button: the user closes them with the close box.
void CloseBox(DialogProbe& d) {
  PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
  d.Pump();
}

struct Sent {
  uint8_t kind;
  const void* pointer;
  int byte;  // the pointed-at byte, -1 without one or for the settings
};
std::vector<Sent> g_sent;
int32_t g_result = 0;

int32_t QLP_STDCALL Record(int32_t command, void* argument) {
  EXPECT_EQ(command, kDvrCommand);
  DvrCommandArgument a;
  std::memcpy(&a, argument, sizeof a);
  const bool settings = a.pointer == &SentDvrSettings();
  g_sent.push_back({a.kind, a.pointer, a.pointer && !settings ? *static_cast<const uint8_t*>(a.pointer) : -1});
  return g_result;
}

constexpr int kButtons[] = {IDC_DVR_CTRL_BTN_ENABLE_DVR, IDC_DVR_CTRL_BTN_SAVE,    IDC_DVR_CTRL_BTN_STOP,
                            IDC_DVR_CTRL_BTN_SWITCH,     IDC_DVR_CTRL_BTN_CAPTURE, IDC_DVR_CTRL_BTN_RECORD,
                            IDC_DVR_CTRL_BTN_DISPLAY,    IDC_DVR_CTRL_COMBO1};

// The enabled set as a string of 0/1 in kButtons order.
std::string Enabled(DialogProbe& d) {
  std::string s;
  for (int id : kButtons) s += d.Enabled(id) ? '1' : '0';
  return s;
}

// A settings reply as the routing keeps it: the length word, then the fields.
void PutSettingsData(const std::vector<uint8_t>& fields) {
  UnitStateGuard s;
  std::memset(s->dvrData, 0, sizeof s->dvrData);
  kn::Put32(s->dvrData, uint32_t(4 + fields.size()));
  std::memcpy(s->dvrData + 4, fields.data(), fields.size());
}

POINT CellPoint(const CDvrCtrl& dlg, int row) {
  const GridRect r = ParamGridEditRect(dlg.Grid(), row);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class DvrCtrlDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    static HMODULE module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(module, nullptr);
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
    g_sent.clear();
    g_result = 0;
    ProtocolExports e;
    e.sendCommand = Record;
    SetBoundExports(e);
    UnitStateGuard s;
    ResetUnitState(*s);
  }
  void TearDown() override {
    SetBoundExports({});
    AfxSetResourceHandle(old_);
  }
  // Opens to state 1: 1172, then the settings data.
  static void Open(DialogProbe& d, const std::vector<uint8_t>& fields) {
    d.Notify(kNotifyDvrOk);
    PutSettingsData(fields);
    d.Notify(kNotifyDvrData);
  }
  HINSTANCE old_ = nullptr;
};

TEST_F(DvrCtrlDlg, TemplateHoldsEveryControl) {
  EXPECT_TRUE(fw::test::ExpectTemplateControls(
      AfxGetResourceHandle(), IDD_DVR_CTRL,
      {IDC_DVR_CTRL_BTN_ENABLE_DVR, IDC_DVR_CTRL_BTN_SAVE, IDC_DVR_CTRL_BTN_STOP, IDC_DVR_CTRL_BTN_SWITCH,
       IDC_DVR_CTRL_BTN_CAPTURE, IDC_DVR_CTRL_BTN_RECORD, IDC_DVR_CTRL_BTN_DISPLAY, IDC_DVR_CTRL_COMBO1,
       IDC_DVR_CTRL_EDIT1, IDC_DVR_CTRL_COMBO2}));
}

TEST_F(DvrCtrlDlg, OpeningAsksTheRecorderThenReadsItsSettings) {
  DialogDriver driver;
  HeldDvrSettings().width = 999;  // a previous opening's settings go
  CDvrCtrl dlg;
  driver.Expect(IDD_DVR_CTRL, [&](DialogProbe& d) {
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].kind, 6);
    EXPECT_EQ(g_sent[0].byte, 1);
    EXPECT_EQ(Enabled(d), "00000000");
    EXPECT_FALSE(d.Visible(IDC_DVR_CTRL_EDIT1));
    EXPECT_FALSE(d.Visible(IDC_DVR_CTRL_COMBO2));
    EXPECT_EQ(HeldDvrSettings().width, 0);
    EXPECT_EQ(d.Items(IDC_DVR_CTRL_COMBO1), (std::vector<std::wstring>{L"4 IN 1", L"1", L"2", L"3", L"4", L"LOOP"}));
    EXPECT_EQ(d.Selected(IDC_DVR_CTRL_COMBO1), 0);
    d.Notify(kNotifyDvrFailed);  // no recorder: 1043, still waiting
    EXPECT_EQ(dlg.State(), kDvrOpened);
    d.Notify(kNotifyDvrOk);  // no message: the settings are asked for
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[1].kind, 7);
    EXPECT_EQ(g_sent[1].pointer, nullptr);
    // Width 640, height 480, camera 1, 25 frames, IP "10.1.2.3"; the reply stops there.
    PutSettingsData({0x80, 2, 0xE0, 1, 1, 25, 8, '1', '0', '.', '1', '.', '2', '.', '3'});
    d.Notify(kNotifyDvrData);
    EXPECT_EQ(dlg.State(), kDvrIdle);
    EXPECT_EQ(Enabled(d), "11011111");
    EXPECT_EQ(d.Text(IDC_DVR_CTRL_BTN_ENABLE_DVR), L"Desabilitar DVR");
    const ParamGrid& g = dlg.Grid();
    EXPECT_EQ(g.rowCount, kDvrRowCount);
    EXPECT_EQ(g.names[kDvrRowDuration], u"Tempo de duração dos vídeos");
    EXPECT_EQ(g.values[kDvrRowWidth], u"640");
    EXPECT_EQ(g.values[kDvrRowIp], u"10.1.2.3");
    EXPECT_EQ(g.values[kDvrRowPort], u"");  // not in the reply: left empty, the field zero
    // A second data reply outside state 0 is ignored.
    PutSettingsData({0x00, 1});
    d.Notify(kNotifyDvrData);
    EXPECT_EQ(dlg.State(), kDvrIdle);
    EXPECT_EQ(HeldDvrSettings().width, 640);
    CloseBox(d);
  });
  driver.ExpectMessage(1043);
  dlg.DoModal();
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(DvrCtrlDlg, ButtonsSendOneActionAndAnswersEndIt) {
  struct Step {
    int button;  // 0: only the answer
    uint8_t kind;
    int byte;
    uint16_t answer;
    uint16_t message;
    int32_t state;
    const char* enabled;
  };
  const Step steps[] = {
      {IDC_DVR_CTRL_BTN_RECORD, 1, 1, kNotifyDvrOk, 1007, kDvrRecording, "00110001"},
      {IDC_DVR_CTRL_BTN_STOP, 1, 0, kNotifyDvrFailed, 1008, kDvrRecording, "00110001"},
      {IDC_DVR_CTRL_BTN_STOP, 1, 0, kNotifyDvrOk, 1007, kDvrIdle, "11011111"},
      {IDC_DVR_CTRL_BTN_DISPLAY, 2, 1, kNotifyDvrOk, 1007, kDvrDisplaying, "00110001"},
      {IDC_DVR_CTRL_BTN_SWITCH, 4, 2, kNotifyDvrOk, 1007, kDvrIdle, "11011111"},
      {IDC_DVR_CTRL_BTN_CAPTURE, 3, -1, kNotifyDvrFailed, 1008, kDvrIdle, "11011111"},
      {IDC_DVR_CTRL_BTN_ENABLE_DVR, 6, 0, kNotifyDvrOk, 1007, kDvrOff, "11000000"},
      {IDC_DVR_CTRL_BTN_ENABLE_DVR, 6, 1, kNotifyDvrFailed, 1008, kDvrOff, "11000000"},
      {IDC_DVR_CTRL_BTN_ENABLE_DVR, 6, 1, kNotifyDvrOk, 1007, kDvrIdle, "11011111"},
  };
  DialogDriver driver;
  CDvrCtrl dlg;
  driver.Expect(IDD_DVR_CTRL, [&](DialogProbe& d) {
    Open(d, {});
    d.Select(IDC_DVR_CTRL_COMBO1, 2);
    for (const Step& s : steps) {
      const size_t before = g_sent.size();
      d.Click(s.button);
      ASSERT_EQ(g_sent.size(), before + 1) << s.button;
      EXPECT_EQ(g_sent.back().kind, s.kind) << s.button;
      EXPECT_EQ(g_sent.back().byte, s.byte) << s.button;
      EXPECT_EQ(Enabled(d), "00000000") << "waiting after " << s.button;
      d.Notify(s.answer);
      EXPECT_EQ(dlg.State(), s.state) << s.button;
      EXPECT_EQ(Enabled(d), s.enabled) << s.button;
    }
    EXPECT_EQ(d.Text(IDC_DVR_CTRL_BTN_ENABLE_DVR), L"Desabilitar DVR");
    CloseBox(d);
  });
  for (const Step& s : steps) driver.ExpectMessage(s.message);
  dlg.DoModal();
  EXPECT_EQ(driver.Pending(), 0u);
  for (const fw::MessageRequest& m : driver.Messages()) EXPECT_TRUE(m.type & MB_ICONWARNING) << m.stringId;
}

TEST_F(DvrCtrlDlg, RefusedSendOrTimeOutEndsTheWait) {
  DialogDriver driver;
  CDvrCtrl dlg;
  driver.Expect(IDD_DVR_CTRL, [&](DialogProbe& d) {
    Open(d, {});
    g_result = qlp::LERR_NOT_OPEN;
    d.Click(IDC_DVR_CTRL_BTN_RECORD);
    EXPECT_EQ(dlg.State(), kDvrIdle);
    g_result = 0;
    d.Click(IDC_DVR_CTRL_BTN_CAPTURE);
    d.Notify(kNotifyTimeout);
    EXPECT_EQ(dlg.State(), kDvrIdle);
    EXPECT_EQ(Enabled(d), "11011111");
    CloseBox(d);
  });
  driver.ExpectMessage(1008).ExpectMessage(1008);
  dlg.DoModal();
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(DvrCtrlDlg, EditingCellsByMouseAndKeys) {
  DialogDriver driver;
  CDvrCtrl dlg;
  driver.Expect(IDD_DVR_CTRL, [&](DialogProbe& d) {
    // Editing needs state 1: a click while waiting opens nothing.
    fw::test::ClickWindowAt(d.Hwnd(), CellPoint(dlg, kDvrRowWidth));
    EXPECT_FALSE(d.Visible(IDC_DVR_CTRL_EDIT1));
    Open(d, {0x80, 2});
    const size_t sentBefore = g_sent.size();
    // Enter with no editor open: swallowed, the dialog stays, nothing sent.
    d.Key(IDC_DVR_CTRL_COMBO1, VK_RETURN);
    EXPECT_FALSE(d.Closed());
    fw::test::ClickWindowAt(d.Hwnd(), CellPoint(dlg, kDvrRowWidth));
    ASSERT_TRUE(d.Visible(IDC_DVR_CTRL_EDIT1));
    EXPECT_EQ(d.Text(IDC_DVR_CTRL_EDIT1), L"640");
    d.Type(IDC_DVR_CTRL_EDIT1, L"7a21");   // digits only: "721"
    d.Key(IDC_DVR_CTRL_EDIT1, VK_RETURN);  // 1005, the editor stays open
    EXPECT_TRUE(d.Visible(IDC_DVR_CTRL_EDIT1));
    EXPECT_EQ(GetFocus(), d.Item(IDC_DVR_CTRL_EDIT1));
    EXPECT_EQ(HeldDvrSettings().width, 640);
    d.Type(IDC_DVR_CTRL_EDIT1, L"720");
    d.Key(IDC_DVR_CTRL_EDIT1, VK_RETURN);
    EXPECT_FALSE(d.Visible(IDC_DVR_CTRL_EDIT1));
    EXPECT_EQ(dlg.Grid().values[kDvrRowWidth], u"720");
    EXPECT_EQ(HeldDvrSettings().width, 720);
    // Escape closes without storing.
    fw::test::ClickWindowAt(d.Hwnd(), CellPoint(dlg, kDvrRowIp));
    d.Type(IDC_DVR_CTRL_EDIT1, L"10.9.9.9");
    d.Key(IDC_DVR_CTRL_EDIT1, VK_ESCAPE);
    EXPECT_FALSE(d.Visible(IDC_DVR_CTRL_EDIT1));
    EXPECT_FALSE(d.Closed());
    EXPECT_EQ(HeldDvrSettings().ip[0], u'\0');
    // A click on another row stores the open editor and opens that row's.
    fw::test::ClickWindowAt(d.Hwnd(), CellPoint(dlg, kDvrRowDuration));
    d.Type(IDC_DVR_CTRL_EDIT1, L"-15");
    fw::test::ClickWindowAt(d.Hwnd(), CellPoint(dlg, kDvrRowStreaming));
    EXPECT_EQ(HeldDvrSettings().duration, -15);
    EXPECT_FALSE(d.Visible(IDC_DVR_CTRL_EDIT1));
    ASSERT_TRUE(d.Visible(IDC_DVR_CTRL_COMBO2));
    EXPECT_EQ(d.Items(IDC_DVR_CTRL_COMBO2), (std::vector<std::wstring>{L"Desligado", L"Ligado"}));
    EXPECT_EQ(d.SelectedText(IDC_DVR_CTRL_COMBO2), L"");  // the cell was empty
    d.Select(IDC_DVR_CTRL_COMBO2, 1);
    d.Key(IDC_DVR_CTRL_COMBO2, VK_RETURN);
    EXPECT_FALSE(d.Visible(IDC_DVR_CTRL_COMBO2));
    EXPECT_EQ(dlg.Grid().values[kDvrRowStreaming], u"Ligado");
    EXPECT_EQ(HeldDvrSettings().streaming, 1);
    EXPECT_EQ(dlg.Grid().selectedRow, kDvrRowStreaming);
    EXPECT_EQ(g_sent.size(), sentBefore);
    // "Save" hands over a copy of the settings as they are now.
    d.Click(IDC_DVR_CTRL_BTN_SAVE);
    ASSERT_EQ(g_sent.size(), sentBefore + 1);
    EXPECT_EQ(g_sent.back().kind, 5);
    EXPECT_EQ(g_sent.back().pointer, &SentDvrSettings());
    EXPECT_EQ(std::memcmp(&SentDvrSettings(), &HeldDvrSettings(), sizeof(DvrSettings)), 0);
    EXPECT_EQ(dlg.State(), kDvrWriteSent);
    CloseBox(d);
  });
  driver.ExpectMessage(1005);
  dlg.DoModal();
  EXPECT_EQ(driver.Pending(), 0u);
  // Reopening zeroes the held settings, never the copy a write may still be reading.
  CDvrCtrl again;
  driver.Expect(IDD_DVR_CTRL, [&](DialogProbe& d) {
    EXPECT_EQ(HeldDvrSettings().width, 0);
    EXPECT_EQ(SentDvrSettings().width, 720);
    EXPECT_EQ(SentDvrSettings().streaming, 1);
    CloseBox(d);
  });
  again.DoModal();
  EXPECT_EQ(driver.Pending(), 0u);
}

}  // namespace
}  // namespace konsol
