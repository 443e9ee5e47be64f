// The configuration editor under Wine, from the English language library, on one session of
// the recording protocol plug-in; the unit's answers are posted as the sessions post them.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "console/config/config_file.h"
#include "console/config/win/config_dlg.h"
#include "console/config/win/config_text_win.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/lang/lang_ids.h"
#include "console_ops/portable/ops_fixture.h"
#include "framework/app.h"
#include "framework/strings.h"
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
using Bytes = std::vector<uint8_t>;

// Global because the protocol's switch is a plain function without a place for context; SetUp
// empties it for each test.
std::vector<Bytes> g_keys;  // keys handed to the protocol's key switch
// Copies the 16 bytes, so later checks do not depend on the caller's buffer.
void KN_CDECL RecordKey(ProtocolContext*, const uint8_t* key) { g_keys.emplace_back(key, key + 16); }

// Runs the real editor against a recorded protocol. A test first queues, in order, what it expects
// to open (dialogs, message boxes, file choosers) together with the action for each, then calls
// RunConfigEditor, which returns once the dialog has closed. An action runs while its dialog is
// open, so a progress dialog's action runs inside the click or timer that opened it. Pending() ==
// 0 at the end proves that every expected window appeared.
class ConfigDialog : public kn_ops_test::OpsTest {
 protected:
  void SetUp() override {
    kn::InstallWindowNotifications();
    g_console.WindowRegistry.elementSize = int32_t(sizeof(kn::WindowEntry));
    std::wstring folder = kn_test::FreshFolder("console_config/lang");
    // The folder name already ends in a separator. The library is copied there because
    // ProgramFolder, set next, is where the loader looks for it.
    ASSERT_TRUE(CopyFileW(kn_test::StageFile("LangEng.dll").c_str(), (folder + L"LangEng.dll").c_str(), FALSE));
    lstrcpynW(g_console.ProgramFolder, folder.c_str(), 260);
    g_console.CurLanguage = 0;
    // Taken before the language library becomes the resource source, so that TearDown can restore
    // it.
    before = AfxGetResourceHandle();
    ASSERT_EQ(kn::LoadLanguageLibrary(), 0);
    OpsTest::SetUp();
    // The recorder goes in after the base set-up, and the services are installed again so that the
    // editor calls it.
    services.protocol.setKey = RecordKey;
    kn::InstallSessionServices(services);
    g_keys.clear();
    g_console.CurrentSession = session.get();
    g_console.CurFunc = kn::LinkTcpServer;
    kn::DeviceSession& s = *session.get();
    // Family 1 here and type 1 in byte 217 are what loaded files are matched against. The number
    // in between, 0x00A1B2C3, is 10597059 and turns up in the suggested file name.
    kn::Put32(s.deviceInfo, 1);  // family 1
    kn::Put32(s.deviceInfo + 4, 0x00A1B2C3);
    s.deviceInfo[217] = 1;
    // The unit reported parameters 4, 5, 7 and 12 (tab 0), 0 and 94 (tab 11), 43-50 (tab 8).
    for (int k : {4, 5, 7, 12, 0, 94, 43, 44, 45, 46, 47, 48, 49, 50}) Report(k);
    // Byte 475 is parameter 4, the text at 476 parameter 5, the one at 740 parameter 7 and the
    // number at 932 parameter 12. Byte 208 holds the bits of 43 to 50: 0x21 sets bits 0 and 5 and
    // reads as 33.
    s.imageRead[475] = 1;
    std::memcpy(s.imageRead + 476, "apn.example", 11);
    std::memcpy(s.imageRead + 740, "hidden", 6);
    kn::Put16(s.imageRead + 932, 80);
    s.imageRead[208] = 0x21;
    // Marks the image as already received, so that over a network link the editor can open without
    // asking the unit.
    s.imageValid = 1;
    dir = kn_test::ScratchDir("console_config/files");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // The console lets go of the session before the base fixture takes its state down.
    g_console.CurrentSession = nullptr;
    g_console.CurFunc = kn::LinkOffline;
    OpsTest::TearDown();
    kn::FreePlugins();
    AfxSetResourceHandle(before);
  }
  // Sets the presence bit the unit would send: parameter 94 is bit 6 of byte 11.
  void Report(int k) { session->imageRead[k / 8] = uint8_t(session->imageRead[k / 8] | (1u << (k % 8))); }
  // The link id travels in the data, so an answer can also be given in the name of another unit.
  static void Answer(DialogProbe& d, int code, int32_t link) {
    uint8_t data[4];
    kn::Put32(data, uint32_t(link));
    d.Notify(WPARAM(code), data, 4);
  }
  // The unit's read reply as the event routing delivers it: the image, then the answer.
  void DeliverImage(DialogProbe& progress, const Bytes& image) {
    // The image must be in the session before the notification, because the editor fills its list
    // from there. The accepted answer comes last and ends the progress dialog.
    std::memcpy(session->imageRead, image.data(), image.size());
    int32_t link = session->linkId;
    kn::NotifyWindow(IDD_CONFIG, kn::NotifyConfigReceived, &link, 4);
    Answer(progress, kn::NotifyAccepted, link);
  }
  // The cast is unchecked, so this may be used only with a probe of the configuration dialog.
  static CConfiguration& Dlg(DialogProbe& d) { return static_cast<CConfiguration&>(d.Dialog()); }
  // Sends what the list control itself would send. The row is selected first, and the pump lets
  // posted messages finish before the test looks at the result.
  static void DoubleClick(DialogProbe& d, int row) {
    d.Select(IDC_CONFIG_LIST, row);
    NMITEMACTIVATE nm{};
    nm.hdr.hwndFrom = d.Item(IDC_CONFIG_LIST);
    nm.hdr.idFrom = IDC_CONFIG_LIST;
    nm.hdr.code = NM_DBLCLK;
    nm.iItem = row;
    SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_CONFIG_LIST, LPARAM(&nm));
    d.Pump();
  }
  static void ChooseTab(DialogProbe& d, int index) {
    // Selecting a tab by message raises no notification, so both are sent by hand. A non-zero
    // answer to the first means that the dialog refuses to leave the tab.
    NMHDR nm{d.Item(IDC_CONFIG_TABS), IDC_CONFIG_TABS, UINT(TCN_SELCHANGING)};
    if (SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_CONFIG_TABS, LPARAM(&nm))) return;  // kept
    TabCtrl_SetCurSel(d.Item(IDC_CONFIG_TABS), index);
    nm.code = UINT(TCN_SELCHANGE);
    SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_CONFIG_TABS, LPARAM(&nm));
    d.Pump();
  }
  static std::vector<std::wstring> Tabs(DialogProbe& d) {
    std::vector<std::wstring> out;
    HWND h = d.Item(IDC_CONFIG_TABS);
    for (int i = 0; i < TabCtrl_GetItemCount(h); ++i) {
      wchar_t text[64] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 64;
      TabCtrl_GetItem(h, i, &item);
      out.push_back(text);
    }
    return out;
  }
  static COLORREF RowColour(DialogProbe& d, int row) {
    // Column 1 holds the value. A cell without a style gives -1, which matches none of the
    // colours, so a check for white also proves that the row was styled.
    kn::CellStyle* cell = Dlg(d).List().Header().Styles().Cell(1, row);
    return cell ? COLORREF(cell->background) : COLORREF(-1);
  }
  static std::wstring Str(UINT id) { return fw::LoadResString(id); }
  // The presence bits of the last write built.
  std::vector<int> WrittenBits() {
    // Take() hands over the commands recorded since the last call and clears them, so each call
    // sees new writes only. The ids come out in ascending order.
    std::vector<int> bits;
    for (const kn_ops_test::Built& b : Take())
      if (b.command == CmdWriteParameters)
        for (int k = 0; k < 128 * 8; ++k)
          if (b.arg[size_t(k / 8)] & (1 << (k % 8))) bits.push_back(k);
    return bits;
  }
  std::wstring WidePath(const std::string& name) { return kn_test::Widen(dir + "\\" + name); }
  std::string AnsiPath(const std::string& name) { return dir + "\\" + name; }
  static Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  HINSTANCE before = nullptr;
  std::string dir;
};

