// The start dialog, the link dialogs, the about box and the program frame, driven under
// Wine with the English language library of the program folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/win/serial_comm_win.h"
#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/run_log.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/startup.h"
#include "console/start/start_rules.h"
#include "console/start/win/about_dlg.h"
#include "console/start/win/link_dialogs.h"
#include "console/start/win/login_dlg.h"
#include "console/start/win/program.h"
#include "framework/app.h"
#include "framework/test_driver/dialog_template.h"
#include "framework/test_driver/test_driver.h"
#include "support/dialog_test.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;
using kn::g_console;

// The port list is read from this key of the current user during the tests, so the serial ports of
// the machine have no influence on the results.
const wchar_t kTestKey[] = L"Software\\kn-test\\SERIALCOMM";

std::wstring FixtureExe(const std::string& name) {
  return kn_test::Widen(kn_test::WinPath(std::string(KN_BINARY_DIR) + "/tests/console_start/" + name));
}

// A program folder (with a space in its path) holding the given files.
std::wstring MakeFolder(const std::string& name, const kn_test::FolderFiles& files) {
  // The returned path ends with a backslash, as callers append file names directly. A failure is
  // reported here but does not stop the caller.
  std::wstring folder = kn_test::MakeProgramFolder("console_start/" + name + " folder", files);
  EXPECT_FALSE(folder.empty()) << name;
  return folder;
}

// The default -12345 means that the key is not in the file, so a test can tell a value never
// written from a stored 0. The full path matters, because Windows looks for a bare file name in
// its own directory.
int ReadKsq(const wchar_t* key) {
  std::wstring ini = std::wstring(g_console.ProgramFolder) + L"ksq.ini";
  return int(GetPrivateProfileIntW(L"CONFIG", key, -12345, ini.c_str()));
}

// Gives the file name without its folder. For a null module Windows reports the program itself.
std::wstring ModuleName(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring p = path;
  return p.substr(p.find_last_of(L'\\') + 1);
}

