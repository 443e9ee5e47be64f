// The accessory-text dialogs on their real templates: the wireless transmission test (the
// report in both views, the HEX send text read pair by pair, the send results), the text and
// name editor and the free text.
#include "legacy/console/acctext/win/acc_trans_send_dlg.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/acctext/win/text_edit_dlgs.h"
#include "legacy/console/binding.h"
#include "support/paths.h"
#include "support/res_lus_dialog_test.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// These four are shared by RecordRaw and the tests: the raw texts of command 44, the requests of
// command 41, their texts, and the result that the next raw send returns.
std::vector<std::u16string> g_raw;
std::vector<AccessoryTextRequest> g_requests;
// Holds the characters themselves, because the text pointer inside a recorded request need not
// stay valid once the call has returned.
std::vector<std::u16string> g_requestTexts;
int32_t g_result = 0;

// Takes the place of the library's send function for both commands the dialogs use. Command 41
// succeeds each time; a raw send returns g_result, so a test can make it fail, and its text is
// recorded even then.
int32_t QLP_STDCALL RecordRaw(int32_t command, void* argument) {
  if (command == 41) {
    AccessoryTextRequest r = *static_cast<const AccessoryTextRequest*>(argument);
    g_requests.push_back(r);
    g_requestTexts.push_back(r.text ? std::u16string(r.text) : u"");
    return 0;
  }
  EXPECT_EQ(command, 44);
  g_raw.push_back(argument ? std::u16string(static_cast<const char16_t*>(argument)) : u"");
  return g_result;
}

// The dialog has no cancel button: the user closes it with the close box.
void CloseBox(DialogProbe& d) {
  PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
  d.Pump();
}

class AccTransSendDlg : public konsol_test::ResLusDialogTest {
 protected:
  void SetUp() override {
    // A failed ASSERT in the base SetUp only leaves that function. The wrapper makes this SetUp
    // stop as well, instead of going on without the resources.
    ASSERT_NO_FATAL_FAILURE(ResLusDialogTest::SetUp());
    g_raw.clear();
    g_requests.clear();
    g_requestTexts.clear();
    g_result = 0;
    ProtocolExports e;
    e.sendCommand = RecordRaw;
    SetBoundExports(e);
    UnitStateGuard s;
    ResetUnitState(*s);
  }
  void TearDown() override {
    SetBoundExports({});
    ResLusDialogTest::TearDown();
  }
  // Stores a report the way the dialog expects to find it: bytes with an explicit length and no
  // terminator. The dialog notices it only when code 1176 is posted afterwards.
  static void SetReport(uint32_t counter, const std::string& text) {
    UnitStateGuard s;
    s->positionTextCopy.counter = counter;
    s->positionTextCopy.length = static_cast<uint32_t>(text.size());
    std::memcpy(s->positionTextCopy.text, text.data(), text.size());
  }
};

TEST_F(AccTransSendDlg, ReportInBothViewsAndNewReports) {
  DialogDriver driver;
  driver.Expect(IDD_ACC_TRANS_SEND, [](DialogProbe& d) {
    EXPECT_EQ(d.Text(IDC_ACC_TRANS_SEND_TEXT1), L"No Data Received");
    EXPECT_EQ(d.Text(IDC_ACC_TRANS_SEND_EDIT2), L"");
    EXPECT_EQ(d.Checked(IDC_ACC_TRANS_SEND_RAD_ASCII), BST_CHECKED);
    // The control character 0x01 shows that the text view passes bytes on unchanged and that the
    // HEX view pads to two digits.
    SetReport(3, "AB\x01z");
    PostMessageW(d.Hwnd(), WM_USER + 100, 1176, 0);
    d.Pump();
    EXPECT_EQ(d.Text(IDC_ACC_TRANS_SEND_TEXT1), L"Position Count: 3                Size: 4");
    EXPECT_EQ(d.Text(IDC_ACC_TRANS_SEND_EDIT2), L"AB\x01z");
    // Switching the view rewrites the report already received, without a new message. Each byte
    // becomes two lower-case digits and a blank, so z, 0x7a, ends the line as "7a ".
    d.Click(IDC_ACC_TRANS_SEND_RAD_HEX);
    EXPECT_EQ(d.Text(IDC_ACC_TRANS_SEND_EDIT2), L"41 42 01 7a ");
    CloseBox(d);
  });
  EXPECT_EQ(CAccTransSend().DoModal(), IDCANCEL);
  UnitStateGuard s;
  // While open, the dialog is entered in the unit state; after closing, its slot must be empty
  // again so that no later notification goes to a destroyed window.
  EXPECT_EQ(s->dialogSlots[kSlotAccTransSend], nullptr);
}

