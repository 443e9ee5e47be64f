// The progress dialog and the value dialogs under Wine, from the English language library,
// on an offline session with the recording protocol plug-in; the unit's answers are posted
// as the sessions post them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/lang/ids_ops.h"
#include "console/ops/win/ops.h"
#include "console/ops/win/output_dlgs.h"
#include "console_ops/portable/ops_fixture.h"
#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "plugins/protocol/commands.h"
#include "support/dialog_test.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;

// Adds to the offline session what the dialogs need: window notifications, an English resource
// library and a current session in the global console state.
class OpsDialogs : public kn_ops_test::OpsTest {
 protected:
  // The order matters: the library is copied into a fresh folder, ProgramFolder is pointed at it,
  // and only then is it loaded. The previous resource handle is saved before the load, because
  // TearDown has to put it back.
  void SetUp() override {
    kn::InstallWindowNotifications();
    g_console.WindowRegistry.elementSize = int32_t(sizeof(kn::WindowEntry));
    std::wstring folder = kn_test::FreshFolder("console_ops/lang");
    ASSERT_TRUE(CopyFileW(kn_test::StageFile("LangEng.dll").c_str(), (folder + L"LangEng.dll").c_str(), FALSE));
    lstrcpynW(g_console.ProgramFolder, folder.c_str(), 260);
    g_console.CurLanguage = 0;
    before = AfxGetResourceHandle();
    ASSERT_EQ(kn::LoadLanguageLibrary(), 0);
    OpsTest::SetUp();
    // RunDeviceOperation takes no session argument; the tests hand it one through this global, so
    // it can be set only after the base SetUp has made the session.
    g_console.CurrentSession = session.get();
  }
  // Clears the global pointer before the base class lets go of the session, so that it isn't left
  // dangling.
  void TearDown() override {
    g_console.CurrentSession = nullptr;
    OpsTest::TearDown();
    kn::FreePlugins();
    AfxSetResourceHandle(before);
  }
  // A notification for a link, as the sessions post it.
  static void Answer(DialogProbe& d, int code, int32_t link) {
    uint8_t data[4];
    kn::Put32(data, uint32_t(link));
    d.Notify(WPARAM(code), data, 4);
  }
  int32_t Link() const { return session->linkId; }
  HINSTANCE before = nullptr;
};

TEST_F(OpsDialogs, TemplatesHoldEveryControlTheDialogsUse) {
  const struct {
    UINT id;
    std::vector<int> controls;
  } templates[] = {
      {IDD_PROCESSING, {IDC_OP_TITLE, IDC_OP_PROGRESS}},
      {IDD_PWD_INPUT, {IDC_VALUE, IDC_VALUE2, IDOK, IDCANCEL}},
      {IDD_PWD_VERIFY, {IDC_VALUE, IDOK, IDCANCEL}},
      {IDD_HOURMETER, {IDC_VALUE, IDOK, IDCANCEL}},
      {IDD_ODOMETER, {IDC_VALUE, IDOK, IDCANCEL}},
      {IDD_OUTPUT,
       {IDC_OUTPUT_LIST, IDC_OUTPUT_TIMED, IDC_VALUE, IDC_VALUE2, IDC_VALUE3, IDC_OUTPUT_ON, IDC_OUTPUT_OFF,
        IDC_OUTPUT_KIND1, IDC_OUTPUT_KIND2, IDCANCEL}},
      {IDD_RS232, {IDC_VALUE2, IDC_VALUE, IDC_OP_TITLE, IDC_RS232_TEXT, IDC_RS232_HEX, IDC_OUTPUT_ON, IDCANCEL}},
  };
  for (const auto& t : templates)
    EXPECT_TRUE(fw::test::ExpectTemplateControls(AfxGetResourceHandle(), t.id, t.controls)) << t.id;
}

