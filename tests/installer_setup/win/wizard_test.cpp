// The wizard in process: pages, captions, the quit question, the license, the folder
// choices and the summary.
#include "framework/strings.h"
#include "framework/test_driver/dialog_template.h"
#include "installer_setup/win/wizard_fixture.h"

namespace kn_test {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// An empty next or cancel means that the button must be hidden.
struct Captions {
  bool back;
  std::wstring next, cancel;
};
void ExpectCaptions(DialogProbe& d, const Captions& c, int page) {
  // Puts the page number into the failure text, since one test calls this for several pages.
  SCOPED_TRACE(page);
  EXPECT_EQ(static_cast<kn::setup::CDlgMain&>(d.Dialog()).CurrentPage(), page);
  EXPECT_EQ(d.Visible(IDC_BACK), c.back);
  if (c.back) {
    EXPECT_EQ(d.Text(IDC_BACK), L"Back");
  }
  EXPECT_EQ(d.Visible(IDOK), !c.next.empty());
  if (!c.next.empty()) {
    EXPECT_EQ(d.Text(IDOK), c.next);
  }
  EXPECT_EQ(d.Visible(IDCANCEL), !c.cancel.empty());
  if (!c.cancel.empty()) {
    EXPECT_EQ(d.Text(IDCANCEL), c.cancel);
  }
}

// A control missing from a template would otherwise show up later as an empty text or a dead
// click. Both modules are checked because either one may supply the dialogs.
TEST_F(WizardTest, TemplatesHoldEveryControlTheWizardUses) {
  struct Case {
    UINT dialog;
    std::vector<int> ids;
  } cases[] = {
      {IDD_MAIN, {IDC_PAGE_AREA, IDC_BACK, IDOK, IDCANCEL}},
      {IDD_TOPTITLE, {IDC_BANNER_TITLE, IDC_BANNER_TEXT}},
      {IDD_WELCOME, {IDC_PICTURE, IDC_WELCOME_TITLE, IDC_LINE1, IDC_LINE2, IDC_LINE3}},
      {IDD_LICENSE, {IDC_LICENSE_TOP, IDC_LICENSE_TEXT, IDC_LICENSE_BOTTOM}},
      {IDD_LOCATION,
       {IDC_LOCATION_TEXT, IDC_FOLDER, IDC_BROWSE, IDC_DEST_GROUP, IDC_SPACE, IDC_FOLDER_TREE, IDC_DRIVES}},
      {IDD_WINSTART, {IDC_WINSTART_TEXT, IDC_STARTMENU, IDC_STARTMENU_LIST}},
      {IDD_BRIEF, {IDC_BRIEF_TEXT, IDC_SUMMARY}},
      {IDD_INSTALL, {IDC_INSTALL_TOP, IDC_INSTALL_ITEM, IDC_PROGRESS}},
  };
  // The program's own resources and the language library built from the same script.
  HMODULE program = LoadLibraryExW(StageFile("setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // Loaded as a data file, setup.exe gives up its resources without running its code.
  ASSERT_NE(program, nullptr);
  for (HMODULE module : {language_, program})
    for (const Case& c : cases) EXPECT_TRUE(fw::test::ExpectTemplateControls(module, c.dialog, c.ids)) << c.dialog;
  EXPECT_EQ(fw::LoadResString(program, IDS_SPACE), L"Space required: 10 MB");
  FreeLibrary(program);
}

// One walk through pages 0 to 4, where each step builds on the text and Config left by the one
// before. It needs no kit because it ends with Cancel before anything is copied.
TEST_F(WizardTest, PagesCaptionsBannerBackAndTheQuitQuestion) {
  DialogDriver driver;
  INT_PTR result = Run(driver, [&](DialogProbe& d) {
    EXPECT_EQ(d.Title(), L"Kn Wizard Test 2.5");
    ExpectCaptions(d, {false, L"Next", L"Cancel"}, 0);
    // On Welcome the banner may be either not yet created or hidden; both pass, so the handle is
    // tested first.
    EXPECT_FALSE(Banner(d).Hwnd() && IsWindowVisible(Banner(d).Hwnd()));
    DialogProbe welcome = Page(d, 0);
    EXPECT_EQ(welcome.Text(IDC_WELCOME_TITLE), L"Welcome to the Kn Wizard Test Setup Wizard");
    EXPECT_EQ(welcome.Text(IDC_LINE1), L"This wizard will guide you through the installation of Kn Wizard Test 2.5.");
    d.Click(IDOK);
    ExpectCaptions(d, {true, L"Yes", L"No"}, 1);
    EXPECT_TRUE(IsWindowVisible(Banner(d).Hwnd()));
    EXPECT_EQ(Banner(d).Text(IDC_BANNER_TITLE), Res(IDS_LICENSE_BANNER));
    EXPECT_EQ(Banner(d).Text(IDC_BANNER_TEXT), L"Please review the license terms before installing Kn Wizard Test.");
    EXPECT_EQ(Page(d, 1).Text(IDC_LICENSE_TOP), L"Press Page Down see the rest of the agreement.");
    // The banner takes the top 60 pixels of the page area.
    RECT banner, page;
    GetWindowRect(Banner(d).Hwnd(), &banner);
    GetWindowRect(Page(d, 1).Hwnd(), &page);
    EXPECT_EQ(banner.bottom - banner.top, 60);
    EXPECT_EQ(page.top, banner.bottom);
    // No on the License page asks; answering No keeps the page.
    driver.ExpectMessage(IDS_EXIT_QUESTION, IDNO);
    // The answer has to be queued before this click, because the question box opens and closes
    // inside it.
    d.Click(IDCANCEL);
    EXPECT_FALSE(d.Closed());
    ASSERT_FALSE(driver.Messages().empty());
    EXPECT_EQ(driver.Messages().back().caption, L"Exit Setup");
    // MB_DEFBUTTON2 makes No the default, so a stray Enter keeps Setup running.
    EXPECT_EQ(driver.Messages().back().type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    d.Click(IDC_BACK);
    ExpectCaptions(d, {false, L"Next", L"Cancel"}, 0);
    d.Click(IDOK);
    d.Click(IDOK);
    ExpectCaptions(d, {true, L"Next", L"Cancel"}, 2);
    DialogProbe location = Page(d, 2);
    // Config held just the Program Files folder; the title is added by the time the page shows it.
    EXPECT_EQ(location.Text(IDC_FOLDER), root_ + L"pf\\Kn Wizard Test");
    // The language library's own text (it differs from the program's in this one string).
    EXPECT_EQ(location.Text(IDC_SPACE), L"Space required: 10 MB (language library)");
    EXPECT_FALSE(location.Visible(IDC_FOLDER_TREE));
    EXPECT_FALSE(location.Visible(IDC_DRIVES));
    EXPECT_GT(SendMessageW(location.Item(IDC_DRIVES), CB_GETCOUNT, 0, 0), 0);
    location.SetTextDirectly(IDC_FOLDER, L"  E:\\ ");
    d.Click(IDOK);
    EXPECT_EQ(kn::setup::Config().installFolder, L"E:\\Kn Wizard Test");
    ExpectCaptions(d, {true, L"Next", L"Cancel"}, 3);
    DialogProbe menu = Page(d, 3);
    EXPECT_EQ(menu.Text(IDC_STARTMENU), L"Kn Wizard Test");
    menu.SetTextDirectly(IDC_STARTMENU, L"");
    d.Click(IDOK);
    // An empty name falls back to the title, so the shortcuts still get a folder of their own.
    EXPECT_EQ(kn::setup::Config().startMenuName, L"Kn Wizard Test");
    ExpectCaptions(d, {true, L"Install", L"Cancel"}, 4);
    EXPECT_EQ(Page(d, 4).Text(IDC_SUMMARY),
              L"Destination directory:\r\n      E:\\Kn Wizard Test\r\n\r\nStart Menu folder:\r\n      Kn Wizard "
              L"Test\r\n\r\n");
    driver.ExpectMessage(IDS_EXIT_QUESTION, IDYES);
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Recorder::Get().installs, 0);
}

// The file is read as UTF-16 with the low byte first, so 20000 bytes give 10000 characters. An odd
// last byte is dropped (20001 bytes also give 10000), and a missing file gives an empty text
// instead of an error.
TEST_F(WizardTest, LicenseIsShownWhole) {
  struct Case {
    const char* name;
    size_t bytes;  // 0: no file
    size_t chars;
  } cases[] = {{"20000", 20000, 10000}, {"100000", 100000, 50000}, {"odd", 20001, 10000}, {"missing", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    // Even bytes carry a letter and odd bytes the zero high byte: bytes 0 to 3 are 'a', 0, 'b', 0.
    // The last of 10000 characters is 9999 % 26 = 15, which is 'p', so a text cut short or shifted
    // shows at its end.
    for (size_t i = 0; i < c.bytes; ++i) bytes += (i % 2) ? '\0' : char('a' + (i / 2) % 26);
    // Removes the file of the case before, or "missing" would find the one from "odd".
    DeleteFileW(kn::setup::Config().licenseFile.c_str());
    if (c.bytes) WriteFile(kn::setup::Config().licenseFile, bytes);
    DialogDriver driver;
    Run(driver, [&](DialogProbe& d) {
      d.Click(IDOK);
      std::wstring text = Page(d, 1).Text(IDC_LICENSE_TEXT);
      EXPECT_EQ(text.size(), c.chars);
      if (c.chars) {
        EXPECT_EQ(text.front(), L'a');
        EXPECT_EQ(text.back(), wchar_t('a' + (c.chars - 1) % 26));
      }
      driver.ExpectMessage(IDS_EXIT_QUESTION, IDYES);
      // Each run has to close its dialog, or DoModal would not return and the next case could not
      // start.
      d.Click(IDCANCEL);
    });
  }
}

TEST_F(WizardTest, BrowseStartsAtTheFolderAndAddsTheTitle) {
  DialogDriver driver;
  Run(driver, [&](DialogProbe& d) {
    d.Click(IDOK);
    d.Click(IDOK);
    DialogProbe location = Page(d, 2);
    location.SetTextDirectly(IDC_FOLDER, L"D:\\Start here");
    driver.ExpectFolder(L"C:\\Tools");
    location.Click(IDC_BROWSE);
    EXPECT_EQ(location.Text(IDC_FOLDER), L"C:\\Tools\\Kn Wizard Test");
    // The picked folder reaches Config at once, without Next being pressed.
    EXPECT_EQ(kn::setup::Config().installFolder, L"C:\\Tools\\Kn Wizard Test");
    ASSERT_EQ(driver.Folders().size(), 1u);
    // The browser starts from the text in the edit box, even though that text has not been
    // accepted with Next.
    EXPECT_EQ(driver.Folders()[0].initialFolder, L"D:\\Start here");
    EXPECT_TRUE(driver.Folders()[0].editBox);
    EXPECT_EQ(driver.Folders()[0].title, L"Select the folder:");
    // Cancelling the browser changes nothing.
    driver.ExpectFolder(L"");
    // An empty answer stands for a cancelled browser, and the field keeps the earlier pick.
    location.Click(IDC_BROWSE);
    EXPECT_EQ(location.Text(IDC_FOLDER), L"C:\\Tools\\Kn Wizard Test");
    driver.ExpectMessage(IDS_EXIT_QUESTION, IDYES);
    d.Click(IDCANCEL);
  });
}

TEST_F(WizardTest, StartMenuPickAfterTypingAndSummaryAfterBack) {
  // The folders must exist before Run, since the page lists what it finds in the programs folder.
  for (const wchar_t* f : {L"Alpha", L"Beta"}) CreateDirectoryW((root_ + L"programs\\" + f).c_str(), nullptr);
  DialogDriver driver;
  Run(driver, [&](DialogProbe& d) {
    for (int i = 0; i < 3; ++i) d.Click(IDOK);
    DialogProbe menu = Page(d, 3);
    EXPECT_EQ(menu.Items(IDC_STARTMENU_LIST), (std::vector<std::wstring>{L"Alpha", L"Beta"}));
    menu.Type(IDC_STARTMENU, L"Mine");
    // Typing updates Config as it happens; the later pick from the list then replaces the typed
    // name.
    EXPECT_EQ(kn::setup::Config().startMenuName, L"Mine");
    menu.SelectText(IDC_STARTMENU_LIST, L"Beta");
    EXPECT_EQ(menu.Text(IDC_STARTMENU), L"Beta");
    d.Click(IDOK);
    std::wstring summary = Page(d, 4).Text(IDC_SUMMARY);
    EXPECT_NE(summary.find(L"      Beta\r\n"), std::wstring::npos);
    // Two steps back lead from Summary to Location. A summary built just once would still show the
    // old folder after the two steps forward.
    d.Click(IDC_BACK);
    d.Click(IDC_BACK);
    Page(d, 2).SetTextDirectly(IDC_FOLDER, L"F:\\Elsewhere");
    d.Click(IDOK);
    d.Click(IDOK);
    summary = Page(d, 4).Text(IDC_SUMMARY);
    EXPECT_NE(summary.find(L"      F:\\Elsewhere\r\n"), std::wstring::npos);
    driver.ExpectMessage(IDS_EXIT_QUESTION, IDYES);
    d.Click(IDCANCEL);
  });
}

}  // namespace
}  // namespace kn_test