// Four message boxes are expected: the result 1177, the HEX text that is not in pairs, the refusal
// by the library and the result 1178. A send that the library accepts shows none until its result
// arrives.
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
                // Each pair becomes one character, so 41 42 43 is sent as ABC. The blank after the
                // last pair is optional, as the single 44 further down shows.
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
  // Three sends reached the library. D is among them although it was refused, while 414243 was
  // stopped in the dialog and never got that far.
  EXPECT_EQ(g_raw, (std::vector<std::u16string>{u"hello", u"ABC", u"D"}));
}

// One editor class serves two purposes. With m_nameMode it edits a group name, which must have 1
// to 15 characters; otherwise it edits a text of up to m_maxChars. In both cases m_text carries
// the old value in and, after OK, the new one out.
TEST_F(AccTransSendDlg, EditorNameAndTextModes) {
  DialogDriver driver;
  driver
      .Expect(IDD_EDIT_ACC_TEXT,
              [](DialogProbe& d) {
                EXPECT_EQ(d.Title(), L"Alterar nome do grupo");
                EXPECT_EQ(d.Text(IDC_EDIT_ACC_TEXT_EDIT1), L"Old");
                d.SetTextDirectly(IDC_EDIT_ACC_TEXT_EDIT1, L"");
                d.Click(IDOK);  // empty: only the focus
                EXPECT_FALSE(d.Closed());
                // Sixteen characters are one too many: the message appears and the dialog stays
                // open. The fifteen typed next are accepted.
                d.Type(IDC_EDIT_ACC_TEXT_EDIT1, L"0123456789abcdef");
                d.Click(IDOK);
                EXPECT_FALSE(d.Closed());
                d.Type(IDC_EDIT_ACC_TEXT_EDIT1, L"0123456789abcde");
                d.Click(IDOK);
              })
      .ExpectMessage(IDS_GROUP_NAME_TOO_LONG);
  CEditAccText name;
  name.m_nameMode = true;
  name.m_text = u"Old";
  ASSERT_EQ(name.DoModal(), IDOK);
  EXPECT_EQ(name.m_text, u"0123456789abcde");

  driver
      .Expect(IDD_EDIT_ACC_TEXT,
              [](DialogProbe& d) {
                // Of the 5 characters allowed, ab already uses 2, so 3 are left when the dialog
                // opens.
                EXPECT_EQ(d.Text(IDC_EDIT_ACC_TEXT_TEXT1), L"Caracteres Disponiveis 3");
                d.Type(IDC_EDIT_ACC_TEXT_EDIT1, L"abcdefg");  // the edit takes m
                EXPECT_EQ(d.Text(IDC_EDIT_ACC_TEXT_EDIT1), L"abcde");
                EXPECT_EQ(d.Text(IDC_EDIT_ACC_TEXT_TEXT1), L"Caracteres Disponiveis 0");
                // Setting the text directly gets past the limit that stops typing at 5 characters,
                // so OK has to check the length again itself.
                d.SetTextDirectly(IDC_EDIT_ACC_TEXT_EDIT1, L"abcdef");  // pasted past m
                d.Click(IDOK);
                EXPECT_FALSE(d.Closed());
                d.Type(IDC_EDIT_ACC_TEXT_EDIT1, L"new");
                d.Click(IDOK);
              })
      .ExpectMessage(IDS_TOO_MANY_CHARACTERS);
  CEditAccText text;
  text.m_maxChars = 5;
  text.m_text = u"ab";
  ASSERT_EQ(text.DoModal(), IDOK);
  EXPECT_EQ(text.m_text, u"new");
}

