// The install page in process: the worker copies, links, installs the driver and registers;
// its failures, keys on hidden buttons and Cancel in the middle.
#include <thread>

#include "installer_setup/win/wizard_fixture.h"

namespace kn_test {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

const wchar_t* kKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kn Wizard Test";

bool KeyExists() {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// Walks to the Summary page and presses Install.
void ToInstall(DialogProbe& d) {
  for (int i = 0; i < 5; ++i) d.Click(IDOK);
}

class InstallPageTest : public WizardTest {
 protected:
  std::wstring Target() const { return root_ + L"pf\\Kn Wizard Test\\"; }
  std::wstring Menu() const { return root_ + L"programs\\Kn Wizard Test\\"; }
};

TEST_F(InstallPageTest, CopiesLinksInstallsTheDriverAndRegisters) {
  MakeKit();
  DialogDriver driver;
  INT_PTR result = Run(driver, [&](DialogProbe& d) {
    DialogProbe install = Page(d, 5);
    // Five files under the source, Setup.ini counted too: 6 + 7.
    EXPECT_EQ(SendMessageW(install.Item(IDC_PROGRESS), PBM_GETRANGE, FALSE, 0), 6 + 7);
    ToInstall(d);
    ASSERT_TRUE(PumpUntil(d, [&] { return Frame(d).CurrentPage() == 6; }));
    EXPECT_EQ(SendMessageW(install.Item(IDC_PROGRESS), PBM_GETPOS, 0, 0), 13);
    EXPECT_EQ(Page(d, 6).Text(IDC_WELCOME_TITLE), L"Setup has finished installing Kn Wizard Test on your computer.");
    EXPECT_FALSE(d.Visible(IDCANCEL));
    EXPECT_EQ(d.Text(IDOK), L"Finish");
    d.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Recorder::Get().installs, 1);
  for (const wchar_t* f : {L"Kn Wizard Test.exe", L"Uninstall.exe", L"Setup.ini", L"doc\\Help.chm"})
    EXPECT_TRUE(Exists(Target() + f)) << N(f);
  EXPECT_FALSE(Exists(Target() + L"Setup.exe"));
  EXPECT_FALSE(Exists(Target() + L"doc\\setup.EXE"));
  for (const std::wstring& l : {Menu() + L"Kn Wizard Test.lnk", Menu() + L"Uninstall.lnk", Menu() + L"Help.lnk",
                                root_ + L"desktop\\Kn Wizard Test.lnk"})
    EXPECT_TRUE(Exists(l)) << N(l);
  // The six values and their types.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &k), ERROR_SUCCESS);
  struct Want {
    const wchar_t* name;
    DWORD type;
    std::wstring text;
    DWORD number;
  } want[] = {{L"DisplayName", REG_SZ, L"Kn Wizard Test", 0},
              {L"DisplayIcon", REG_SZ, Target() + L"Kn Wizard Test.exe", 0},
              {L"UninstallString", REG_SZ, L"\"" + Target() + L"Uninstall.exe\"", 0},
              {L"DisplayVersion", REG_SZ, L"2.5", 0},
              {L"NoModify", REG_DWORD, L"", 1},
              {L"NoRepair", REG_DWORD, L"", 1}};
  for (const Want& w : want) {
    BYTE data[1024] = {};
    DWORD type = 0, size = sizeof data;
    EXPECT_EQ(RegQueryValueExW(k, w.name, nullptr, &type, data, &size), ERROR_SUCCESS) << N(w.name);
    EXPECT_EQ(type, w.type) << N(w.name);
    if (w.type == REG_SZ) {
      EXPECT_EQ(size, (w.text.size() + 1) * 2) << N(w.name);  // with the terminating zero
      EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(data)), w.text);
    } else {
      DWORD v = 0;
      memcpy(&v, data, 4);
      EXPECT_EQ(v, w.number);
    }
  }
  RegCloseKey(k);
}

TEST_F(InstallPageTest, WithoutTheProgramNoProgramLinksAndAFailedDriverLeavesNoEntry) {
  MakeKit();
  DeleteFileW((source_ + L"\\Kn Wizard Test.exe").c_str());
  Recorder::Get().installResult = 3;
  DialogDriver driver;
  Run(driver, [&](DialogProbe& d) {
    ToInstall(d);
    ASSERT_TRUE(PumpUntil(d, [&] { return Frame(d).CurrentPage() == 6; }));
    DialogProbe finish = Page(d, 6);
    EXPECT_EQ(finish.Text(IDC_WELCOME_TITLE), L"Setup could not install Kn Wizard Test completely.");
    d.Click(IDOK);
  });
  EXPECT_FALSE(Exists(Menu() + L"Kn Wizard Test.lnk"));
  EXPECT_FALSE(Exists(root_ + L"desktop\\Kn Wizard Test.lnk"));
  EXPECT_TRUE(Exists(Menu() + L"Uninstall.lnk"));
  EXPECT_TRUE(Exists(Menu() + L"Help.lnk"));
  EXPECT_FALSE(KeyExists());
  EXPECT_TRUE(Recorder::Get().Logged("InstallDriver fail"));
}

TEST_F(InstallPageTest, FailedStepsAreLoggedWithTheirPathAndTheFinishPageSaysSo) {
  MakeKit();
  // A source file held without sharing, and a file where a folder must go.
  HANDLE held =
      CreateFileW((source_ + L"\\Uninstall.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CreateDirectoryW(Target().c_str(), nullptr);
  WriteFile(Target() + L"doc", "a file, not a folder");
  DialogDriver driver;
  Run(driver, [&](DialogProbe& d) {
    ToInstall(d);
    ASSERT_TRUE(PumpUntil(d, [&] { return Frame(d).CurrentPage() == 6; }));
    EXPECT_NE(Page(d, 6).Text(IDC_WELCOME_TITLE), Res(IDS_FINISH_TITLE, {kTitle}));
    EXPECT_EQ(Page(d, 6).Text(IDC_LINE1), Res(IDS_FAILED_LINE1));
    d.Click(IDOK);
  });
  CloseHandle(held);
  EXPECT_TRUE(
      Recorder::Get().Logged("CopyFile fail " + N(source_) + "\\Uninstall.exe -> " + N(Target()) + "Uninstall.exe"));
  EXPECT_TRUE(Recorder::Get().Logged("CreateDirectory fail " + N(Target()) + "doc"));
  // The failures carry the system's text (flag 4).
  for (const auto& [flags, text] : Recorder::Get().logs)
    if (text.find(" fail ") != std::string::npos) {
      EXPECT_EQ(flags, 13) << text;
    }
  // The driver ran and succeeded; the entry is written even so.
  EXPECT_TRUE(KeyExists());
}

TEST_F(InstallPageTest, EnterAndEscapeOnHiddenButtonsDoNothing) {
  MakeKit();
  Recorder::Get().blockInstall = true;
  DialogDriver driver;
  Run(driver, [&](DialogProbe& d) {
    ToInstall(d);
    ASSERT_TRUE(PumpUntil(d, [&] { return WaitForSingleObject(Recorder::Get().blocked, 0) == WAIT_OBJECT_0; }));
    EXPECT_EQ(Frame(d).CurrentPage(), 5);
    // Enter mid-install reaches the hidden Next button: nothing happens.
    Page(d, 5).Key(IDC_PROGRESS, VK_RETURN);
    EXPECT_EQ(Frame(d).CurrentPage(), 5);
    EXPECT_FALSE(d.Visible(IDOK));
    SetEvent(Recorder::Get().release);
    ASSERT_TRUE(PumpUntil(d, [&] { return Frame(d).CurrentPage() == 6; }));
    // Escape on Finish reaches the hidden Cancel button: nothing, no question.
    Page(d, 6).Key(IDC_WELCOME_TITLE, VK_ESCAPE);
    EXPECT_FALSE(d.Closed());
    EXPECT_TRUE(driver.Messages().empty());
    Page(d, 6).Key(IDC_WELCOME_TITLE, VK_RETURN);
    EXPECT_TRUE(d.Closed());
  });
}

TEST_F(InstallPageTest, CancelMidCopyStopsWaitsAndRemovesWhatTheRunMade) {
  MakeKit();
  for (int i = 0; i < 20; ++i) WriteFile(source_ + L"\\f" + std::to_wstring(i) + L".txt", "x");
  HANDLE held = CreateFileW((source_ + L"\\f10.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The worker stops in the middle of the copy: its log line of the held file waits.
  Recorder::Get().blockOn = "CopyFile fail";
  DialogDriver driver;
  INT_PTR result = Run(driver, [&](DialogProbe& d) {
    ToInstall(d);
    ASSERT_TRUE(PumpUntil(d, [&] { return WaitForSingleObject(Recorder::Get().blocked, 0) == WAIT_OBJECT_0; }));
    // The worker goes on only after the question has been answered and the wait begun.
    std::thread later([] {
      Sleep(300);
      SetEvent(Recorder::Get().release);
    });
    driver.ExpectMessage(IDS_EXIT_QUESTION, IDYES);
    d.Click(IDCANCEL);
    later.join();
    EXPECT_TRUE(d.Closed());
  });
  CloseHandle(held);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Recorder::Get().installs, 0);
  EXPECT_FALSE(KeyExists());
  EXPECT_FALSE(Exists(Target()));
  EXPECT_FALSE(Exists(Menu()));
}

TEST_F(InstallPageTest, AnInstallFolderInsideTheSourceIsNotCopiedIntoItself) {
  MakeKit();
  kn::setup::Config().programFilesFolder = source_ + L"\\inner\\";
  DialogDriver driver;
  Run(driver, [&](DialogProbe& d) {
    ToInstall(d);
    ASSERT_TRUE(PumpUntil(d, [&] { return Frame(d).CurrentPage() == 6; }));
    d.Click(IDOK);
  });
  std::wstring target = source_ + L"\\inner\\Kn Wizard Test\\";
  EXPECT_TRUE(Exists(target + L"Uninstall.exe"));
  EXPECT_TRUE(Exists(target + L"doc\\Help.chm"));
  // The folder holding the install folder is copied, the install folder in it is not.
  EXPECT_TRUE(Exists(target + L"inner"));
  EXPECT_FALSE(Exists(target + L"inner\\Kn Wizard Test"));
}

}  // namespace
}  // namespace kn_test
