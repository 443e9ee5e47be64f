// Settings read from and written to real INI files through the private-profile functions.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "console/core/console_state.h"
#include "console/core/win/settings_files.h"
#include "console/win/program_folder.h"

using namespace kn;

namespace {

// One set of INI files and the state expected after reading them. The rows fill the fields by
// position, so a new field has to go into every row at the same place.
struct IniCase {
  const char* name;
  const char* func;  // fixture or null for none
  const char* ksq;
  // Decides whether flag 10 survives, provided func.ini switched it on.
  bool helpPresent;
  // expected
  int group, curFunc, svrPort, comPort, uartSpeed, curLanguage, posFullScreen, posFocusLatest;
  std::vector<int> listItems;  // ListItemCnt = size
  std::vector<int> flags;      // FunctionFlags after CheckOptionalFiles
  int syncDateTime;
};

const std::vector<int> kNoFlags(12, 0);
const std::vector<int> kUartUsb = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Index 9 is the upgrade function, which is off because no case puts AutoUpgrade.exe in the
// folder. Index 10 is help and stays on only when Help.chm is there.
const std::vector<int> kAllButUpgrade = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1};

class SettingsFromIni : public ::testing::TestWithParam<IniCase> {};

TEST_P(SettingsFromIni, DefaultsAndClamps) {
  const IniCase& c = GetParam();
  std::vector<std::pair<std::wstring, std::wstring>> files;
  if (c.func) files.push_back({L"func.ini", kn_test::FixtureIni(c.func)});
  if (c.ksq) files.push_back({L"ksq.ini", kn_test::FixtureIni(c.ksq)});
  // Any file will do as Help.chm, because only its presence counts.
  if (c.helpPresent) files.push_back({L"Help.chm", kn_test::FixtureIni("func_all.ini")});
  std::wstring folder = kn_test::ConsoleFolder(std::string("ini_") + c.name, files);

  // g_console is shared by all tests in the program, so values from an earlier case must be
  // cleared. ProgramFolder is set after that and before reading, since it tells the reader where
  // the INI files are.
  ClearConsoleState(g_console);
  wcscpy(g_console.ProgramFolder, folder.c_str());
  ReadSettings();
  // This has to follow ReadSettings: it takes away flags that func.ini switched on when the file
  // they need is absent.
  CheckOptionalFiles();
  const ConsoleState& s = g_console;
  EXPECT_EQ(s.Group, c.group);
  EXPECT_EQ(s.CurFunc, c.curFunc);
  EXPECT_EQ(s.SvrPort, c.svrPort);
  EXPECT_EQ(s.ComPort, c.comPort);
  EXPECT_EQ(s.UartSpeed, c.uartSpeed);
  EXPECT_EQ(s.CurLanguage, c.curLanguage);
  EXPECT_EQ(s.PosFullScreen, c.posFullScreen);
  EXPECT_EQ(s.PosFocusLatest, c.posFocusLatest);
  EXPECT_EQ(s.ListItemCnt, int(c.listItems.size()));
  // The count is checked first, and only that many entries are compared.
  EXPECT_EQ(std::vector<int>(s.ListItems, s.ListItems + c.listItems.size()), c.listItems);
  EXPECT_EQ(std::vector<int>(s.FunctionFlags, s.FunctionFlags + 12), c.flags);
  EXPECT_EQ(s.SyncDateTime, c.syncDateTime);
  // The same table is expected in every case, with or without INI files, so it does not depend on
  // the settings.
  EXPECT_EQ(std::vector<int>(s.StartDialogLinkTable, s.StartDialogLinkTable + 12),
            (std::vector<int>{1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}));
}