TEST_F(ConfigDialog, ResourcesHoldEverythingTheEditorUses) {
  HMODULE lang = AfxGetResourceHandle();
  // The template must hold every control the dialog code addresses; a missing one would otherwise
  // show only when it is used.
  EXPECT_TRUE(fw::test::ExpectTemplateControls(
      lang, IDD_CONFIG,
      {IDC_CONFIG_LIST, IDC_CONFIG_STATUS, IDC_CONFIG_TABS, IDC_CONFIG_HELP, IDC_CONFIG_OPTIONS, IDC_CONFIG_EDIT,
       IDC_CONFIG_WRITE, IDC_CONFIG_BITS, IDCANCEL}));
  HMENU menu = LoadMenuW(lang, MAKEINTRESOURCEW(IDR_CONFIG_MENU));
  ASSERT_NE(menu, nullptr);
  // GetMenuState answers -1 for an item that is not in the menu.
  for (UINT id : {IDM_CONFIG_LOAD, IDM_CONFIG_SAVE, IDM_CONFIG_DEFAULTS})
    EXPECT_NE(GetMenuState(GetSubMenu(menu, 0), id, MF_BYCOMMAND), UINT(-1)) << id;
  DestroyMenu(menu);
  HBITMAP picture = LoadBitmapW(lang, MAKEINTRESOURCEW(IDB_CONFIG));
  EXPECT_NE(picture, nullptr);
  DeleteObject(picture);
  // Every string the table and the editor name.
  std::vector<UINT> ids = {IDS_CONFIG_UNSAVED,         IDS_CONFIG_CHANGED,      IDS_CONFIG_WRITTEN,
                           IDS_CONFIG_HELP_68_FAMILY1, IDS_CONFIG_DEFAULTS_ASK, IDS_CONFIG_BITS,
                           IDS_FILE_NOT_CONFIG,        IDS_FILE_OTHER_MODEL,    IDS_FILE_SAVED,
                           IDS_FILE_NOT_SAVED,         IDS_FILE_CANNOT_OPEN,    IDS_LINK_GONE,
                           IDS_PASSWORD_LENGTH,        IDS_PASSWORD_CHARS,      IDS_BAD_VALUE};
  // Tab names, parameter names, help texts and options are all looked up by number, and a missing
  // string would leave an empty place in the dialog.
  for (uint32_t t : kn::ConfigTabNames) ids.push_back(t);
  for (int i = 0; i < kn::kConfigParameterCount; ++i) {
    const kn::ConfigParameterRow& r = kn::ConfigParameterTable[i];
    ids.push_back(r.nameId);
    ids.push_back(r.helpId);
    for (const uint32_t* o = r.options; o && *o; ++o) ids.push_back(*o);
  }
  for (UINT id : ids) EXPECT_FALSE(Str(id).empty()) << "string " << id;
}

