// The password, number and PIN dialogs on their real templates: each mode's OK, Enter, the
// unit's answer to a password check, and what reaches the library and the working image.
#include "legacy/console/prompts/win/input_password_dlg.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <utility>
#include <vector>

#include "framework/app.h"
#include "framework/strings.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/prompts/prompt_rules.h"
#include "legacy/console/prompts/win/secret_dlgs.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// The log keeps call order, so a test can check both what was sent and that nothing else was. Null
// arguments and PIN records are entered with empty text; the two variables below tell those cases
// apart.
std::vector<std::pair<int32_t, std::u16string>> g_sent;
std::vector<std::vector<uint8_t>> g_pinRecords;
int g_nullArguments = 0;

// Stands in for the library's send entry. It answers 0 to each call, so these tests cover accepted
// sends, and the unit's own answer has to be posted to the dialog separately.
int32_t QLP_STDCALL RecordCommand(int32_t command, void* argument) {
  // Null is tested before the command number, since both branches below read through the pointer.
  if (!argument) {
    ++g_nullArguments;
    g_sent.push_back({command, u""});
  } else if (command == 11) {
    // Command 11 carries a fixed-size binary record, not text. The bytes are copied here because
    // the pointer is only known to be good during the call.
    const uint8_t* p = static_cast<const uint8_t*>(argument);
    g_pinRecords.emplace_back(p, p + kPinRecordSize);
    g_sent.push_back({command, u""});
  } else {
    // The remaining commands are read as zero-terminated UTF-16, so a new binary command needs its
    // own branch above.
    g_sent.push_back({command, std::u16string(static_cast<const char16_t*>(argument))});
  }
  return 0;
}

class InputPasswordDlg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loaded once for the suite and kept in a static member; each test then only points the
    // resource handle at it.
    module_ = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(module_, nullptr);
  }
  void SetUp() override {
    // Dialog templates and strings are looked up through this handle. The old one is kept so that
    // TearDown can put it back for other suites in the same process.
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module_);
    g_sent.clear();
    g_pinRecords.clear();
    g_nullArguments = 0;
    ProtocolExports e;
    // The only entry filled in, as it is the only one these tests watch.
    e.sendCommand = RecordCommand;
    SetBoundExports(e);
    UnitStateGuard s;
    ResetUnitState(*s);
    // Written after the reset, which would otherwise undo it. This is the password that the check
    // mode compares with before it asks the unit.
    SetImageSecret(s->unitConfigImage, kModulePasswordAt, u"abcd1234");
  }
  // Fills the unit's image and leaves the working image alone, so a value found later in the
  // working image must come from the dialog under test.
  static void SetUnitSecrets(uint8_t flag, const char16_t* pin, const char16_t* puk) {
    UnitStateGuard s;
    s->unitConfigImage.bytes[kPasswordFlagAt] = flag;
    SetImageSecret(s->unitConfigImage, kPinAt, pin);
    SetImageSecret(s->unitConfigImage, kPukAt, puk);
  }
  void TearDown() override {
    SetBoundExports({});
    AfxSetResourceHandle(old_);
  }
  static inline HMODULE module_ = nullptr;
  HINSTANCE old_ = nullptr;
};

// A text equal to the stored password closes the dialog without a command. A different one goes
// out as command 45, and the dialog stays open until the answer arrives as a notice.
TEST_F(InputPasswordDlg, CheckModeMatchesLocallyOrAsksTheUnit) {
  DialogDriver driver;
  driver.Expect(IDD_INPUT_PASSWORD, [](DialogProbe& d) {
    EXPECT_EQ(d.Title(), L"Por favor, entre com a senha:");
    // A nonzero password character means the box masks its text.
    EXPECT_NE(SendMessageW(d.Item(IDC_INPUT_PASSWORD_EDIT1), EM_GETPASSWORDCHAR, 0, 0), 0);
    d.Type(IDC_INPUT_PASSWORD_EDIT1, L"abcd1234");
    d.Click(IDC_INPUT_PASSWORD_BTN_OK);
  });
  CInputPassword local;
  EXPECT_EQ(local.DoModal(), IDOK);
  EXPECT_TRUE(g_sent.empty());

  driver
      .Expect(IDD_INPUT_PASSWORD,
              [](DialogProbe& d) {
                // Refused by the rules before any comparison or send. This is the first of the two
                // expected messages; the second comes from the unit's refusal further down.
                d.Type(IDC_INPUT_PASSWORD_EDIT1, L"abc");
                d.Key(IDC_INPUT_PASSWORD_EDIT1, VK_RETURN);  // Enter runs the rules too
                EXPECT_FALSE(d.Closed());
                EXPECT_EQ(d.Text(IDC_INPUT_PASSWORD_EDIT1), L"");
                EXPECT_TRUE(g_sent.empty());
                d.Type(IDC_INPUT_PASSWORD_EDIT1, L"wxyz9876");
                d.Click(IDC_INPUT_PASSWORD_BTN_OK);
                ASSERT_EQ(g_sent.size(), 1u);
                EXPECT_EQ(g_sent[0], std::make_pair(45, std::u16string(u"wxyz9876")));
                EXPECT_FALSE(d.Closed());
                // Notice 1165 brings the unit's verdict in its second parameter: 58 refuses, which
                // empties the box for another try, and 57 accepts and ends the dialog with OK.
                PostMessageW(d.Hwnd(), WM_USER + 100, 1165, 58);
                d.Pump();
                EXPECT_FALSE(d.Closed());
                EXPECT_EQ(d.Text(IDC_INPUT_PASSWORD_EDIT1), L"");
                PostMessageW(d.Hwnd(), WM_USER + 100, 1165, 57);
                d.Pump();
              })
      .ExpectMessage(IDS_PASSWORD_FORGOTTEN)
      .ExpectMessage(IDS_PASSWORD_FORGOTTEN);
  CInputPassword asked;
  EXPECT_EQ(asked.DoModal(), IDOK);
  UnitStateGuard s;
  // The slot must be empty once the dialog has ended, or it would keep pointing at an object about
  // to be destroyed.
  EXPECT_EQ(s->dialogSlots[kSlotInputPassword], nullptr);
}