// Answers are matched by link id. Those for Link() + 5, one with no id, and both ways of
// cancelling must leave the dialog open; only the accepted answer with the session's own id ends
// it.
TEST_F(OpsDialogs, ProgressEndsOnItsOwnUnitsAnswerOnly) {
  DialogDriver driver;
  driver.Expect(IDD_PROCESSING, [&](DialogProbe& d) {
    EXPECT_EQ(d.Text(IDC_OP_TITLE), L"Restarting the unit...");
    EXPECT_FALSE(d.Visible(IDC_OP_PROGRESS));
    Answer(d, kn::NotifyAccepted, Link() + 5);  // another unit's answer
    Answer(d, kn::NotifyRefused, Link() + 5);
    d.Notify(kn::NotifyAccepted);  // no link id at all
    d.Command(IDCANCEL);           // the user cannot cancel
    d.Key(IDC_OP_TITLE, VK_ESCAPE);
    EXPECT_FALSE(d.Closed());
    Answer(d, kn::NotifyAccepted, Link());
  });
  driver.ExpectMessage(IDS_DONE);
  EXPECT_TRUE(kn::RunDeviceOperation(kn::OpResetUnit));
  std::vector<kn_ops_test::Built> b = Take();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].command, CmdResetUnit);
  EXPECT_EQ(driver.Messages().at(0).type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
}

// Each row is one way for an operation to fail. The first two rows send the same refusal of the
// same operation and differ only in cap13, which picks between the "unsupported" and the general
// message.
TEST_F(OpsDialogs, ProgressFailures) {
  struct Case {
    int op;
    int code;          // answer posted
    uint32_t message;  // 0: none expected
    uint8_t cap13;
  } cases[] = {
      {kn::OpPowerOff, kn::NotifyRefused, IDS_POWER_OFF_UNSUPPORTED, 0},
      {kn::OpPowerOff, kn::NotifyRefused, IDS_REFUSED, 1},
      {kn::OpPanicOn, kn::NotifyTimedOut, IDS_TIMED_OUT, 0},
      {kn::OpPanicOn, kn::NotifyLinkGone, 0, 0},
      {kn::OpReadParameters, kn::NotifyRefused, IDS_REFUSED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.op) + " code " + std::to_string(c.code));
    // Written on every pass, as the session is shared by all rows and would otherwise keep the
    // value of the row before.
    session->deviceInfo[261] = c.cap13;
    DialogDriver driver;
    driver.Expect(IDD_PROCESSING, [&](DialogProbe& d) {
      // A lost link is announced without a link id, unlike the answers, and in this dialog it ends
      // the operation with no message.
      if (c.code == kn::NotifyLinkGone)
        d.Notify(kn::NotifyLinkGone);
      else
        Answer(d, c.code, Link());
    });
    if (c.message) driver.ExpectMessage(c.message);
    EXPECT_FALSE(kn::RunDeviceOperation(c.op));
    if (c.message) {
      EXPECT_EQ(driver.Messages().at(0).type & MB_ICONMASK, UINT(MB_ICONERROR));
    }
    EXPECT_EQ(driver.Messages().size(), c.message ? 1u : 0u);
  }
}

// Records 10 to 19 make a download of ten. The dialog must go on after a partial answer and after
// a time-out, and end once the count reaches ten.
TEST_F(OpsDialogs, DownloadShowsProgressAndResumesAfterTimeOut) {
  session->downloadFirst = 10;
  session->downloadLast = 19;
  session->downloadTarget = 10;
  session->downloadCount = 0;
  DialogDriver driver;
  driver.Expect(IDD_PROCESSING, [&](DialogProbe& d) {
    EXPECT_TRUE(d.Visible(IDC_OP_PROGRESS));
    // Plays the session's part: four records have arrived, so the next one wanted is 14. The
    // fields must be set before the answer is posted, because the dialog reads its progress from
    // them.
    session->downloadFirst = 14;
    session->downloadCount = 4;
    Answer(d, kn::NotifyAccepted, Link());
    EXPECT_EQ(SendMessageW(d.Item(IDC_OP_PROGRESS), PBM_GETPOS, 0, 0), 4);
    // With FALSE the message returns the upper limit of the range, here 19 - 10 + 1 = 10.
    EXPECT_EQ(SendMessageW(d.Item(IDC_OP_PROGRESS), PBM_GETRANGE, FALSE, 0), 10);
    Answer(d, kn::NotifyTimedOut, Link());
    EXPECT_FALSE(d.Closed());
    session->downloadCount = 10;
    Answer(d, kn::NotifyAccepted, Link());
  });
  driver.ExpectMessage(IDS_DONE);
  EXPECT_TRUE(kn::RunDeviceOperation(kn::OpReadStoredPositions));
  std::vector<kn_ops_test::Built> b = Take();
  // One build starts the download, one follows the partial answer and one the time-out. The last
  // answer completes the count and builds nothing. Both later requests begin at 14, so records
  // already received aren't asked for again.
  ASSERT_EQ(b.size(), 3u);
  for (size_t i = 1; i < 3; ++i) EXPECT_EQ(kn::Get16(b[i].arg.data()), 14);
}