// Over the two network links the image already held is shown at once. Over UART, USB and Bluetooth
// it is discarded and read again, started by a timer after the dialog has opened.
TEST_F(ConfigDialog, OpeningByLinkType) {
  struct Case {
    int32_t link;
    bool readAgain;
  } cases[] = {{kn::LinkTcpServer, false},
               {kn::LinkUdpServer, false},
               {kn::LinkUart, true},
               {kn::LinkUsb, true},
               {kn::LinkBluetooth, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    g_console.CurFunc = c.link;
    // An earlier case may have cleared the flag, and the commands it recorded must not count for
    // this one.
    session->imageValid = 1;
    Take();
    DialogDriver driver;
    driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
      if (c.readAgain) {
        // Before the timer fires the list is empty and the old image is no longer valid, so
        // outdated values are not offered for editing.
        EXPECT_EQ(d.Rows(IDC_CONFIG_LIST), 0);
        EXPECT_EQ(session->imageValid, 0);
        d.Timer(kn::kTimerOpen);
      }
      // Tabs 0, 8 and 11 are the ones with reported parameters; the control numbers them 0, 1 and
      // 2, and ChooseTab takes those positions.
      EXPECT_EQ(Tabs(d), (std::vector<std::wstring>{Str(503), Str(511), Str(513)}));
      EXPECT_EQ(d.Items(IDC_CONFIG_LIST),
                (std::vector<std::wstring>{Str(116), Str(117), Str(119), Str(124)}));  // 4, 5, 7, 12
      // The stored 1 selects the second option, string 531.
      EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 0, 1), Str(531));
      EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 1, 1), L"apn.example");
      EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 2, 1), L"******");
      EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 3, 1), L"80");
      // The help of the first row appears without any click.
      EXPECT_EQ(d.Text(IDC_CONFIG_HELP), Str(310));
      EXPECT_TRUE(d.Enabled(IDC_CONFIG_WRITE));
      d.Click(IDCANCEL);
    });
    if (c.readAgain)
      driver.Expect(IDD_PROCESSING, [&](DialogProbe& p) {
        Bytes image(session->imageRead, session->imageRead + kn::kConfigImageSize);
        DeliverImage(p, image);
      });
    // The argument 1 lists every reported parameter; 0 keeps to the basic ones.
    EXPECT_FALSE(kn::RunConfigEditor(1));
    EXPECT_EQ(driver.Pending(), 0u);
    std::vector<int32_t> commands;
    for (const auto& b : Take()) commands.push_back(b.command);
    // One read command on the links that read again, and none on the others.
    EXPECT_EQ(commands, c.readAgain ? std::vector<int32_t>{CmdReadParameters} : std::vector<int32_t>{});
  }
}

TEST_F(ConfigDialog, FailedReadClosesAndOtherUnitsImagesAreIgnored) {
  g_console.CurFunc = kn::LinkUart;
  DialogDriver driver;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    // An image that arrives for another link must not fill this editor, although the same
    // notification announces it.
    int32_t other = session->linkId + 1;
    d.Notify(kn::NotifyConfigReceived, &other, 4);
    EXPECT_EQ(d.Rows(IDC_CONFIG_LIST), 0);
    d.Timer(kn::kTimerOpen);
  });
  // The refusal shows its message and the editor closes by itself; the action above never clicks
  // Cancel.
  driver.Expect(IDD_PROCESSING, [&](DialogProbe& p) { Answer(p, kn::NotifyRefused, session->linkId); });
  driver.ExpectMessage(IDS_REFUSED);
  EXPECT_FALSE(kn::RunConfigEditor(1));
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(ConfigDialog, BasicModeListsOnlyReportedBasicParameters) {
  DialogDriver driver;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    // Tab 8 is missing because none of 43 to 50 is basic, which makes tab 11 the second one. There
    // parameter 94 is left out as well.
    EXPECT_EQ(Tabs(d), (std::vector<std::wstring>{Str(503), Str(513)}));
    EXPECT_EQ(d.Items(IDC_CONFIG_LIST), (std::vector<std::wstring>{Str(116), Str(117), Str(119), Str(124)}));
    ChooseTab(d, 1);
    EXPECT_EQ(d.Items(IDC_CONFIG_LIST), (std::vector<std::wstring>{Str(113)}));  // parameter 0 only
    d.Click(IDCANCEL);
  });
  EXPECT_FALSE(kn::RunConfigEditor(0));
  // A unit that reported none of them: no tab, an empty list.
  std::memset(session->imageRead, 0, 42);
  // Parameter 23 is reported but not basic, so basic mode has nothing to list.
  Report(23);
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    EXPECT_TRUE(Tabs(d).empty());
    EXPECT_EQ(d.Rows(IDC_CONFIG_LIST), 0);
    EXPECT_EQ(d.Text(IDC_CONFIG_HELP), L"");
    d.Click(IDCANCEL);
  });
  EXPECT_FALSE(kn::RunConfigEditor(0));
  EXPECT_EQ(driver.Pending(), 0u);
}