// Both entries run on one object because the first password is remembered in it between the two
// DoModal calls. A fresh object would have nothing to compare the repeat with.
TEST_F(InputPasswordDlg, NewPasswordTwiceOnOneObjectSetsAndSends) {
  DialogDriver driver;
  driver
      .Expect(IDD_INPUT_PASSWORD,
              [](DialogProbe& d) {
                // The space is what gets refused here; the dialog stays open, and the next entry
                // is taken.
                d.Type(IDC_INPUT_PASSWORD_EDIT1, L"ab 12");
                d.Click(IDC_INPUT_PASSWORD_BTN_OK);
                d.Type(IDC_INPUT_PASSWORD_EDIT1, L"New1");
                d.Click(IDC_INPUT_PASSWORD_BTN_OK);
              })
      .ExpectMessage(IDS_PASSWORD_CHARACTERS);
  CInputPassword dlg;
  dlg.m_mode = kPromptNewPassword;
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // The first entry is only remembered; sending waits for the matching repeat.
  EXPECT_TRUE(g_sent.empty());

  driver
      .Expect(IDD_INPUT_PASSWORD,
              [](DialogProbe& d) {
                EXPECT_EQ(d.Title(), L"Por favor, entre com a nova senha novamente:");
                // Differs from the first entry only in the case of one letter, so the comparison
                // must be case-sensitive.
                d.Type(IDC_INPUT_PASSWORD_EDIT1, L"new1");
                d.Click(IDC_INPUT_PASSWORD_BTN_OK);
                d.Type(IDC_INPUT_PASSWORD_EDIT1, L"New1");
                d.Click(IDC_INPUT_PASSWORD_BTN_OK);
              })
      .ExpectMessage(IDS_PASSWORD_DIFFERS);
  dlg.m_mode = kPromptRepeatPassword;
  ASSERT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0], std::make_pair(12, std::u16string(u"New1")));
  UnitStateGuard s;
  // The new password and its flag go to the working image at once, while the unit's image keeps
  // the old one.
  EXPECT_EQ(s->workingConfigImage.bytes[kPasswordFlagAt], 1);
  EXPECT_EQ(ImageSecret(s->workingConfigImage, kModulePasswordAt), u"New1");
  EXPECT_EQ(ImageSecret(s->unitConfigImage, kModulePasswordAt), u"abcd1234");  // until the unit confirms
}

TEST_F(InputPasswordDlg, NumberModesShowTheirDigitsAndRefuseWhatWraps) {
  DialogDriver driver;
  driver
      .Expect(IDD_INPUT_PASSWORD,
              [](DialogProbe& d) {
                EXPECT_EQ(d.Title(), L"Modifique o endere\u00e7o");
                // Zero means no masking: numbers are shown as typed, unlike passwords.
                EXPECT_EQ(SendMessageW(d.Item(IDC_INPUT_PASSWORD_EDIT1), EM_GETPASSWORDCHAR, 0, 0), 0);
                EXPECT_EQ(d.Text(IDC_INPUT_PASSWORD_EDIT1), L"70");
                // Ten digits that fit the box but not 32 bits. Cut to 32 bits it would become
                // 9999999999 - 2 * 4294967296 = 1410065407, a plausible address, so it has to be
                // refused rather than wrapped.
                d.Type(IDC_INPUT_PASSWORD_EDIT1, L"9999999999");
                d.Click(IDC_INPUT_PASSWORD_BTN_OK);
                // 2^32 - 1, the largest value that fits, must pass.
                d.Type(IDC_INPUT_PASSWORD_EDIT1, L"4294967295");
                d.Key(IDC_INPUT_PASSWORD_EDIT1, VK_RETURN);
              })
      .ExpectMessage(IDS_BAD_ADDRESS);
  CInputPassword dlg;
  dlg.m_mode = kPromptChangeAddress;
  dlg.m_currentValue = 70;
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_number, 4294967295u);
  // Number modes only hand the value back in m_number; sending it is left to the caller.
  EXPECT_TRUE(g_sent.empty());
}

