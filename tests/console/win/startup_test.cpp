// StartUp in a program folder made like the stage, with fixture settings.
#include "console/core/win/startup.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/run_log.h"
#include "console/core/win/plugins_win.h"
#include "console/core/window_registry.h"
#include "console/lang/lang_ids.h"
#include "console/win/program_folder.h"
#include "framework/app.h"
#include "framework/strings.h"

using namespace kn;
using kn_test::FileExists;

namespace {

struct RealPlugin {
  const wchar_t* file;
  const wchar_t* name;
  int version;
} const kReal[] = {{L"cipher.dll", L"cipher", 101}, {L"uartlink.dll", L"uartlink", 110}, {L"bl.dll", L"bl", 104},
                   {L"net.dll", L"net", 101},       {L"protocol.dll", L"protocol", 117}, {L"bench.dll", L"bench", 104}};

using Files = std::vector<std::pair<std::wstring, std::wstring>>;

// Every real plug-in of the stage that is built, LangEng, a legacy stand-in, settings.
Files StageLike() {
  Files f;
  for (const RealPlugin& p : kReal) {
    std::string file(p.file, p.file + wcslen(p.file));
    if (FileExists(kn_test::StageFile(file))) f.push_back({p.file, kn_test::StageFile(file)});
  }
  f.push_back({L"LangEng.dll", kn_test::StageFile("LangEng.dll")});
  f.push_back({L"Res_Ang.dll", kn_test::FixtureDll("fixture_resources.dll")});
  f.push_back({L"func.ini", kn_test::FixtureIni("func_all.ini")});
  f.push_back({L"ksq.ini", kn_test::FixtureIni("ksq_saved.ini")});
  return f;
}

std::wstring OnlyLogFile(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"Log\\*.log").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return L"";
  std::wstring name = fd.cFileName;
  bool more = FindNextFileW(h, &fd);
  FindClose(h);
  return more ? L"<several>" : name;
}

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override { before = AfxGetResourceHandle(); }
  void TearDown() override {
    FreePlugins();
    CloseRunLog();
    AfxSetResourceHandle(before);
  }
  HINSTANCE before = nullptr;
};

TEST_F(StartUpTest, PreparesEverythingBeforeTheFirstDialog) {
  Files files = StageLike();
  std::wstring folder = kn_test::ConsoleFolder("startup_good", files);
  RemoveDirectoryW((folder + L"Position").c_str());
  g_console.CurFunc = 99;  // cleared first

  ASSERT_EQ(StartUpIn(folder), 0);
  const ConsoleState& s = g_console;
  EXPECT_STREQ(s.WindowTitle, L"VEK Konsol  - V4.20");
  EXPECT_EQ(s.PacketVersion, 420);
  EXPECT_STREQ(s.ProgramFolder, folder.c_str());
  std::tm base{};
  base.tm_year = 100;
  base.tm_mday = 1;
  base.tm_isdst = -1;
  EXPECT_EQ(s.TimeBase2000, int64_t(std::mktime(&base)));
  EXPECT_EQ(s.SessionList.elementSize, int32_t(sizeof(void*)));
  EXPECT_EQ(s.WindowRegistry.elementSize, int32_t(sizeof(WindowEntry)));
  EXPECT_NE(s.WindowRegistry.mutex, nullptr);

  // Settings (ksq_saved: Group 0, CurFunc 3, ...) with the offered link types.
  EXPECT_EQ(s.Group, 0);
  EXPECT_EQ(s.SvrPort, 7000);
  EXPECT_EQ(s.UartSpeed, 9600);
  EXPECT_EQ(s.ListItemCnt, 3);

  // Each real plug-in present is accepted with its version, in loading order.
  int expectedCount = 0;
  for (const RealPlugin& p : kReal) {
    bool present = false;
    for (const auto& f : files) present |= f.first == p.file;
    if (!present) continue;
    ++expectedCount;
    bool listed = false;
    for (int i = 0; i < s.LoadedPluginCount; ++i)
      if (wcscmp(s.LoadedPluginTable[i].name, p.name) == 0) {
        listed = true;
        EXPECT_EQ(s.LoadedPluginTable[i].version, p.version) << i;
      }
    EXPECT_TRUE(listed);
  }
  EXPECT_EQ(s.LoadedPluginCount, expectedCount);
  ASSERT_GE(expectedCount, 2) << "cipher and protocol are built";
  // Without the protocol plug-in no link type would be offered; with it, CurFunc settles.
  EXPECT_EQ(s.FunctionFlags[0], 1);

  // LangEng is the resource module (legacy Group 0 settles on English: Res_Ang present).
  EXPECT_EQ(s.CurLanguage, 0);
  EXPECT_FALSE(fw::LoadResString(IDS_NO_LANGUAGE).empty());
  EXPECT_EQ(fw::LoadResString(IDS_NO_LANGUAGE),
            fw::LoadResString(static_cast<HINSTANCE>(g_plugins.languageModule), IDS_NO_LANGUAGE));

  // Run log with its first line; lines go into it.
  std::wstring log = OnlyLogFile(folder);
  ASSERT_EQ(log.size(), 19u) << std::string(log.begin(), log.end());  // yyyymmdd_hhmmss.log
  EXPECT_EQ(std::string(s.RunLogPath),
            std::string(folder.begin(), folder.end()) + "Log\\" + std::string(log.begin(), log.end()));
  LogLine("frame %d", 42);
  std::ifstream in(s.RunLogPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind(" ****  VEK Konsol  - V4.20__", 0), 0u) << text.str();
  EXPECT_NE(text.str().find("started...  ****\r\n\r\n["), std::string::npos);
  EXPECT_NE(text.str().find("]  - frame 42\r\n"), std::string::npos);

  // Position folder and session stamp.
  EXPECT_TRUE(FileExists(folder + L"Position"));
  EXPECT_EQ(strlen(s.SessionStamp), 15u);
}

TEST_F(StartUpTest, NoLegacyLibraryStopsAfterThePlugins) {
  Files files = StageLike();
  std::erase_if(files, [](const auto& f) { return f.first == L"Res_Ang.dll"; });
  std::wstring folder = kn_test::ConsoleFolder("startup_no_legacy", files);
  RemoveDirectoryW((folder + L"Position").c_str());
  EXPECT_EQ(StartUpIn(folder), -999);
  // Nothing after the plug-ins was prepared; the run log was.
  EXPECT_EQ(g_console.WindowRegistry.elementSize, 0);
  EXPECT_FALSE(FileExists(folder + L"Position"));
  EXPECT_FALSE(OnlyLogFile(folder).empty());
}

TEST_F(StartUpTest, RunLogInAFolderWithAnAnsiName) {
  // A folder name outside ASCII but inside the ANSI code page: the log folder and file are
  // made under that very folder.
  wchar_t wide[2] = {};
  const char ansi[2] = {char(0x80), 0};  // the code page's character 0x80
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, 1, wide, 2), 1);
  std::wstring parent = kn_test::ConsoleFolder("startup_ansi", {});
  std::wstring folder = parent + L"prog" + wide + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  for (const auto& f : StageLike()) CopyFileW(f.second.c_str(), (folder + f.first).c_str(), FALSE);
  ASSERT_EQ(StartUpIn(folder), 0);
  std::wstring log = OnlyLogFile(folder);
  ASSERT_EQ(log.size(), 19u);
  std::ifstream in(g_console.RunLogPath, std::ios::binary);
  EXPECT_TRUE(in.good()) << g_console.RunLogPath;
}

}  // namespace