// The answer carries the right link id, yet the session has left the list by the time it is
// handled. The operation must then fail quietly, without a message.
TEST_F(OpsDialogs, UnitGoneBeforeItsAnswerIsHandled) {
  DialogDriver driver;
  driver.Expect(IDD_PROCESSING, [&](DialogProbe& d) {
    int32_t link = Link();
    kn::DropSession(link);  // out of the list; the dialog still holds its reference
    Answer(d, kn::NotifyAccepted, link);
  });
  EXPECT_FALSE(kn::RunDeviceOperation(kn::OpPanicOn));
  EXPECT_TRUE(driver.Messages().empty());
  session = kn::SessionRef();
}

// Without a current session no dialog is expected and no command may reach the plug-in.
TEST_F(OpsDialogs, NoSessionEndsAtOnce) {
  g_console.CurrentSession = nullptr;
  DialogDriver driver;
  EXPECT_FALSE(kn::RunDeviceOperation(kn::OpPanicOn));
  EXPECT_TRUE(Take().empty());
}

// Each refusal shows a message and reopens the field for another try. Nothing here presses Cancel,
// so it is the tenth refusal that makes RunPasswordVerify return false.
TEST_F(OpsDialogs, PasswordVerifyTenAttemptsThenCancelled) {
  DialogDriver driver;
  driver.Expect(IDD_PWD_VERIFY, [&](DialogProbe& d) {
    EXPECT_FALSE(d.Enabled(IDOK));
    for (int i = 0; i < 10; ++i) {
      d.Type(IDC_VALUE, L"wrong" + std::to_wstring(i));
      EXPECT_TRUE(d.Enabled(IDOK));
      d.Click(IDOK);
      // While an answer is awaited both the button and the field are disabled, so a second
      // password can't be sent over the first.
      EXPECT_FALSE(d.Enabled(IDOK));
      EXPECT_FALSE(d.Enabled(IDC_VALUE));
      EXPECT_TRUE(d.Text(IDC_VALUE).empty()) << "the typed password stays nowhere";
      Answer(d, kn::NotifyAccepted, Link() + 1);  // another unit
      EXPECT_FALSE(d.Closed());
      Answer(d, kn::NotifyRefused, Link());
      // After the tenth refusal the dialog is expected to end, so its controls are examined only
      // while attempts remain.
      if (i + 1 < 10) {
        EXPECT_FALSE(d.Closed()) << i;
        EXPECT_TRUE(d.Enabled(IDC_VALUE));
      }
    }
  });
  for (int i = 0; i < 10; ++i) driver.ExpectMessage(IDS_PASSWORD_WRONG);
  EXPECT_FALSE(kn::RunPasswordVerify(session.get()));
  std::vector<kn_ops_test::Built> b = Take();
  ASSERT_EQ(b.size(), 10u);
  EXPECT_EQ(b[3].command, CmdVerifyPassword);
  // Index 3 is the fourth attempt. The recorded argument stops before the terminator, because the
  // fixture measures it with strlen.
  EXPECT_EQ(std::string(b[3].arg.begin(), b[3].arg.end()), "wrong3");
}

