// The plug-in host against real libraries: fake plug-ins built here, LangEng, and a
// resource-only stand-in for the legacy libraries.
#include <gtest/gtest.h>

#include "console/core/plugin_host.h"
#include "console/core/win/plugins_win.h"
#include "console/lang/lang_ids.h"
#include "console/win/program_folder.h"
#include "framework/app.h"
#include "framework/strings.h"

using namespace kn;
using kn_test::FixtureDll;
using kn_test::StageFile;

namespace {

using Files = std::vector<std::pair<std::wstring, std::wstring>>;

// Pairs each file name in the program folder with the file that supplies it. Every plug-in is the
// same fixture library under another name. The other tests start from this set and swap or drop
// entries.
Files AllGood() {
  Files f;
  for (const PluginSpec& s : kPluginSpecs)
    f.push_back({std::wstring(s.baseName) + L".dll", FixtureDll("fixture_plugin_good.dll")});
  f.push_back({L"LangEng.dll", StageFile("LangEng.dll")});
  f.push_back({L"res_lus.dll", FixtureDll("fixture_resources.dll")});  // probed as Res_Lus
  return f;
}

void Replace(Files& files, const std::wstring& name, const std::wstring& source) {
  for (auto& f : files)
    if (f.first == name) f.second = source;
}
void Remove(Files& files, const std::wstring& name) {
  std::erase_if(files, [&](const auto& f) { return f.first == name; });
}

// GetModuleHandleW adds no reference, so asking does not keep the library loaded. The full path
// keeps same-named libraries from other test folders apart.
bool Loaded(const std::wstring& path) { return GetModuleHandleW(path.c_str()) != nullptr; }

std::wstring ModuleName(HINSTANCE m) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(m, path, MAX_PATH);
  std::wstring p = path;
  // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
  return p.substr(p.rfind(L'\\') + 1);
}

// Loads a prepared folder into a fresh state and host. A test sets Group before calling Load,
// because the language is settled during loading.
class DllHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // All flags start on, so a 0 found later was cleared by loading.
    for (int i = 0; i < kFunctionCount; ++i) s.FunctionFlags[i] = 1;
    s.Group = 1;
    // The resource handle belongs to the whole process, so it is saved here and put back in
    // TearDown for the tests that follow.
    before = AfxGetResourceHandle();
  }
  void TearDown() override {
    // One test has already called FreePlugins by itself, so a second call on the same host must do
    // no harm.
    FreePlugins(host, loader);
    AfxSetResourceHandle(before);
  }
  int Load(const std::string& name, const Files& files) {
    folder = kn_test::ConsoleFolder(name, files);
    wcscpy(s.ProgramFolder, folder.c_str());
    return LoadPlugins(s, host, loader);
  }
  std::vector<int> Flags() { return std::vector<int>(s.FunctionFlags, s.FunctionFlags + kFunctionCount); }
  ConsoleState s{};
  PluginHost host{};
  Win32ModuleLoader loader;
  std::wstring folder;
  HINSTANCE before = nullptr;
};