// Walks one shared edit control through its uses on tab 0, where rows 0 to 3 are parameters 4, 5,
// 7 and 12. Applying stores into the edit image, a refusal keeps the editor open and Escape drops
// the typed text.
TEST_F(ConfigDialog, EditEditorsApplyRefuseAndDiscard) {
  DialogDriver driver;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    CConfiguration& dlg = Dlg(d);
    // Number: digits only; Enter applies.
    DoubleClick(d, 3);
    ASSERT_TRUE(d.Visible(IDC_CONFIG_EDIT));
    EXPECT_EQ(d.Text(IDC_CONFIG_EDIT), L"80");
    EXPECT_TRUE(GetWindowLongW(d.Item(IDC_CONFIG_EDIT), GWL_STYLE) & ES_NUMBER);
    // The number style drops the 'x' as it is typed, leaving 300.
    d.Type(IDC_CONFIG_EDIT, L"3x00");
    EXPECT_EQ(d.Text(IDC_CONFIG_EDIT), L"300");
    d.Key(IDC_CONFIG_EDIT, VK_RETURN);
    // Enter and Escape belong to the open editor and must not close the dialog as they normally
    // would.
    EXPECT_FALSE(d.Closed());
    EXPECT_FALSE(d.Visible(IDC_CONFIG_EDIT));
    EXPECT_EQ(kn::Get16(session->imageEdit + 932), 300);
    EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 3, 1), L"300");
    EXPECT_EQ(RowColour(d, 3), kn::kConfigChanged);
    EXPECT_EQ(d.Text(IDC_CONFIG_STATUS), Str(IDS_CONFIG_CHANGED));
    EXPECT_EQ(dlg.StatusColour(), kn::kConfigChanged);
    EXPECT_TRUE(dlg.UnsavedChanges());

    // Out of range: refused in red, the editor stays and gets the focus back.
    DoubleClick(d, 3);
    // One more than 65535 would already be too large; the image keeps the 300 applied before.
    d.Type(IDC_CONFIG_EDIT, L"70000");
    d.Key(IDC_CONFIG_EDIT, VK_RETURN);
    EXPECT_TRUE(d.Visible(IDC_CONFIG_EDIT));
    EXPECT_EQ(dlg.OpenEditor(), uint32_t(kn::EditNumber));
    EXPECT_EQ(d.Text(IDC_CONFIG_STATUS), Str(IDS_BAD_VALUE));
    EXPECT_EQ(dlg.StatusColour(), kn::kConfigError);
    EXPECT_EQ(kn::Get16(session->imageEdit + 932), 300);
    // The focus returns through a timer, which the test fires itself instead of waiting for it.
    d.Timer(kn::kTimerRefocus);
    EXPECT_EQ(GetFocus(), d.Item(IDC_CONFIG_EDIT));
    d.Timer(kn::kTimerStatus);
    EXPECT_EQ(d.Text(IDC_CONFIG_STATUS), L"");
    // A refused value keeps the tab.
    ChooseTab(d, 1);
    EXPECT_EQ(TabCtrl_GetCurSel(d.Item(IDC_CONFIG_TABS)), 0);
    // Escape discards the typed text.
    d.Key(IDC_CONFIG_EDIT, VK_ESCAPE);
    EXPECT_FALSE(d.Closed());
    EXPECT_FALSE(d.Visible(IDC_CONFIG_EDIT));
    EXPECT_EQ(dlg.OpenEditor(), uint32_t(kn::EditNone));

    // Back to the value as read: white again, the close question stays armed.
    DoubleClick(d, 3);
    d.Type(IDC_CONFIG_EDIT, L"80");
    d.Key(IDC_CONFIG_EDIT, VK_RETURN);
    // The colour compares the value with the one read, whereas the unsaved flag records that
    // something was applied. Hence the row is white at 80 while the question on closing remains.
    EXPECT_EQ(RowColour(d, 3), kn::kConfigWhite);
    EXPECT_TRUE(dlg.UnsavedChanges());

    // Text: Escape leaves the field as it was.
    DoubleClick(d, 1);
    // The same control served the number before, so its digits-only style has to be taken off for
    // a text.
    EXPECT_EQ(GetWindowLongW(d.Item(IDC_CONFIG_EDIT), GWL_STYLE) & ES_NUMBER, 0);
    d.Type(IDC_CONFIG_EDIT, L"other.apn");
    d.Key(IDC_CONFIG_EDIT, VK_ESCAPE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session->imageEdit + 476)), "apn.example");

    // Secret: opens masked on the mask; left as it opened it stores nothing.
    DoubleClick(d, 2);
    // The editor opens on the mask and not on the secret. Leaving the mask untouched must not
    // store six asterisks as the new value.
    EXPECT_EQ(d.Text(IDC_CONFIG_EDIT), L"******");
    EXPECT_EQ(SendMessageW(d.Item(IDC_CONFIG_EDIT), EM_GETPASSWORDCHAR, 0, 0), L'*');
    d.Key(IDC_CONFIG_EDIT, VK_RETURN);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session->imageEdit + 740)), "hidden");
    EXPECT_EQ(RowColour(d, 2), kn::kConfigWhite);
    DoubleClick(d, 2);
    d.Type(IDC_CONFIG_EDIT, L"newpass");
    d.Key(IDC_CONFIG_EDIT, VK_RETURN);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session->imageEdit + 740)), "newpass");
    EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 2, 1), L"******");

    // Closing asks about the changes: No stays, Yes closes.
    d.Click(IDCANCEL);
    EXPECT_FALSE(d.Closed());
    d.Click(IDCANCEL);
  });
  driver.ExpectMessage(IDS_CONFIG_UNSAVED, IDNO);
  driver.ExpectMessage(IDS_CONFIG_UNSAVED, IDYES);
  EXPECT_FALSE(kn::RunConfigEditor(1));
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(ConfigDialog, OptionAndPasswordEditors) {
  // Parameter 4 has two options, so 5 matches neither; it is listed as a bare number and selects
  // nothing in the drop-down.
  session->imageRead[475] = 5;  // a value without an entry
  DialogDriver driver;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 0, 1), L"5");
    DoubleClick(d, 0);
    ASSERT_TRUE(d.Visible(IDC_CONFIG_OPTIONS));
    EXPECT_EQ(d.Items(IDC_CONFIG_OPTIONS), (std::vector<std::wstring>{Str(532), Str(531)}));
    EXPECT_EQ(d.Selected(IDC_CONFIG_OPTIONS), -1);
    // Left with nothing chosen, the drop-down stores nothing (not 255).
    d.Key(IDC_CONFIG_OPTIONS, VK_RETURN);
    EXPECT_FALSE(d.Visible(IDC_CONFIG_OPTIONS));
    EXPECT_EQ(session->imageEdit[475], 5);
    DoubleClick(d, 0);
    // Choosing an entry applies it at once and hides the drop-down, without Enter.
    d.Select(IDC_CONFIG_OPTIONS, 1);
    EXPECT_FALSE(d.Visible(IDC_CONFIG_OPTIONS));
    EXPECT_EQ(session->imageEdit[475], 1);
    EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 0, 1), Str(531));
    EXPECT_EQ(RowColour(d, 0), kn::kConfigChanged);
    // Escape hides the drop-down unapplied.
    DoubleClick(d, 0);
    EXPECT_EQ(d.Selected(IDC_CONFIG_OPTIONS), 1);
    d.Key(IDC_CONFIG_OPTIONS, VK_ESCAPE);
    EXPECT_FALSE(d.Closed());
    EXPECT_FALSE(d.Visible(IDC_CONFIG_OPTIONS));
    EXPECT_EQ(session->imageEdit[475], 1);

    // Tab 8: the line of byte 208, updated with each change.
    ChooseTab(d, 1);
    EXPECT_TRUE(d.Visible(IDC_CONFIG_BITS));
    // The line shows byte 208 in decimal: 0x21 is 33. Setting bit 2 below adds 4 and gives 0x25,
    // which is 37.
    EXPECT_NE(d.Text(IDC_CONFIG_BITS).find(L"33"), std::wstring::npos);
    DoubleClick(d, 2);  // parameter 45, bit 2
    d.Select(IDC_CONFIG_OPTIONS, 1);
    EXPECT_EQ(session->imageEdit[208], 0x25);
    EXPECT_NE(d.Text(IDC_CONFIG_BITS).find(L"37"), std::wstring::npos);

    // Password: the password dialog in the mode of the parameter, all 8 characters kept.
    ChooseTab(d, 2);
    EXPECT_FALSE(d.Visible(IDC_CONFIG_BITS));
    EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 0, 1), L"");
    // The password dialog opens and is answered within this call, so the image can be checked
    // right after it.
    DoubleClick(d, 0);
    // Eight characters fill the field from 160 to 167 with no terminator. Byte 168 belongs to what
    // follows and must stay zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session->imageEdit + 160), 8), "abcd1234");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session->imageEdit + 168), 1), std::string(1, '\0'));
    EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 0, 1), L"******");
    // Cancelled: nothing changes.
    DoubleClick(d, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session->imageEdit + 160), 8), "abcd1234");
    d.Click(IDCANCEL);
  });
  // The first opening types the password in both boxes and the second is cancelled.
  driver.Expect(IDD_PWD_INPUT, [](DialogProbe& p) {
    p.Type(IDC_VALUE, L"abcd1234");
    p.Type(IDC_VALUE2, L"abcd1234");
    p.Click(IDOK);
  });
  driver.Expect(IDD_PWD_INPUT, [](DialogProbe& p) { p.Click(IDCANCEL); });
  driver.ExpectMessage(IDS_CONFIG_UNSAVED, IDYES);
  EXPECT_FALSE(kn::RunConfigEditor(1));
  EXPECT_EQ(driver.Pending(), 0u);
}