// Each outcome ends the dialog after a single attempt. Nine characters are typed and eight are
// sent, which shows the length limit of the field.
TEST_F(OpsDialogs, PasswordVerifyAcceptedTimedOutOrLinkGone) {
  struct Case {
    int code;
    bool ok;
    uint32_t message;
  } cases[] = {{kn::NotifyAccepted, true, 0},
               {kn::NotifyTimedOut, false, IDS_TIMED_OUT},
               {kn::NotifyLinkGone, false, IDS_LINK_GONE}};
  for (const Case& c : cases) {
    DialogDriver driver;
    driver.Expect(IDD_PWD_VERIFY, [&](DialogProbe& d) {
      d.Type(IDC_VALUE, L"123456789");
      d.Click(IDOK);
      if (c.code == kn::NotifyLinkGone)
        d.Notify(kn::NotifyLinkGone);
      else
        Answer(d, c.code, Link());
    });
    if (c.message) driver.ExpectMessage(c.message);
    EXPECT_EQ(kn::RunPasswordVerify(session.get()), c.ok) << c.code;
    std::vector<kn_ops_test::Built> b = Take();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(std::string(b[0].arg.begin(), b[0].arg.end()), "12345678");
  }
}

// Checks both sides of each upper limit, and a negative number. 4294967356 is 2^32 + 60 and would
// become 60 if cut to 32 bits, so the range has to be tested on the wider value.
TEST_F(OpsDialogs, HourMeterAndOdometerValues) {
  struct Case {
    bool hour;
    const wchar_t* text;
    uint32_t message;
    uint32_t value;
  } cases[] = {
      {true, L"71582788", 0, 71582788},
      {true, L"71582789", IDS_HOURMETER_RANGE, 0},
      {true, L"-1", IDS_HOURMETER_RANGE, 0},
      {false, L"4294967295", 0, 4294967295u},
      {false, L"4294967356", IDS_ODOMETER_RANGE, 0},
      {false, L"-1", IDS_ODOMETER_RANGE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + lstrlenW(c.text)));
    // A marker value: after a rejected entry and Cancel it must still be 12345, which shows that
    // the dialog writes its result only on success.
    uint32_t out = 12345;
    DialogDriver driver;
    driver.Expect(c.hour ? IDD_HOURMETER : IDD_ODOMETER, [&](DialogProbe& d) {
      EXPECT_FALSE(d.Enabled(IDOK));
      d.Type(IDC_VALUE, c.text);
      d.Click(IDOK);
      // A rejected value leaves the dialog open for correction, so the test has to cancel it or
      // the modal call wouldn't return.
      if (c.message) {
        EXPECT_FALSE(d.Closed());
        d.Click(IDCANCEL);
      }
    });
    if (c.message) driver.ExpectMessage(c.message);
    bool ok = c.hour ? kn::RunHourMeterDialog(&out) : kn::RunOdometerDialog(&out);
    EXPECT_EQ(ok, c.message == 0);
    EXPECT_EQ(out, c.message ? 12345u : c.value);
  }
  // A value dialog also closes when the link is lost, with a message and a false result.
  DialogDriver driver;
  driver.Expect(IDD_ODOMETER, [&](DialogProbe& d) { d.Notify(kn::NotifyLinkGone); });
  driver.ExpectMessage(IDS_LINK_GONE);
  uint32_t out = 0;
  EXPECT_FALSE(kn::RunOdometerDialog(&out));
}