TEST_F(InputPasswordDlg, DisablingAsksThePasswordThenSendsNoText) {
  // With the flag at 1 the dialog opens on the enabled choice, so the disabled one is the real
  // change.
  SetUnitSecrets(1, u"", u"");
  DialogDriver driver;
  driver.Expect(IDD_DEV_PASSWORD, [](DialogProbe& d) {
    EXPECT_EQ(d.Checked(IDC_DEV_PASSWORD_RAD_HABILITADO), BST_CHECKED);
    d.Click(IDC_DEV_PASSWORD_RAD_HABILITADO);  // matches the flag: nothing
    EXPECT_FALSE(d.Closed());
    d.Click(IDC_DEV_PASSWORD_RAD_DESABILITADO);  // prompt cancelled
    // The nested prompt runs inside the click, so its cancel has already been handled here and the
    // choice is back at what the flag says.
    EXPECT_EQ(d.Checked(IDC_DEV_PASSWORD_RAD_HABILITADO), BST_CHECKED);
    EXPECT_FALSE(d.Closed());
    d.Click(IDC_DEV_PASSWORD_RAD_DESABILITADO);
  });
  // Prompts are answered in the order expected: the first is cancelled, the second gets the
  // password from SetUp, which matches locally and so adds no command 45.
  driver.Expect(IDD_INPUT_PASSWORD, [](DialogProbe& d) { d.Click(IDCANCEL); });
  driver.Expect(IDD_INPUT_PASSWORD, [](DialogProbe& d) {
    d.Type(IDC_INPUT_PASSWORD_EDIT1, L"abcd1234");
    d.Click(IDC_INPUT_PASSWORD_BTN_OK);
  });
  EXPECT_EQ(CDevPassword().DoModal(), IDOK);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].first, 12);
  // Command 12 also sets a password; a null argument is what marks removal. The log shows empty
  // text either way, hence the separate count.
  EXPECT_EQ(g_nullArguments, 1);
  UnitStateGuard s;
  EXPECT_EQ(s->workingConfigImage.bytes[kPasswordFlagAt], 0);
  EXPECT_EQ(ImageSecret(s->workingConfigImage, kModulePasswordAt), u"");
  EXPECT_EQ(s->unitConfigImage.bytes[kPasswordFlagAt], 1);
}

// Enabling takes two prompts, so the four below are two rounds: Pass99 with its repeat cancelled,
// then Pass77 entered twice. Only the finished round may send.
TEST_F(InputPasswordDlg, EnablingRunsNewAndRepeatOrFallsBack) {
  SetUnitSecrets(0, u"", u"");
  DialogDriver driver;
  driver.Expect(IDD_DEV_PASSWORD, [](DialogProbe& d) {
    EXPECT_EQ(d.Checked(IDC_DEV_PASSWORD_RAD_DESABILITADO), BST_CHECKED);
    d.Click(IDC_DEV_PASSWORD_RAD_HABILITADO);  // repeat cancelled
    EXPECT_EQ(d.Checked(IDC_DEV_PASSWORD_RAD_DESABILITADO), BST_CHECKED);
    d.Click(IDC_DEV_PASSWORD_RAD_HABILITADO);
  });
  driver.Expect(IDD_INPUT_PASSWORD, [](DialogProbe& d) {
    d.Type(IDC_INPUT_PASSWORD_EDIT1, L"Pass99");
    d.Click(IDC_INPUT_PASSWORD_BTN_OK);
  });
  driver.Expect(IDD_INPUT_PASSWORD, [](DialogProbe& d) { d.Click(IDCANCEL); });
  driver.Expect(IDD_INPUT_PASSWORD, [](DialogProbe& d) {
    d.Type(IDC_INPUT_PASSWORD_EDIT1, L"Pass77");
    d.Click(IDC_INPUT_PASSWORD_BTN_OK);
  });
  driver.Expect(IDD_INPUT_PASSWORD, [](DialogProbe& d) {
    d.Type(IDC_INPUT_PASSWORD_EDIT1, L"Pass77");
    d.Click(IDC_INPUT_PASSWORD_BTN_OK);
  });
  EXPECT_EQ(CDevPassword().DoModal(), IDOK);
  ASSERT_EQ(g_sent.size(), 1u);
  // Pass99 from the abandoned round must leave no trace.
  EXPECT_EQ(g_sent[0], std::make_pair(12, std::u16string(u"Pass77")));
}