// Four writes in a row, answered accepted, refused, accepted, accepted. Between them the test
// follows the edit image, the read copy and the key switch, which may move only after the unit has
// accepted.
TEST_F(ConfigDialog, WritingSendsTheChangedRowsAndSwitchesTheKey) {
  DialogDriver driver;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    CConfiguration& dlg = Dlg(d);
    // Nothing changed: the write still runs, with no presence bit.
    d.Click(IDC_CONFIG_WRITE);
    EXPECT_TRUE(WrittenBits().empty());
    // The change bits were in place just for building the command; afterwards the unit's own
    // presence bits are back.
    EXPECT_EQ(0, std::memcmp(session->imageEdit, session->imageRead, 128));
    EXPECT_TRUE(g_keys.empty());

    DoubleClick(d, 3);
    d.Type(IDC_CONFIG_EDIT, L"90");
    d.Key(IDC_CONFIG_EDIT, VK_RETURN);
    ChooseTab(d, 2);
    DoubleClick(d, 1);  // the key: typed masked
    EXPECT_EQ(SendMessageW(d.Item(IDC_CONFIG_EDIT), EM_GETPASSWORDCHAR, 0, 0), L'*');
    d.Type(IDC_CONFIG_EDIT, L"a0112233445566778899aabbccddeeff");
    // Refused: the write stops there, with the unit's presence bits kept.
    d.Click(IDC_CONFIG_WRITE);
    // The write button applies the open editor first, so the key typed without Enter is part of
    // this write.
    EXPECT_EQ(dlg.OpenEditor(), uint32_t(kn::EditNone));
    EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 1, 1), L"******");
    EXPECT_EQ(WrittenBits(), (std::vector<int>{12, 94}));
    EXPECT_EQ(0, std::memcmp(session->imageEdit, session->imageRead, 128));
    // The unit refused, so it still uses its old key, and the console must go on using that one
    // too.
    EXPECT_TRUE(g_keys.empty());
    EXPECT_NE(kn::Get16(session->imageRead + 932), 90);

    d.Click(IDC_CONFIG_WRITE);
    // The same two bits go out again, since the refused write kept the edits and the read copy.
    EXPECT_EQ(WrittenBits(), (std::vector<int>{12, 94}));
    EXPECT_EQ(0, std::memcmp(session->imageEdit, session->imageRead, kn::kConfigImageSize));
    EXPECT_EQ(session->imageRead[0] & (1 << 4), 1 << 4);  // the unit's bits
    // The 16 bytes handed over are the typed hex digits decoded: the first pair "a0" gives 0xA0
    // and the last "ff" gives 0xFF.
    ASSERT_EQ(g_keys.size(), 1u);
    EXPECT_EQ(g_keys[0][0], 0xA0);
    EXPECT_EQ(g_keys[0][15], 0xFF);
    EXPECT_EQ(dlg.StatusColour(), kn::kConfigOk);
    EXPECT_EQ(d.Text(IDC_CONFIG_STATUS), Str(IDS_CONFIG_WRITTEN));
    // After an accepted write both images agree, so the rows turn white and closing asks nothing.
    EXPECT_FALSE(dlg.UnsavedChanges());
    EXPECT_EQ(RowColour(d, 1), kn::kConfigWhite);

    // Without the key among the changes the key stays.
    ChooseTab(d, 0);
    DoubleClick(d, 3);
    d.Type(IDC_CONFIG_EDIT, L"91");
    d.Click(IDC_CONFIG_WRITE);
    EXPECT_EQ(WrittenBits(), (std::vector<int>{12}));
    // Parameter 12 alone was sent, so the count stays at one: a write without parameter 94 does
    // not hand the key over again.
    EXPECT_EQ(g_keys.size(), 1u);
    d.Click(IDCANCEL);
  });
  auto accept = [&](DialogProbe& p) { Answer(p, kn::NotifyAccepted, session->linkId); };
  driver.Expect(IDD_PROCESSING, accept);
  driver.ExpectMessage(IDS_DONE);
  driver.Expect(IDD_PROCESSING, [&](DialogProbe& p) { Answer(p, kn::NotifyRefused, session->linkId); });
  driver.ExpectMessage(IDS_REFUSED);
  driver.Expect(IDD_PROCESSING, accept);
  driver.ExpectMessage(IDS_DONE);
  driver.Expect(IDD_PROCESSING, accept);
  driver.ExpectMessage(IDS_DONE);
  EXPECT_FALSE(kn::RunConfigEditor(1));
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(ConfigDialog, RestoringDefaultsReadsTheNewConfiguration) {
  // The unit's defaults are played by a copy of the present image with parameter 12 set to 10.
  Bytes defaults(session->imageRead, session->imageRead + kn::kConfigImageSize);
  kn::Put16(defaults.data() + 932, 10);
  DialogDriver driver;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    d.Command(IDM_CONFIG_DEFAULTS);  // answered No
    // Answered No, the command sends nothing to the unit.
    EXPECT_TRUE(Take().empty());
    d.Command(IDM_CONFIG_DEFAULTS);
    EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 3, 1), L"10");
    // The values were read from the unit and fill both images, so the new 10 does not count as a
    // change.
    EXPECT_EQ(RowColour(d, 3), kn::kConfigWhite);
    d.Click(IDCANCEL);
  });
  driver.ExpectMessage(IDS_CONFIG_DEFAULTS_ASK, IDNO);
  driver.ExpectMessage(IDS_CONFIG_DEFAULTS_ASK, IDYES);
  driver.Expect(IDD_PROCESSING, [&](DialogProbe& p) {
    std::vector<kn_ops_test::Built> b = Take();
    // Exactly one command has been built at this point: the read follows only after the unit has
    // accepted the restore.
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].command, CmdRestoreDefaults);
    Answer(p, kn::NotifyAccepted, session->linkId);
  });
  driver.ExpectMessage(IDS_DONE);
  // The second progress dialog belongs to the read that fetches the new values.
  driver.Expect(IDD_PROCESSING, [&](DialogProbe& p) { DeliverImage(p, defaults); });
  EXPECT_FALSE(kn::RunConfigEditor(1));
  EXPECT_EQ(driver.Pending(), 0u);
}