// The rows fix the order of the checks too: "abc" fails on length although both entries agree, and
// "ab-d" passes length and comparison before its hyphen is refused. Two empty entries are accepted
// in mode 0 and give sixteen zero bytes.
TEST_F(OpsDialogs, PasswordInputModes) {
  struct Case {
    int mode;
    const wchar_t *p, *r;
    uint32_t message;
  } cases[] = {{0, L"abc", L"abc", IDS_PASSWORD_LENGTH},
               {0, L"abcd", L"abce", IDS_PASSWORD_DIFFERS},
               {0, L"ab-d", L"ab-d", IDS_PASSWORD_CHARS},
               {3, L"12345", L"12345", IDS_PASSWORD_LENGTH},
               {3, L"A1b2", L"A1b2", 0},
               {0, L"", L"", 0}};
  for (const Case& c : cases) {
    uint8_t out[16];
    // The filler shows up any byte the dialog leaves unwritten, since all sixteen are compared
    // below.
    std::memset(out, 0xEE, 16);
    DialogDriver driver;
    driver.Expect(IDD_PWD_INPUT, [&](DialogProbe& d) {
      d.Type(IDC_VALUE, c.p);
      d.Type(IDC_VALUE2, c.r);
      d.Click(IDOK);
      if (c.message) d.Click(IDCANCEL);
    });
    if (c.message) driver.ExpectMessage(c.message);
    EXPECT_EQ(kn::RunPasswordInput(c.mode, out), c.message == 0);
    if (!c.message) {
      uint8_t want[16] = {};
      // Each character takes two bytes with the second zero: "A1b2" becomes 41 00 31 00 62 00 32
      // 00, followed by eight zeros.
      for (int i = 0; c.p[i]; ++i) want[2 * i] = uint8_t(c.p[i]);
      EXPECT_EQ(std::memcmp(out, want, 16), 0);
    }
  }
}

// The list is built from the 32-bit output count at offset 248 of the device information. Three
// clicks reach the plug-in; the one with a zero time is stopped by the dialog.
TEST_F(OpsDialogs, OutputTest) {
  kn::Put32(session->deviceInfo + 248, 3);
  DialogDriver driver;
  driver.Expect(IDD_OUTPUT, [&](DialogProbe& d) {
    EXPECT_EQ(d.Items(IDC_OUTPUT_LIST), (std::vector<std::wstring>{L"Output 1", L"Output 2", L"Output 3"}));
    EXPECT_EQ(d.Selected(IDC_OUTPUT_LIST), 0);
    EXPECT_FALSE(d.Enabled(IDC_VALUE));
    d.Select(IDC_OUTPUT_LIST, 2);
    // The nested dialog is answered by the IDD_PROCESSING expectations queued below, before
    // RunOutputDialog starts.
    d.Click(IDC_OUTPUT_ON);  // runs op 12 in a nested progress dialog
    d.Click(IDC_OUTPUT_TIMED);
    EXPECT_TRUE(d.Enabled(IDC_VALUE));
    EXPECT_TRUE(d.Enabled(IDC_VALUE3));
    d.Type(IDC_VALUE, L"0");
    d.Type(IDC_VALUE2, L"10");
    d.Type(IDC_VALUE3, L"5");
    d.Click(IDC_OUTPUT_ON);  // refused: 584, nothing sent
    d.Type(IDC_VALUE, L"300");
    d.Click(IDC_OUTPUT_ON);  // op 15
    d.Click(IDC_OUTPUT_OFF);
    d.Click(IDCANCEL);
  });
  // Expectations are queued in the order of the clicks, so the bad-value message has to stand
  // between the first and the second operation.
  for (int i = 0; i < 3; ++i) {
    if (i == 1) driver.ExpectMessage(IDS_BAD_VALUE);
    driver.Expect(IDD_PROCESSING, [&](DialogProbe& p) { Answer(p, kn::NotifyAccepted, Link()); });
    driver.ExpectMessage(IDS_DONE);
  }
  kn::RunOutputDialog();
  std::vector<kn_ops_test::Built> b = Take();
  ASSERT_EQ(b.size(), 3u);
  // Row 2 of the list is sent as output 3, in byte 2. Byte 1 is 1 for a plain "on".
  EXPECT_EQ(b[0].arg, (std::vector<uint8_t>{0, 1, 3, 0, 0, 0, 0, 0}));
  // A timed run puts IDC_VALUE3 in byte 3, then IDC_VALUE and IDC_VALUE2 as little-endian 16-bit
  // numbers: 300 is 0x012C, so 2C 01, and 10 is 0A 00.
  EXPECT_EQ(b[1].arg, (std::vector<uint8_t>{3, 0, 3, 5, 0x2C, 0x01, 10, 0}));
  // Switching off sends none of the timing values, though the timed box is still ticked.
  EXPECT_EQ(b[2].arg, (std::vector<uint8_t>{0, 0, 3, 0, 0, 0, 0, 0}));
}