class StartDialog : public kn_test::DialogTest {
 protected:
  // Both language libraries are copies of the English one. Texts therefore stay English after a
  // language change, and only the module name tells which library is loaded.
  void SetUp() override {
    folder = MakeFolder("start", {{L"LangEng.dll", kn_test::StageFile("LangEng.dll")},
                                  {L"LangPor.dll", kn_test::StageFile("LangEng.dll")}});
    // g_console is shared by the whole test process, so each test begins by clearing what the
    // previous one left in it.
    kn::ClearConsoleState(g_console);
    lstrcpynW(g_console.ProgramFolder, folder.c_str(), 260);
    lstrcpynW(g_console.WindowTitle, L"VEK Konsol  - V4.20", 80);
    for (int i : {0, 1, 2, 4, 5}) g_console.StartDialogLinkTable[i] = 1;
    for (int i = 0; i < 8; ++i) g_console.FunctionFlags[i] = 1;
    g_console.LanguagePresent[0] = 1;
    g_console.LegacyLanguagePresent[0] = 1;
    g_console.Group = 1;
    g_console.CurFunc = 0;
    g_console.SvrPort = 5050;
    g_console.ComPort = 7;
    g_console.UartSpeed = 57600;
    // Must be read before the language library is loaded, since loading changes the resource
    // module. TearDown puts this handle back so that later tests do not look for resources in a
    // freed library.
    before = AfxGetResourceHandle();
    ASSERT_EQ(kn::LoadLanguageLibrary(), 0);
    // Removes ports left by a run that was broken off, so a test begins with no port until it adds
    // one.
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    kn::SetSerialCommKey(HKEY_CURRENT_USER, kTestKey);
  }
  void TearDown() override {
    kn::FreePlugins();
    AfxSetResourceHandle(before);
    kn::SetSerialCommKey(nullptr, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
  }
  // The key is created by the first call and opened by later ones. The size counts bytes with the
  // terminator: "COM1" is 5 characters of 2 bytes, so 10.
  void AddPort(const wchar_t* name, const wchar_t* data) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                   DWORD((lstrlenW(data) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  void AddPorts() {
    AddPort(L"\\Device\\Serial0", L"COM1");
    AddPort(L"\\Device\\USBSER000", L"COM7");
    AddPort(L"\\Device\\USBSER001", L"COM12");
  }
  std::wstring folder;
  HINSTANCE before = nullptr;
};

// One row of the table: a link type and how the controls must look once it is selected.
struct Expected {
  int link;
  bool server, com, comEnabled, baud;
};

// The enabled state of the port fields is compared only while they are visible. The last check
// shows that CurFunc follows the selection at once, before OK is pressed.
void CheckLinkControls(DialogProbe& d, const Expected& e, const char* group) {
  std::string at = std::string(group) + " link " + std::to_string(e.link);
  EXPECT_EQ(d.Visible(IDC_SERVER_PORT), e.server) << at;
  if (e.server) {
    EXPECT_TRUE(d.Enabled(IDC_SERVER_PORT)) << at;
  }
  EXPECT_EQ(d.Visible(IDC_COM_PORT), e.com) << at;
  if (e.com) {
    EXPECT_EQ(d.Enabled(IDC_COM_PORT), e.comEnabled) << at;
  }
  EXPECT_EQ(d.Enabled(IDC_BAUD_RATE), e.baud) << at;
  EXPECT_EQ(g_console.CurFunc, e.link) << at;
}

TEST_F(StartDialog, ControlStatesPerGroupAndLinkType) {
  AddPorts();
  DialogDriver driver;
  // The steps are registered first because RunStartDialog blocks until the dialog closes; the
  // driver runs them when the dialog comes up.
  driver.Expect(IDD_LOGIN, [&](DialogProbe& d) {
    EXPECT_EQ(d.Title(), L"VEK Konsol  - V4.20");
    EXPECT_EQ(d.Text(IDC_SERVER_PORT), L"5050");
    EXPECT_EQ(d.Checked(IDC_GROUP_CURRENT), BST_CHECKED);
    EXPECT_EQ(d.Items(IDC_LINK_LIST),
              (std::vector<std::wstring>{L"Offline", L"UART", L"USB", L"Bluetooth", L"TCP server", L"UDP server",
                                         L"UART self-test", L"USB self-test"}));
    const Expected current[] = {{0, false, true, false, false}, {1, false, true, false, true},
                                {2, false, true, false, false}, {3, false, true, false, false},
                                {4, true, false, false, false}, {5, true, false, false, false},
                                {6, false, true, false, false}, {7, false, true, false, false}};
    for (const Expected& e : current) {
      // Select takes a list position. With all eight types offered, position and link type are the
      // same number here.
      d.Select(IDC_LINK_LIST, e.link);
      CheckLinkControls(d, e, "group 1");
    }
    d.Click(IDC_GROUP_LEGACY);
    EXPECT_EQ(d.Checked(IDC_GROUP_CURRENT), BST_UNCHECKED);
    EXPECT_EQ(d.ItemData(IDC_LINK_LIST), (std::vector<DWORD_PTR>{0, 1, 2, 4, 5}));
    const Expected legacy[] = {{0, false, true, false, false},
                               {1, false, true, true, true},
                               {2, false, true, true, false},
                               {4, true, false, false, false},
                               {5, true, false, false, false}};
    // Here they differ: Bluetooth is missing from the legacy list, so position 3 is type 4 and
    // position 4 is type 5. That is why the loop goes by position and the table holds the type.
    for (size_t i = 0; i < 5; ++i) {
      d.Select(IDC_LINK_LIST, int(i));
      CheckLinkControls(d, legacy[i], "group 0");
    }
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(kn::RunStartDialog(), 0);
}

TEST_F(StartDialog, OffersFollowFuncIniAndThePresentLanguages) {
  // Only the flags equal to 1 count, at positions 1, 3 and 5; the 2 at position 2 is not offered.
  int32_t flags[8] = {0, 1, 2, 1, 0, 1, 0, 0};
  std::memcpy(g_console.FunctionFlags, flags, sizeof flags);
  g_console.CurFunc = 4;  // saved, but not offered
  g_console.LanguagePresent[2] = 1;
  g_console.CurLanguage = 2;
  // The legacy group now has Portuguese only, while the current group has English and Chinese, so
  // the two language lists share no entry and a list that was not refilled would show.
  g_console.LegacyLanguagePresent[0] = 0;
  g_console.LegacyLanguagePresent[1] = 1;
  DialogDriver driver;
  driver.Expect(IDD_LOGIN, [&](DialogProbe& d) {
    EXPECT_EQ(d.ItemData(IDC_LINK_LIST), (std::vector<DWORD_PTR>{1, 3, 5}));
    EXPECT_EQ(d.Selected(IDC_LINK_LIST), 0);
    EXPECT_EQ(g_console.CurFunc, 1);  // the first offered became CurFunc
    EXPECT_EQ(d.Items(IDC_LANGUAGE), (std::vector<std::wstring>{L"English", L"Chinese"}));
    EXPECT_EQ(d.SelectedText(IDC_LANGUAGE), L"Chinese");
    d.Click(IDC_GROUP_LEGACY);  // both combos are filled again
    EXPECT_EQ(d.Items(IDC_LANGUAGE), (std::vector<std::wstring>{L"Portuguese"}));
    EXPECT_EQ(d.Selected(IDC_LANGUAGE), 0);
    EXPECT_EQ(d.ItemData(IDC_LINK_LIST), (std::vector<DWORD_PTR>{0, 1, 2, 4, 5}));
    // The switch of group kept CurFunc, and type 1 stands at position 1 of the legacy list, while
    // it was at position 0 before.
    EXPECT_EQ(d.Selected(IDC_LINK_LIST), 1);  // CurFunc 1 is offered here
    d.Click(IDC_GROUP_CURRENT);
    EXPECT_EQ(d.Items(IDC_LANGUAGE), (std::vector<std::wstring>{L"English", L"Chinese"}));
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(kn::RunStartDialog(), 0);
}

TEST_F(StartDialog, PortListComesFromSerialCommWithTheUsbFilter) {
  AddPorts();
  // The text has 24 characters, so with the terminator it takes 50 bytes.
  AddPort(L"\\Device\\Other", L"LONGER THAN TWENTY BYTES");              // data that does not fit: left out
  AddPort((L"\\Device\\A" + std::wstring(250, L'x')).c_str(), L"COM9");  // a name too long: left out
  g_console.Group = 0;
  g_console.CurFunc = 1;
  // The saved port number, not a position, decides the selection: 12 picks COM12, the third entry.
  g_console.ComPort = 12;
  DialogDriver driver;
  driver.Expect(IDD_LOGIN, [&](DialogProbe& d) {
    EXPECT_EQ(d.Items(IDC_COM_PORT), (std::vector<std::wstring>{L"COM1", L"COM7", L"COM12"}));
    EXPECT_EQ(d.ItemData(IDC_COM_PORT), (std::vector<DWORD_PTR>{1, 7, 12}));
    EXPECT_EQ(d.SelectedText(IDC_COM_PORT), L"COM12");
    // Each entry carries the rate itself, so the stored value does not depend on the position in
    // the list.
    EXPECT_EQ(d.ItemData(IDC_BAUD_RATE), (std::vector<DWORD_PTR>{9600, 19200, 38400, 57600, 115200}));
    EXPECT_EQ(d.SelectedText(IDC_BAUD_RATE), L"57600");
    // A new link type fills the port list again, this time without COM1, as its device name is not
    // a USB one.
    d.Select(IDC_LINK_LIST, 2);  // USB
    EXPECT_EQ(d.Items(IDC_COM_PORT), (std::vector<std::wstring>{L"COM7", L"COM12"}));
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(kn::RunStartDialog(), 0);
}

// No port is added, so the list stays empty. The first OK must leave the dialog open and change
// nothing that would prevent the second from working with another link type.
TEST_F(StartDialog, LegacyUartWithoutAPortAsksForOneAndThenStartsTheLegacyGroup) {
  g_console.Group = 0;
  g_console.CurFunc = 1;
  DialogDriver driver;
  driver
      .Expect(IDD_LOGIN,
              [&](DialogProbe& d) {
                EXPECT_TRUE(d.Items(IDC_COM_PORT).empty());
                d.Click(IDOK);  // message 903, the dialog stays
                EXPECT_FALSE(d.Closed());
                // Position 3 of the legacy list is type 4, which needs a server port and no COM
                // port.
                d.Select(IDC_LINK_LIST, 3);  // TCP server
                d.Type(IDC_SERVER_PORT, L"70000");
                d.Click(IDOK);
              })
      .ExpectMessage(IDS_NO_COM_PORT);
  // 3 is the result for OK with group 0, which makes the program frame start the legacy program.
  EXPECT_EQ(kn::RunStartDialog(), 3);
  EXPECT_EQ(driver.Messages()[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
  EXPECT_EQ(g_console.Group, 0);
  EXPECT_EQ(g_console.CurFunc, 4);
  EXPECT_EQ(g_console.SvrPort, 70000);    // no range check
  EXPECT_EQ(g_console.UartSpeed, 57600);  // only UART takes the rate
  // The choices are also written to ksq.ini, so the file has to agree with g_console after OK.
  EXPECT_EQ(ReadKsq(L"Group"), 0);
  EXPECT_EQ(ReadKsq(L"CurFunc"), 4);
  EXPECT_EQ(ReadKsq(L"SvrPort"), 70000);
  EXPECT_EQ(ReadKsq(L"PacketVersion"), 420);
}

TEST_F(StartDialog, OkStoresTheChoicesOfEachLinkType) {
  AddPorts();
  DialogDriver driver;
  driver.Expect(IDD_LOGIN, [&](DialogProbe& d) {
    // Types are chosen by position but port and rate by text; position 1 is UART in the legacy
    // list.
    d.Click(IDC_GROUP_LEGACY);
    d.Select(IDC_LINK_LIST, 1);  // UART
    d.SelectText(IDC_COM_PORT, L"COM7");
    d.SelectText(IDC_BAUD_RATE, L"19200");
    d.Click(IDOK);
  });
  EXPECT_EQ(kn::RunStartDialog(), 3);
  EXPECT_EQ(g_console.ComPort, 7);
  EXPECT_EQ(g_console.UartSpeed, 19200);
  EXPECT_EQ(ReadKsq(L"ComPort"), 7);
  EXPECT_EQ(ReadKsq(L"UartSpeed"), 19200);
  EXPECT_EQ(ReadKsq(L"CurLanguage"), 0);

  // This run starts from the state the first one stored, so it also shows which values a server
  // link leaves alone.
  driver.Expect(IDD_LOGIN, [&](DialogProbe& d) {
    d.Click(IDC_GROUP_CURRENT);
    d.Select(IDC_LINK_LIST, 5);                           // UDP server
    // The text is set past the digits-only check of typing. It begins with no digit, so the port
    // is read as 0.
    d.SetTextDirectly(IDC_SERVER_PORT, L"not a number");  // pasted: the field takes it
    d.Click(IDOK);
  });
  EXPECT_EQ(kn::RunStartDialog(), 2);
  EXPECT_EQ(g_console.Group, 1);
  EXPECT_EQ(g_console.CurFunc, 5);
  EXPECT_EQ(g_console.SvrPort, 0);
  // A server link takes no COM port, so the 7 of the first run is still there.
  EXPECT_EQ(g_console.ComPort, 7);
}

// Without a language in the list OK is refused with a message, and only Cancel can end the dialog.
TEST_F(StartDialog, NoLanguageOfferedRefusesOk) {
  g_console.LanguagePresent[0] = 0;
  DialogDriver driver;
  driver
      .Expect(IDD_LOGIN,
              [&](DialogProbe& d) {
                d.Click(IDOK);
                EXPECT_FALSE(d.Closed());
                d.Click(IDCANCEL);
              })
      .ExpectMessage(IDS_NO_LANGUAGE);
  EXPECT_EQ(kn::RunStartDialog(), 0);
  // The default value of the helper comes back, which proves that the key was never stored.
  EXPECT_EQ(ReadKsq(L"Group"), -12345);  // nothing written
}

TEST_F(StartDialog, LanguageChangeReloadsTheResourceModuleAndShowsTheDialogAgain) {
  g_console.LanguagePresent[1] = 1;
  EXPECT_EQ(ModuleName(AfxGetResourceHandle()), L"LangEng.dll");
  DialogDriver driver;
  // Selecting another language is enough to close the dialog; no button is pressed. The result 1
  // tells the caller to show it again from the new library.
  driver.Expect(IDD_LOGIN, [&](DialogProbe& d) { d.SelectText(IDC_LANGUAGE, L"Portuguese"); });
  EXPECT_EQ(kn::RunStartDialog(), 1);
  EXPECT_EQ(g_console.CurLanguage, 1);
  EXPECT_EQ(ModuleName(AfxGetResourceHandle()), L"LangPor.dll");
  // A null handle means the module is no longer loaded. It is asked for by its full path, so
  // another module of the same name would not count.
  EXPECT_EQ(GetModuleHandleW((folder + L"LangEng.dll").c_str()), nullptr);  // the old one is freed
  driver.Expect(IDD_LOGIN, [&](DialogProbe& d) {
    EXPECT_EQ(d.SelectedText(IDC_LANGUAGE), L"Portuguese");
    d.Click(IDOK);
  });
  // The second run ends with OK in group 1, so the result is 2, and the file now holds the
  // language.
  EXPECT_EQ(kn::RunStartDialog(), 2);
  EXPECT_EQ(ReadKsq(L"CurLanguage"), 1);
}

TEST_F(StartDialog, WithoutALanguageLibraryTheDialogCannotBeCreated) {
  // Set-up loaded only LangEng.dll, so this file is not in use and can be deleted.
  DeleteFileW((folder + L"LangPor.dll").c_str());
  g_console.CurLanguage = 1;
  kn::LoadLanguageLibrary();  // fails: the program's own resources, without the template
  // The result is the same 0 as for Cancel, so the program ends. No dialog is registered with the
  // driver, because none may appear.
  EXPECT_EQ(kn::RunStartDialog(), 0);
}

// Compares the templates of the loaded language library with the control ids that the code uses,
// so a control missing from a template is found without opening the dialog.
TEST_F(StartDialog, TemplatesHoldEveryControlTheDialogsUse) {
  const struct {
    UINT id;
    std::vector<int> controls;
  } templates[] = {
      {IDD_LOGIN,
       {IDC_GROUP_LEGACY, IDC_GROUP_CURRENT, IDC_LINK_LIST, IDC_SERVER_PORT, IDC_COM_PORT, IDC_BAUD_RATE, IDC_LANGUAGE,
        IDOK, IDCANCEL}},
      {IDD_SERVER_PORT, {IDC_SERVER_PORT, IDOK, IDCANCEL}},
      {IDD_PORT_SELECT, {IDC_LINK_LIST, IDOK, IDCANCEL}},
      {IDD_BAUD_RATE, {IDC_LINK_LIST, IDOK, IDCANCEL}},
      {IDD_ABOUT, {IDC_ABOUT_TITLE, IDC_ABOUT_PLUGINS, IDOK}},
  };
  for (const auto& t : templates)
    EXPECT_TRUE(fw::test::ExpectTemplateControls(AfxGetResourceHandle(), t.id, t.controls)) << t.id;
}

TEST_F(StartDialog, ServerPortDialogShowsAndStoresThePort) {
  DialogDriver driver;
  // The two entries are used in turn by the two calls below: the first is cancelled, the second
  // confirmed.
  driver
      .Expect(IDD_SERVER_PORT,
              [&](DialogProbe& d) {
                EXPECT_EQ(d.Text(IDC_SERVER_PORT), L"5050");
                // Other test processes share the desktop and may hold the foreground;
                // activation gives the dialog back the focus it keeps, the edit's.
                SetForegroundWindow(d.Hwnd());
                EXPECT_EQ(GetFocus(), d.Item(IDC_SERVER_PORT));
                // The letter, the minus and the blank are dropped, which leaves 6, 0, 6 and 0.
                d.Type(IDC_SERVER_PORT, L"6a0-6 0");  // a digits-only field
                EXPECT_EQ(d.Text(IDC_SERVER_PORT), L"6060");
                d.Click(IDCANCEL);
              })
      .Expect(IDD_SERVER_PORT, [&](DialogProbe& d) {
        d.Type(IDC_SERVER_PORT, L"70000");
        // Return in the edit field acts as OK, and 70000 is stored as it stands, as in the start
        // dialog.
        d.Key(IDC_SERVER_PORT, VK_RETURN);
      });
  // Cancel returns false and keeps 5050, although the field showed 6060.
  EXPECT_FALSE(kn::RunServerPortDialog());
  EXPECT_EQ(g_console.SvrPort, 5050);
  EXPECT_TRUE(kn::RunServerPortDialog());
  EXPECT_EQ(g_console.SvrPort, 70000);
}

// The port and the baud rate dialog use the same list control id as the link list of the start
// dialog.
TEST_F(StartDialog, PortSelectNeedsAPortAndBaudDialogStoresTheRate) {
  DialogDriver driver;
  driver.Expect(IDD_PORT_SELECT, [&](DialogProbe& d) {
    EXPECT_TRUE(d.Items(IDC_LINK_LIST).empty());
    // With an empty list OK is disabled, so this dialog can be left only without a choice.
    EXPECT_FALSE(d.Enabled(IDOK));
    d.Click(IDCANCEL);
  });
  EXPECT_FALSE(kn::RunPortSelect());
  AddPorts();
  driver.Expect(IDD_PORT_SELECT, [&](DialogProbe& d) {
    EXPECT_EQ(d.Items(IDC_LINK_LIST), (std::vector<std::wstring>{L"COM1", L"COM7", L"COM12"}));
    EXPECT_EQ(d.Selected(IDC_LINK_LIST), 0);
    d.Click(IDOK);
  });
  EXPECT_TRUE(kn::RunPortSelect());

  // 4800 is not among the rates, so position 0 is selected, which is 9600. Opening the dialog does
  // not correct the stored value; OK does.
  g_console.UartSpeed = 4800;  // not offered: the first rate is selected
  driver.Expect(IDD_BAUD_RATE, [&](DialogProbe& d) {
    EXPECT_EQ(d.SelectedText(IDC_LINK_LIST), L"9600");
    d.SelectText(IDC_LINK_LIST, L"38400");
    d.Click(IDOK);
  });
  EXPECT_TRUE(kn::RunBaudRateDialog());
  EXPECT_EQ(g_console.UartSpeed, 38400);
}

TEST_F(StartDialog, AboutBoxListsTheAcceptedPluginsWithTheirVersions) {
  const struct {
    const wchar_t* name;
    int32_t version;
  } plugins[] = {{L"cipher", 100}, {L"uartlink", 117}, {L"bl", 205}, {L"net", 110}, {L"protocol", 420}};
  for (const auto& p : plugins) {
    // The table is filled by hand and no library is loaded, so names and versions are known
    // exactly.
    kn::LoadedPlugin& e = g_console.LoadedPluginTable[g_console.LoadedPluginCount++];
    lstrcpynW(e.name, p.name, 32);
    e.version = p.version;
  }
  DialogDriver driver;
  driver.Expect(IDD_ABOUT, [&](DialogProbe& d) {
    EXPECT_EQ(d.Text(IDC_ABOUT_TITLE), L"VEK Konsol  - V4.20");
    EXPECT_EQ(d.ColumnTitle(IDC_ABOUT_PLUGINS, 0), L"Plug-in");
    EXPECT_EQ(d.ColumnTitle(IDC_ABOUT_PLUGINS, 1), L"Version");
    EXPECT_EQ(d.Items(IDC_ABOUT_PLUGINS),
              (std::vector<std::wstring>{L"cipher", L"uartlink", L"bl", L"net", L"protocol"}));
    // Row 1, column 1: the version 117 of uartlink as text.
    EXPECT_EQ(d.Cell(IDC_ABOUT_PLUGINS, 1, 1), L"V1.17");
    EXPECT_EQ(d.Cell(IDC_ABOUT_PLUGINS, 4, 1), L"V4.20");
    d.Click(IDOK);
  });
  kn::RunAboutBox();
}

// The copied program records its own command line in a file next to it, and the test reads from
// that file how it was started.
TEST_F(StartDialog, LegacyProgramStartsByItsFullPathAndItsAbsenceIsSilent) {
  EXPECT_FALSE(kn::StartLegacyProgram());  // not there: nothing happens
  ASSERT_TRUE(CopyFileW(FixtureExe("tovik_fixture.exe").c_str(), (folder + L"tovik.exe").c_str(), FALSE));
  std::wstring marker = folder + L"tovik_ran.txt";
  // A file left by an earlier run would end the wait below before the new process had run.
  DeleteFileW(marker.c_str());
  // Another directory is current: only the full path can find it.
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  SetCurrentDirectoryW(L"C:\\");
  ASSERT_TRUE(kn::StartLegacyProgram());
  SetCurrentDirectoryW(cwd);
  // The program runs on its own after the start, so the test looks for its file up to 100 times
  // with 50 ms between, about 5 seconds.
  for (int i = 0; i < 100 && GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  HANDLE f = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // The buffer is zeroed and the read leaves out one character, so the text always ends with a
  // terminator.
  wchar_t line[600] = {};
  DWORD got = 0;
  ReadFile(f, line, sizeof line - sizeof(wchar_t), &got, nullptr);
  CloseHandle(f);
  // The path must be in quotes because the folder name contains a space.
  EXPECT_EQ(std::wstring(line), L"\"" + folder + L"tovik.exe\"");
}

// The program frame with every step recorded.
class RecordedSteps : public kn::ProgramSteps {
 public:
  std::vector<std::string> log;
  int startUp = 0;
  std::vector<int> starts, mains;
  int StartUp() override {
    log.push_back("startup");
    return startUp;
  }
  int RunStartDialog() override {
    log.push_back("start");
    int r = starts.front();
    starts.erase(starts.begin());
    return r;
  }
  int RunMainWindow() override {
    log.push_back("main");
    int r = mains.front();
    mains.erase(mains.begin());
    return r;
  }
  void StartLegacyProgram() override { log.push_back("tovik"); }
  void ClearWindowRegistry() override { log.push_back("registry"); }
  void CloseTransport(int linkType) override { log.push_back("transport " + std::to_string(linkType)); }
  void FreePlugins() override { log.push_back("plugins"); }
  void CloseRunLog() override { log.push_back("runlog"); }
};

TEST_F(StartDialog, ProgramRunsItsDialogsAndAlwaysShutsDownInOrder) {
  // These four steps must end the log in each case below, also when start-up fails. The 4 is the
  // CurFunc set a few lines further down.
  const std::vector<std::string> shutdown = {"registry", "transport 4", "plugins", "runlog"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), shutdown.begin(), shutdown.end());
    return head;
  };
  g_console.CurFunc = 4;
  {
    RecordedSteps s;
    // Each 1 shows the start dialog again and the 2 goes on to the main window. There a 1 shows
    // the main window again, without the start dialog, and the 2 ends the program.
    s.starts = {1, 1, 2};
    s.mains = {1, 2};
    kn::RunProgram(s);
    EXPECT_EQ(s.log, with({"startup", "start", "start", "start", "main", "main"}));
  }
  {
    RecordedSteps s;
    // Group 0 hands over to the legacy program, and this one shuts down without opening its main
    // window.
    s.starts = {3};
    kn::RunProgram(s);
    EXPECT_EQ(s.log, with({"startup", "start", "tovik"}));
  }
  {
    RecordedSteps s;
    s.starts = {0};
    kn::RunProgram(s);
    EXPECT_EQ(s.log, with({"startup", "start"}));
  }
  {
    // Start-up without a language library: message 107, then the shutdown.
    RecordedSteps s;
    // The failure is reported by RunProgram itself, not by the recorded step, so the driver has to
    // expect the message box.
    s.startUp = kn::kNoLanguageLibrary;
    DialogDriver driver;
    driver.ExpectMessage(IDS_NO_LANGUAGE);
    kn::RunProgram(s);
    EXPECT_EQ(s.log, with({"startup"}));
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
  }
  {
    RecordedSteps s;
    s.startUp = -1;  // other failures end silently
    kn::RunProgram(s);
    EXPECT_EQ(s.log, with({"startup"}));
  }
}

TEST_F(StartDialog, GroupOnePathReachesTheMainWindow) {
  // The runner is a lambda without captures, which can still use a static. It is set to 0
  // separately because a static keeps its value when the test is repeated in one process.
  static int runs = 0;
  runs = 0;
  kn::SetMainWindowRunner([]() -> INT_PTR {
    ++runs;
    // The first run leaves the flag true and so asks for another main window; the second leaves it
    // false and the loop ends.
    g_console.ShowStartAgain = runs == 1;  // first run: a language change
    return IDOK;
  });
  // Only the two dialog steps are the real ones. Start-up and shutdown stay recorded, so the state
  // prepared by SetUp is not replaced.
  struct Steps : RecordedSteps {
    int RunStartDialog() override { return kn::ProgramSteps::RunStartDialog(); }
    int RunMainWindow() override { return kn::ProgramSteps::RunMainWindow(); }
  } s;
  DialogDriver driver;
  // One start dialog is expected for two main windows, as the repeat does not go back to it.
  driver.Expect(IDD_LOGIN, [](DialogProbe& d) { d.Click(IDOK); });
  kn::RunProgram(s);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(s.log.back(), "runlog");
  // Without a runner the main window step returns 0. Taking the runner out also keeps it from
  // later tests.
  kn::SetMainWindowRunner(nullptr);
  EXPECT_EQ(kn::RunMainWindow(), 0);
}

}  // namespace

namespace {

// Start-up over a real program folder: the plug-ins present decide what is offered and
// listed.
TEST_F(StartDialog, PluginsPresentDecideTheOffersAndTheAboutBox) {
  // Releases what SetUp loaded before start-up is run over another folder.
  kn::FreePlugins();
  std::wstring dir = MakeFolder(
      "plugins", {{L"LangEng.dll", kn_test::StageFile("LangEng.dll")},
                  {L"res_ang.dll", kn_test::StageFile("res_ang.dll")},
                  {L"cipher.dll", kn_test::StageFile("cipher.dll")},
                  {L"protocol.dll", kn_test::StageFile("protocol.dll")},
                  {L"func.ini", kn_test::Widen(kn_test::SourceFile("tests/console/fixtures/ini/func_all.ini"))}});
  ASSERT_EQ(kn::StartUpIn(dir), 0);
  kn::SetSerialCommKey(HKEY_CURRENT_USER, kTestKey);
  // Set after start-up so that the offers of the current group are the ones examined.
  g_console.Group = 1;
  DialogDriver driver;
  // Without uartlink, bl, net and bench only offline work is left.
  driver.Expect(IDD_LOGIN, [](DialogProbe& d) {
    EXPECT_EQ(d.Items(IDC_LINK_LIST), (std::vector<std::wstring>{L"Offline"}));
    d.Click(IDCANCEL);
  });
  EXPECT_EQ(kn::RunStartDialog(), 0);
  // Only cipher and protocol count as plug-ins; the two resource libraries in the folder are not
  // listed.
  ASSERT_EQ(g_console.LoadedPluginCount, 2);
  driver.Expect(IDD_ABOUT, [](DialogProbe& d) {
    EXPECT_EQ(d.Items(IDC_ABOUT_PLUGINS), (std::vector<std::wstring>{L"cipher", L"protocol"}));
    // The versions come from the real libraries, so the test checks the form and not the number.
    EXPECT_EQ(d.Cell(IDC_ABOUT_PLUGINS, 0, 1).substr(0, 1), L"V");
    d.Click(IDOK);
  });
  kn::RunAboutBox();
  std::u16string v = kn::FormatPluginVersion(g_console.LoadedPluginTable[1].version);
  // V, one digit, the point and two digits make 5 characters, which holds for versions below 1000.
  EXPECT_EQ(std::wstring(v.begin(), v.end()).size(), 5u);
  // TearDown does not close the run log, so the test does it here.
  kn::CloseRunLog();
}

}  // namespace