// On a lost link the open editor is dropped, not applied. What had been applied before stays in
// the session's edit image.
TEST_F(ConfigDialog, LinkLossDropsTheEditorAndCloses) {
  DialogDriver driver;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    DoubleClick(d, 1);
    d.Type(IDC_CONFIG_EDIT, L"typed");
    DoubleClick(d, 3);  // the text editor is applied first
    // Left open on purpose: this value must not reach the image when the link goes.
    d.Type(IDC_CONFIG_EDIT, L"1234");
    // The main window drops the session before the dialog hears of it.
    kn::DropSession(session->linkId);
    d.Notify(kn::NotifyLinkGone);
    EXPECT_TRUE(d.Closed());
  });
  // The loss is the only message; the unsaved change brings no question, as the dialog closes
  // regardless.
  driver.ExpectMessage(IDS_LINK_GONE);
  EXPECT_FALSE(kn::RunConfigEditor(1));
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(session->imageEdit + 476)), "typed");
  EXPECT_EQ(kn::Get16(session->imageEdit + 932), 80);
}

TEST_F(ConfigDialog, LoadingAndSavingWithALink) {
  const std::string other = AnsiPath("other.cfg"), same = AnsiPath("same.cfg"), notcfg = AnsiPath("not.cfg");
  Bytes image(session->imageRead, session->imageRead + kn::kConfigImageSize);
  kn::Put16(image.data() + 932, 4321);
  // 42 bytes clear the file's bits for all parameters. If loading took them over, every row would
  // vanish from the list.
  std::memset(image.data(), 0, 42);  // a file's own presence bits are not taken
  // The unit is family 1, type 1, so model 2 is refused and the next file, written as 1 and 1, is
  // accepted.
  ASSERT_TRUE(kn::WriteConfigFile(other, image.data(), 2, 1));
  ASSERT_TRUE(kn::WriteConfigFile(same, image.data(), 1, 1));
  std::ofstream(notcfg, std::ios::binary) << "not a configuration file at all, but long enough for a header....";
  DialogDriver driver;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    CConfiguration& dlg = Dlg(d);
    const Bytes before(session->imageEdit, session->imageEdit + kn::kConfigImageSize);
    for (int i = 0; i < 4; ++i) d.Command(IDM_CONFIG_LOAD);  // cancelled, other model, not a file, missing
    d.Command(IDM_CONFIG_LOAD);                              // a path outside the code page
    // None of the five failed loads may alter a single byte of the edit image.
    EXPECT_EQ(Bytes(session->imageEdit, session->imageEdit + kn::kConfigImageSize), before);
    d.Command(IDM_CONFIG_LOAD);
    EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 3, 1), L"4321");
    EXPECT_EQ(RowColour(d, 3), kn::kConfigChanged);
    EXPECT_EQ(0, std::memcmp(session->imageEdit, session->imageRead, 128));
    // Loading does not arm the question on closing, although the row is marked as changed; the
    // queue below accordingly holds no such message.
    EXPECT_FALSE(dlg.UnsavedChanges());
    d.Command(IDM_CONFIG_SAVE);
    d.Command(IDM_CONFIG_SAVE);  // into a folder that does not exist
    d.Command(IDM_CONFIG_SAVE);  // a path outside the code page
    d.Click(IDCANCEL);
  });
  // An empty path stands for a cancelled file chooser.
  driver.ExpectFile(fw::FileKind::Open, L"");
  driver.ExpectFile(fw::FileKind::Open, WidePath("other.cfg"));
  driver.ExpectMessage(IDS_FILE_OTHER_MODEL);
  driver.ExpectFile(fw::FileKind::Open, WidePath("not.cfg"));
  driver.ExpectMessage(IDS_FILE_NOT_CONFIG);
  driver.ExpectFile(fw::FileKind::Open, WidePath("missing.cfg"));
  driver.ExpectMessage(IDS_FILE_CANNOT_OPEN);
  // The name has a character the code page cannot express. It is reported as a failure, not
  // replaced by a similar name, which the file count at the end confirms for saving.
  driver.ExpectFile(fw::FileKind::Open, WidePath("\u4E00.cfg"));
  driver.ExpectMessage(IDS_FILE_CANNOT_OPEN);
  driver.ExpectFile(fw::FileKind::Open, WidePath("same.cfg"));
  driver.ExpectFile(fw::FileKind::Save, WidePath("saved.cfg"));
  driver.ExpectMessage(IDS_FILE_SAVED);
  driver.ExpectFile(fw::FileKind::Save, WidePath("no\\such.cfg"));
  driver.ExpectMessage(IDS_FILE_NOT_SAVED);
  driver.ExpectFile(fw::FileKind::Save, WidePath("\u4E00.cfg"));
  driver.ExpectMessage(IDS_FILE_NOT_SAVED);
  EXPECT_FALSE(kn::RunConfigEditor(1));
  EXPECT_EQ(driver.Pending(), 0u);
  // Six requests to open come first, numbers 0 to 5, so number 6 is the first save.
  const fw::FileRequest& save = driver.Files().at(6);
  // The suggested name carries the unit's number from the device info, 0x00A1B2C3 in decimal.
  EXPECT_EQ(save.initialName, L"VEK542 Model1_10597059_Config");
  EXPECT_EQ(save.filter, L"CFG Files (*.cfg)|*.cfg||");
  EXPECT_EQ(save.defaultExtension, L"cfg");
  EXPECT_TRUE(save.flags & OFN_OVERWRITEPROMPT);
  Bytes want(kn::kConfigFileSize);
  kn::BuildConfigFile(session->imageEdit, 1, 1, want.data());
  EXPECT_EQ(FileBytes(AnsiPath("saved.cfg")), want);
  // Nothing was written under another name.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  // The four are other.cfg, same.cfg, not.cfg and saved.cfg; the two failed saves leave nothing
  // behind, not even a temporary file.
  EXPECT_EQ(files, 4u);
}