TEST_F(DllHost, GoodLibrariesAreAcceptedAndLangEngBecomesTheResourceModule) {
  ASSERT_EQ(Load("host_good", AllGood()), 0);
  ASSERT_EQ(s.LoadedPluginCount, 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(s.LoadedPluginTable[i].name, kPluginSpecs[i].baseName);
    // The seven files are copies of one library, yet each must report 900 plus the kind of its own
    // entry.
    EXPECT_EQ(s.LoadedPluginTable[i].version, int32_t(900 + kPluginSpecs[i].kind));
    EXPECT_TRUE(host.plugins[i].accepted);
  }
  EXPECT_EQ(Flags(), std::vector<int>(12, 1));
  EXPECT_EQ(std::vector<int>(s.LanguagePresent, s.LanguagePresent + 3), (std::vector<int>{1, 0, 0}));
  // Res_Lus fills slot 1 and, in a later test, Res_Sin fills slot 2.
  EXPECT_EQ(std::vector<int>(s.LegacyLanguagePresent, s.LegacyLanguagePresent + 3), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(s.CurLanguage, 0);
  EXPECT_EQ(AfxGetResourceHandle(), static_cast<HINSTANCE>(host.languageModule));
  EXPECT_EQ(ModuleName(AfxGetResourceHandle()), L"LangEng.dll");
  // Loading without a module goes through the current resource handle, so equal texts show that
  // the handle was switched. The next check is needed because two empty texts would be equal as
  // well.
  EXPECT_EQ(fw::LoadResString(IDS_UNKNOWN_MODEL),
            fw::LoadResString(static_cast<HINSTANCE>(host.languageModule), IDS_UNKNOWN_MODEL));
  EXPECT_FALSE(fw::LoadResString(IDS_UNKNOWN_MODEL).empty());
  // The probe freed the legacy library again.
  EXPECT_FALSE(Loaded(folder + L"res_lus.dll"));
}

TEST_F(DllHost, RefusedLibrariesStayLoadedAndClearTheirFlags) {
  Files files = AllGood();
  Replace(files, L"net.dll", FixtureDll("fixture_plugin_wrongcount.dll"));
  Replace(files, L"bl.dll", FixtureDll("fixture_plugin_nullslot.dll"));
  Replace(files, L"uartlink.dll", FixtureDll("fixture_plugin_noexport.dll"));
  Replace(files, L"bench.dll", FixtureDll("fixture_plugin_wrongkind.dll"));
  Remove(files, L"nmea.dll");
  // Refused or absent plug-ins do not fail the start; they only cost their functions.
  ASSERT_EQ(Load("host_refused", files), 0);

  // The loaded table holds just the accepted plug-ins, packed from 0, while host.plugins keeps a
  // fixed slot for each plug-in.
  ASSERT_EQ(s.LoadedPluginCount, 2);
  EXPECT_STREQ(s.LoadedPluginTable[0].name, L"cipher");
  EXPECT_STREQ(s.LoadedPluginTable[1].name, L"protocol");
  // uartlink: 1 2 6 7 11; bl: 3; net: 4 5; bench: 6 7; nmea: 11.
  EXPECT_EQ(Flags(), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0}));
  for (const wchar_t* name : {L"net.dll", L"bl.dll", L"uartlink.dll", L"bench.dll"})
    EXPECT_TRUE(Loaded(folder + name)) << "refused library unloaded";
  EXPECT_EQ(host.plugins[PluginNmea].module, nullptr);
  // The module of net.dll is still loaded, but a refused plug-in hands out no functions.
  EXPECT_EQ(PluginFunction<void (*)()>(PluginNet, 0), nullptr);

  // Refused libraries are released here too, so the host has to keep their handles after refusing
  // them.
  FreePlugins(host, loader);
  for (const wchar_t* name : {L"net.dll", L"bl.dll", L"uartlink.dll", L"bench.dll", L"protocol.dll", L"LangEng.dll"})
    EXPECT_FALSE(Loaded(folder + name)) << "still loaded after FreePlugins";
  EXPECT_TRUE(Loaded(folder + L"cipher.dll")) << "the cipher stays until the process ends";
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
}

TEST_F(DllHost, WithoutLegacyLibrariesStartUpFails) {
  Files files = AllGood();
  Remove(files, L"res_lus.dll");
  // LangEng is in the folder, but with no legacy library found loading stops with -999 before a
  // language library is taken.
  EXPECT_EQ(Load("host_no_legacy", files), -999);
  EXPECT_EQ(host.languageModule, nullptr);
}

TEST_F(DllHost, NamesMatchWithoutRegardToCase) {
  // The folder holds only two of the plug-ins, which is enough for a result of 0 and a count of 2.
  Files files;
  files.push_back({L"CIPHER.DLL", FixtureDll("fixture_plugin_good.dll")});
  files.push_back({L"Protocol.Dll", FixtureDll("fixture_plugin_good.dll")});
  files.push_back({L"langeng.dll", StageFile("LangEng.dll")});
  files.push_back({L"RES_SIN.DLL", FixtureDll("fixture_resources.dll")});
  ASSERT_EQ(Load("host_case", files), 0);
  EXPECT_EQ(s.LoadedPluginCount, 2);
  EXPECT_EQ(s.LegacyLanguagePresent[2], 1);
  EXPECT_NE(host.languageModule, nullptr);
}

TEST_F(DllHost, LegacyGroupWhoseSettledLibraryIsMissingReports) {
  // Group 0 settles on Portuguese (the only legacy language), but LangPor is absent.
  s.Group = 0;
  EXPECT_EQ(Load("host_settled_missing", AllGood()), -999);
  // The settled language stays in the state even though loading its library failed. The same files
  // with Group 1 settle on 0 and succeed.
  EXPECT_EQ(s.CurLanguage, 1);
  EXPECT_EQ(host.languageModule, nullptr);
  // The program's own resources serve the message.
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
}

TEST_F(DllHost, LegacyGroupLoadsTheConsoleLibraryOfTheSettledLanguage) {
  Files files = AllGood();
  files.push_back({L"LangPor.dll", FixtureDll("fixture_resources.dll")});
  s.Group = 0;
  ASSERT_EQ(Load("host_legacy_por", files), 0);
  EXPECT_EQ(s.CurLanguage, 1);
  EXPECT_EQ(ModuleName(AfxGetResourceHandle()), L"LangPor.dll");
  // Changing the language swaps the libraries.
  s.CurLanguage = 0;
  // The old library must be released as well as replaced, or LangPor would stay loaded beside
  // LangEng.
  ASSERT_EQ(LoadLanguageLibrary(s, host, loader), 0);
  EXPECT_EQ(ModuleName(AfxGetResourceHandle()), L"LangEng.dll");
  EXPECT_FALSE(Loaded(folder + L"LangPor.dll"));
}

}  // namespace