TEST_F(OpsDialogs, OutputTestWithoutOutputs) {
  DialogDriver driver;
  driver.Expect(IDD_OUTPUT, [&](DialogProbe& d) {
    EXPECT_TRUE(d.Items(IDC_OUTPUT_LIST).empty());
    d.Notify(kn::NotifyLinkGone);
  });
  driver.ExpectMessage(IDS_LINK_GONE);
  kn::RunOutputDialog();
}

// Covers both directions in both views. The session's buffer is shown as text or as hexadecimal,
// and typed input is converted by the chosen view before it is sent.
TEST_F(OpsDialogs, AccessoryPortData) {
  session->rs232Sequence = 7;
  session->rs232Length = 3;
  std::memcpy(session->rs232Data, "AB\xE9", 3);
  DialogDriver driver;
  driver.Expect(IDD_RS232, [&](DialogProbe& d) {
    EXPECT_EQ(d.Checked(IDC_RS232_TEXT), BST_CHECKED);
    EXPECT_EQ(d.Text(IDC_VALUE), L"AB\u00e9");
    EXPECT_EQ(d.Text(IDC_OP_TITLE), L"Record 7: 3 bytes received.");
    d.Click(IDC_RS232_HEX);
    EXPECT_EQ(d.Text(IDC_VALUE), L"41 42 e9 ");
    // The notification carries no data: the dialog must read the session again, and so the length
    // is changed first.
    session->rs232Length = 0;
    d.Notify(kn::NotifyRs232Data);
    EXPECT_EQ(d.Text(IDC_OP_TITLE), L"No data received.");
    d.Type(IDC_VALUE2, L"41 42 C3");
    d.Click(IDC_OUTPUT_ON);  // three bytes as typed
    // "4x" isn't a hexadecimal pair, so the whole entry is refused and nothing is sent, not even
    // the valid 41.
    d.Type(IDC_VALUE2, L"41 4x");
    d.Click(IDC_OUTPUT_ON);  // not hexadecimal
    d.Click(IDC_RS232_TEXT);
    d.Type(IDC_VALUE2, L"\u00e9t\u00e9");
    d.Click(IDC_OUTPUT_ON);  // three bytes in the code page
    // 801 characters are over the limit; the message appears and no third build follows.
    d.Type(IDC_VALUE2, std::wstring(801, L'x'));
    d.Click(IDC_OUTPUT_ON);
    d.Notify(kn::NotifyLinkGone);
  });
  driver.Expect(IDD_PROCESSING, [&](DialogProbe& p) { Answer(p, kn::NotifyAccepted, Link()); });
  driver.ExpectMessage(IDS_DONE);
  driver.ExpectMessage(IDS_BAD_VALUE);
  driver.Expect(IDD_PROCESSING, [&](DialogProbe& p) { Answer(p, kn::NotifyAccepted, Link()); });
  driver.ExpectMessage(IDS_DONE);
  driver.ExpectMessage(IDS_RS232_TOO_LONG);
  kn::RunRs232Dialog();
  std::vector<kn_ops_test::Built> b = Take();
  ASSERT_EQ(b.size(), 2u);
  // The first two bytes are the little-endian length, followed by the data. Both sends hold three
  // bytes, one parsed from hexadecimal and one converted from text, where each accented letter
  // takes one byte.
  EXPECT_EQ(b[0].arg, (std::vector<uint8_t>{3, 0, 0x41, 0x42, 0xC3}));
  EXPECT_EQ(b[1].arg, (std::vector<uint8_t>{3, 0, 0xE9, 't', 0xE9}));
}

}  // namespace