TEST_F(InputPasswordDlg, PinCodeHidesChecksAndSends) {
  SetUnitSecrets(0, u"1234", u"87654321");
  DialogDriver driver;
  driver
      .Expect(IDD_PIN_CODE,
              [](DialogProbe& d) {
                EXPECT_EQ(d.Checked(IDC_PIN_CODE_CHK_HABILITAR_PIN), BST_CHECKED);
                EXPECT_EQ(d.Text(IDC_PIN_CODE_EDIT1), L"1234");
                for (int id : {IDC_PIN_CODE_EDIT1, IDC_PIN_CODE_EDIT2})
                  EXPECT_NE(SendMessageW(d.Item(id), EM_GETPASSWORDCHAR, 0, 0), 0) << id;
                // Nine digits break the PIN length rule, and the box is emptied.
                d.Type(IDC_PIN_CODE_EDIT1, L"123456789");
                d.Click(IDOK);
                EXPECT_EQ(d.Text(IDC_PIN_CODE_EDIT1), L"");
                d.Type(IDC_PIN_CODE_EDIT1, L"4321");
                // The PIN is now valid and the PUK is not. Only the faulty box is emptied, so the
                // user keeps the good entry.
                d.Type(IDC_PIN_CODE_EDIT2, L"12a4");
                d.Click(IDOK);
                EXPECT_EQ(d.Text(IDC_PIN_CODE_EDIT1), L"4321");
                EXPECT_EQ(d.Text(IDC_PIN_CODE_EDIT2), L"");
                d.Type(IDC_PIN_CODE_EDIT2, L"5678");
                d.Click(IDOK);
              })
      .ExpectMessage(IDS_PIN_LENGTH)
      .ExpectMessage(IDS_PUK_DIGITS);
  EXPECT_EQ(CPinCode().DoModal(), IDOK);
  ASSERT_EQ(g_pinRecords.size(), 1u);
  const std::vector<uint8_t>& r = g_pinRecords[0];
  // The record starts with an enable byte, then the PIN text from offset 1 and the PUK text from
  // offset 19; the first digits of 4321 and 5678 show both places.
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], '4');
  EXPECT_EQ(r[19], '5');
  {
    // The inner scope ends the guard before the second dialog runs and needs the state itself.
    UnitStateGuard s;
    EXPECT_EQ(ImageSecret(s->workingConfigImage, kPinAt), u"4321");
    EXPECT_EQ(ImageSecret(s->workingConfigImage, kPukAt), u"5678");
  }

  driver.Expect(IDD_PIN_CODE, [](DialogProbe& d) {
    d.Click(IDC_PIN_CODE_CHK_HABILITAR_PIN);
    EXPECT_FALSE(d.Enabled(IDC_PIN_CODE_EDIT1));
    EXPECT_FALSE(d.Enabled(IDC_PIN_CODE_EDIT2));
    d.Click(IDOK);
  });
  EXPECT_EQ(CPinCode().DoModal(), IDOK);
  ASSERT_EQ(g_pinRecords.size(), 2u);
  // Disabling sends a record of the same size with every byte zero, so no old digits travel along.
  EXPECT_EQ(g_pinRecords[1], std::vector<uint8_t>(kPinRecordSize, 0));
  UnitStateGuard s;
  EXPECT_EQ(ImageSecret(s->workingConfigImage, kPinAt), u"");
}

TEST_F(InputPasswordDlg, PinCodeWithoutPinStartsDisabled) {
  SetUnitSecrets(0, u"", u"");
  DialogDriver driver;
  driver.Expect(IDD_PIN_CODE, [](DialogProbe& d) {
    EXPECT_EQ(d.Checked(IDC_PIN_CODE_CHK_HABILITAR_PIN), BST_UNCHECKED);
    EXPECT_FALSE(d.Enabled(IDC_PIN_CODE_EDIT1));
    d.Click(IDC_PIN_CODE_CHK_HABILITAR_PIN);
    EXPECT_TRUE(d.Enabled(IDC_PIN_CODE_EDIT1));
    EXPECT_TRUE(d.Enabled(IDC_PIN_CODE_EDIT2));
    // Ticking the box alone changes nothing; leaving by cancel must send no record.
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(CPinCode().DoModal(), IDCANCEL);
  EXPECT_TRUE(g_sent.empty());
}

}  // namespace
}  // namespace konsol