// Without a link the file takes the unit's place: it is asked for at opening, its presence bits
// decide the rows, and saving goes back to the same path without asking.
TEST_F(ConfigDialog, OfflineLoadsAtOpeningAndSavesBack) {
  g_console.CurFunc = kn::LinkOffline;
  session->imageValid = 0;
  const std::string path = AnsiPath("offline.cfg");
  Bytes image(kn::kConfigImageSize, 0);
  // Parameters 4 and 12 are both bit 4, of bytes 0 and 1.
  image[4 / 8] = 1 << 4;    // parameter 4
  image[12 / 8] |= 1 << 4;  // parameter 12
  kn::Put16(image.data() + 932, 77);
  ASSERT_TRUE(kn::WriteConfigFile(path, image.data(), 2, 9));  // another model: fine offline
  DialogDriver driver;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    HMENU menu = GetSubMenu(GetMenu(d.Hwnd()), 0);
    EXPECT_TRUE(GetMenuState(menu, IDM_CONFIG_DEFAULTS, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(menu, IDM_CONFIG_SAVE, MF_BYCOMMAND) & MF_GRAYED);
    // Writing and restoring defaults need a unit and are disabled, while saving stays available.
    EXPECT_FALSE(d.Enabled(IDC_CONFIG_WRITE));
    d.Timer(kn::kTimerOpen);
    EXPECT_EQ(d.Items(IDC_CONFIG_LIST), (std::vector<std::wstring>{Str(116), Str(124)}));
    EXPECT_EQ(d.Cell(IDC_CONFIG_LIST, 1, 1), L"77");
    // The file fills both images, so its values are the starting point that later edits are
    // compared with.
    EXPECT_EQ(RowColour(d, 1), kn::kConfigWhite);
    DoubleClick(d, 1);
    d.Type(IDC_CONFIG_EDIT, L"78");
    d.Key(IDC_CONFIG_EDIT, VK_RETURN);
    // Saving writes the loaded file again, with its model and variant.
    std::filesystem::create_directory(path + ".tmp");
    d.Command(IDM_CONFIG_SAVE);
    std::filesystem::remove(path + ".tmp");
    d.Command(IDM_CONFIG_SAVE);
    EXPECT_FALSE(Dlg(d).UnsavedChanges());
    // A successful save makes the edited values the new starting point, so the row turns white and
    // closing asks nothing.
    EXPECT_EQ(RowColour(d, 1), kn::kConfigWhite);
    d.Click(IDCANCEL);
  });
  driver.ExpectFile(fw::FileKind::Open, WidePath("offline.cfg"));
  driver.ExpectMessage(IDS_FILE_NOT_SAVED);
  driver.ExpectMessage(IDS_FILE_SAVED);
  EXPECT_FALSE(kn::RunConfigEditor(1));
  EXPECT_EQ(driver.Pending(), 0u);
  Bytes saved = FileBytes(path);
  ASSERT_EQ(saved.size(), size_t(kn::kConfigFileSize));
  EXPECT_EQ(kn::GetI32(saved.data() + 4), 2);
  EXPECT_EQ(kn::GetI32(saved.data() + 8), 9);
  // Parameter 12 sits 932 bytes into the image, which begins after the 64-byte header.
  EXPECT_EQ(kn::Get16(saved.data() + 64 + 932), 78);

  // Cancelling the file at opening closes the editor.
  session->imageValid = 0;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    d.Timer(kn::kTimerOpen);
    // With no file there is nothing to edit, so the dialog closes without a click.
    EXPECT_TRUE(d.Closed());
  });
  driver.ExpectFile(fw::FileKind::Open, L"");
  EXPECT_FALSE(kn::RunConfigEditor(1));
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(ConfigDialog, RowKeysAndHelp) {
  Report(68);
  DialogDriver driver;
  driver.Expect(IDD_CONFIG, [&](DialogProbe& d) {
    CConfiguration& dlg = Dlg(d);
    struct {
      UINT key;
      // The row stays within the list: Down on the last row and Up on the first leave it where it
      // is.
      int row;
    } steps[] = {{VK_END, 3}, {VK_DOWN, 3}, {VK_UP, 2}, {VK_HOME, 0}, {VK_UP, 0}, {VK_DOWN, 1}};
    for (const auto& s : steps) {
      d.Key(IDC_CONFIG_LIST, s.key);
      EXPECT_EQ(dlg.CurrentRow(), s.row) << s.key;
    }
    EXPECT_EQ(d.Text(IDC_CONFIG_HELP), Str(311));  // parameter 5's help
    d.Select(IDC_CONFIG_LIST, 3);
    NMITEMACTIVATE nm{};
    nm.hdr.hwndFrom = d.Item(IDC_CONFIG_LIST);
    nm.hdr.idFrom = IDC_CONFIG_LIST;
    nm.hdr.code = NM_CLICK;
    // The notification's row field is left at 0 while row 3 is selected, so the handler has to go
    // by the list's selection.
    SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_CONFIG_LIST, LPARAM(&nm));
    EXPECT_EQ(dlg.CurrentRow(), 3);
    EXPECT_EQ(d.Text(IDC_CONFIG_HELP), Str(318));  // parameter 12's help
    // Parameter 68 on a unit of family 1 has a help text of its own.
    ChooseTab(d, 2);
    std::vector<std::wstring> names = d.Items(IDC_CONFIG_LIST);
    // Looked up by its name string, so the test does not rely on the row's position in the tab.
    auto at = std::find(names.begin(), names.end(), Str(180));
    ASSERT_NE(at, names.end());
    d.Select(IDC_CONFIG_LIST, int(at - names.begin()));
    // The same notification is sent again; only the selection has moved since the first time.
    SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_CONFIG_LIST, LPARAM(&nm));
    EXPECT_EQ(d.Text(IDC_CONFIG_HELP), Str(IDS_CONFIG_HELP_68_FAMILY1));
    d.Click(IDCANCEL);
  });
  EXPECT_FALSE(kn::RunConfigEditor(1));
  EXPECT_EQ(driver.Pending(), 0u);
}

}  // namespace