// The id must fit one byte: 256 is refused and 255 accepted. After a refusal the dialog stays open
// with the text still in place, so only the id has to be typed again.
TEST_F(AccTransSendDlg, FreeTextChecksItsIdAndSendsTypeZero) {
  DialogDriver driver;
  driver
      .Expect(IDD_FREE_TEXT_SEND,
              [](DialogProbe& d) {
                EXPECT_EQ(d.Text(IDC_FREE_TEXT_SEND_TEXT1), L"Caracteres Disponiveis 30");
                d.Type(IDC_FREE_TEXT_SEND_EDIT1, L"hi there");
                // Eight characters typed leave 30 - 8 = 22.
                EXPECT_EQ(d.Text(IDC_FREE_TEXT_SEND_TEXT1), L"Caracteres Disponiveis 22");
                d.Type(IDC_FREE_TEXT_SEND_EDIT2, L"256");
                d.Click(IDOK);
                // This is 2 to the power of 32, which would become 0 if cut to 32 bits and then
                // pass as a valid id.
                d.Type(IDC_FREE_TEXT_SEND_EDIT2, L"4294967296");  // no wrap to 0
                d.Click(IDOK);
                EXPECT_FALSE(d.Closed());
                d.Type(IDC_FREE_TEXT_SEND_EDIT2, L"255");
                d.Click(IDOK);
              })
      .ExpectMessage(IDS_BAD_TEXT_INDEX)
      .ExpectMessage(IDS_BAD_TEXT_INDEX);
  CFreeTextSend dlg;
  dlg.m_maxChars = 30;
  ASSERT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0].type, 0);
  EXPECT_EQ(g_requests[0].group, 255);
  EXPECT_EQ(g_requests[0].value, 255);
  EXPECT_EQ(g_requests[0].length, 8);
  EXPECT_EQ(g_requestTexts[0], u"hi there");
}

}  // namespace
}  // namespace konsol

namespace konsol {
namespace {

// Compares the control ids with the dialog templates in the resource module without opening a
// dialog. When a dialog starts using another control, its id belongs in this table too.
TEST(KonsolTemplates, HoldEveryControlTheDialogsUse) {
  HMODULE module = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  ASSERT_NE(module, nullptr);
  struct Case {
    UINT dialog;
    std::vector<int> ids;
  } cases[] = {
      {IDD_SCAN_DEVICE,
       {IDC_SCAN_DEVICE_LIST1, IDC_SCAN_DEVICE_EDIT1, IDC_SCAN_DEVICE_EDIT2, IDC_SCAN_DEVICE_BTN_PESQUISA,
        IDC_SCAN_DEVICE_BTN_CONECTADO, IDC_SCAN_DEVICE_CHK_TESTE_DE_TRANSMISSAO}},
      {IDD_INPUT_PASSWORD, {IDC_INPUT_PASSWORD_EDIT1, IDC_INPUT_PASSWORD_BTN_OK, IDCANCEL}},
      {IDD_DEV_PASSWORD, {IDC_DEV_PASSWORD_RAD_DESABILITADO, IDC_DEV_PASSWORD_RAD_HABILITADO}},
      {IDD_PIN_CODE, {IDC_PIN_CODE_CHK_HABILITAR_PIN, IDC_PIN_CODE_EDIT1, IDC_PIN_CODE_EDIT2, IDOK, IDCANCEL}},
      {IDD_EDIT_ACC_TEXT, {IDC_EDIT_ACC_TEXT_EDIT1, IDC_EDIT_ACC_TEXT_TEXT1, IDOK}},
      {IDD_FREE_TEXT_SEND, {IDC_FREE_TEXT_SEND_EDIT1, IDC_FREE_TEXT_SEND_EDIT2, IDC_FREE_TEXT_SEND_TEXT1, IDOK}},
      {IDD_ACC_TRANS_SEND,
       {IDC_ACC_TRANS_SEND_EDIT1, IDC_ACC_TRANS_SEND_EDIT2, IDC_ACC_TRANS_SEND_TEXT1, IDC_ACC_TRANS_SEND_BTN_ENVIAR,
        IDC_ACC_TRANS_SEND_RAD_ASCII, IDC_ACC_TRANS_SEND_RAD_HEX}},
  };
  // The dialog number is added to the failure text, because the loop would otherwise not show
  // which template lacks a control.
  for (const Case& c : cases) EXPECT_TRUE(fw::test::ExpectTemplateControls(module, c.dialog, c.ids)) << c.dialog;
  FreeLibrary(module);
}

}  // namespace
}  // namespace konsol