// After the two file names and the help switch, the numbers are group, function, server port, COM
// port, speed, language, full screen and focus latest; then come the list, the flags and the date
// sync. Two rows share ksq_saved.ini and show the settling: with all link types offered function 3
// is kept, with only 1 and 2 offered it becomes 1. In TooManyColumns the list falls back to its
// four defaults while function 7 and language 2 from the file are kept, so one bad entry does not
// reset the rest.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, SettingsFromIni,
    ::testing::Values(
        // No files: every default, no link type offered.
        IniCase{"NoFiles", nullptr, nullptr, false, 1, 12, 0, 1, 115200, 0, 0, 1, {4, 1, 2, 50}, kNoFlags, 0},
        // Group 5 -> 1, CurFunc 9 -> none -> first enabled, CurLanguage 7 -> 0, ListItemCnt 0.
        IniCase{"Clamps",
                "func_uart_usb.ini",
                "ksq_clamps.ini",
                false,
                1,
                1,
                0,
                1,
                115200,
                0,
                0,
                1,
                {4, 1, 2, 50},
                kUartUsb,
                1},
        // Saved values kept, CurLanguage 3 kept for the plug-in host, missing list items 0;
        // Help stays with Help.chm, AutoUpgrade goes without AutoUpgrade.exe.
        IniCase{"SavedValues",
                "func_all.ini",
                "ksq_saved.ini",
                true,
                0,
                3,
                7000,
                4,
                9600,
                3,
                1,
                0,
                {12, 0, 0},
                kAllButUpgrade,
                0},
        // Bluetooth saved but only UART and USB offered: the first offered.
        IniCase{"SavedNotOffered",
                "func_uart_usb.ini",
                "ksq_saved.ini",
                false,
                0,
                1,
                7000,
                4,
                9600,
                3,
                1,
                0,
                {12, 0, 0},
                kUartUsb,
                1},
        IniCase{"Negatives",
                "func_uart_usb.ini",
                "ksq_negative.ini",
                false,
                1,
                1,
                0,
                1,
                115200,
                0,
                0,
                1,
                {4, 1, 2, 50},
                kUartUsb,
                1},
        IniCase{"TooManyColumns",
                "func_all.ini",
                "ksq_too_many.ini",
                false,
                1,
                7,
                0,
                1,
                115200,
                2,
                0,
                1,
                {4, 1, 2, 50},
                {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1},
                0}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads in binary mode, so line ends stay as stored. A file that cannot be opened gives an empty
// text. Each wide character is narrowed to one char, so the path has to be plain ASCII.
std::string ReadText(const std::wstring& path) {
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file is shared with another program, so writing must change only the keys owned here and
// leave other keys, sections and comments as they were.
TEST(SettingsWrite, KeepsForeignKeysOfTheSharedFile) {
  std::wstring folder = kn_test::ConsoleFolder("ini_write", {{L"ksq.ini", kn_test::FixtureIni("ksq_shared.ini")}});
  ClearConsoleState(g_console);
  wcscpy(g_console.ProgramFolder, folder.c_str());
  g_console.CurFunc = 5;
  g_console.SvrPort = 8123;
  g_console.ComPort = 7;
  g_console.UartSpeed = 57600;
  g_console.Group = 0;
  g_console.CurLanguage = 1;
  g_console.ListItemCnt = 2;
  g_console.ListItems[0] = 3;
  g_console.ListItems[1] = 9;
  g_console.PosFullScreen = 1;
  // Each writer stores its own group of keys, so all four are needed to save the whole state.
  // PosFocusLatest is not set above and is written as the cleared state left it.
  WriteLinkSettings();
  WriteListItems();
  WritePosFullScreen();
  WritePosFocusLatest();

  std::string text = ReadText(folder + L"ksq.ini");
  for (const char* kept :
       {"; written by both consoles", "LegacyOnly=abc", "[LEGACY]", "WindowPos=10,20", "ColumnWidths=80,90"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  // The old version must be replaced in place, not left beside the new one.
  EXPECT_EQ(text.find("PacketVersion=410"), std::string::npos);

  // Read back through the readers: the values just written.
  ReadSettings();
  // The folder has no func.ini, so no function is enabled, and yet 5 comes back. ReadSettings does
  // not settle the function by itself; in the cases above that is done by the time
  // CheckOptionalFiles returns.
  EXPECT_EQ(g_console.CurFunc, 5);
  EXPECT_EQ(g_console.SvrPort, 8123);
  EXPECT_EQ(g_console.ComPort, 7);
  EXPECT_EQ(g_console.UartSpeed, 57600);
  EXPECT_EQ(g_console.Group, 0);
  EXPECT_EQ(g_console.CurLanguage, 1);
  EXPECT_EQ(g_console.ListItemCnt, 2);
  EXPECT_EQ(g_console.ListItems[1], 9);
  EXPECT_EQ(g_console.PosFullScreen, 1);
  // A missing key would read as the default 1, so the 0 shows that a value is stored.
  EXPECT_EQ(g_console.PosFocusLatest, 0);
  const std::wstring ksq = folder + L"ksq.ini";
  // PacketVersion was not set in the state: the writer stores 420 whatever the state holds.
  EXPECT_EQ(GetPrivateProfileIntW(L"CONFIG", L"PacketVersion", 0, ksq.c_str()), 420u);
  wchar_t foreign[32];
  GetPrivateProfileStringW(L"CONFIG", L"LegacyOnly", L"", foreign, 32, ksq.c_str());
  EXPECT_STREQ(foreign, L"abc");
}

}  // namespace
