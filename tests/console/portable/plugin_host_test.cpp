/*
 * Tests how plug-ins and the language library are loaded, accepted, refused and freed, without
 * real libraries. FakeLoader takes the place of the system loader: Load hands out the address of a
 * FakeLibrary, FindEntry remembers which one is being asked, and Entry fills the caller's record
 * from it. The loader also logs loads and frees, so tests can check their order. The Host fixture
 * holds the console state, the plug-in host and the loader, and the tables replace or remove
 * single libraries before LoadPlugins runs.
 */
#include "console/core/plugin_host.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kn;

namespace {

// Only its address matters here: it makes a slot non-null.
void KN_CDECL AnySlot() {}

// What a fake library's entry writes.
struct FakeLibrary {
  bool hasEntry = true;
  uint32_t kind = 0, count = 0;
  // Index of the slot to leave null; -1 matches no index, so every slot is filled.
  int nullSlot = -1;
  uint32_t version = 0;
};

// Libraries by base name; the entry of whichever library is being called reads from here.
class FakeLoader : public ModuleLoader {
 public:
  std::map<std::wstring, FakeLibrary> files;
  std::set<std::wstring> unloadable;  // present but fails to load
  std::vector<std::wstring> loads, frees;
  std::set<void*> loaded;
  void* resource = reinterpret_cast<void*>(0x500);
  void* benchSawResource = nullptr;
  std::map<void*, std::wstring> names;

  // Entry is a plain function without a context argument, so it finds its loader and library
  // through these two statics. SetUp sets the first and FindEntry the second, which means an entry
  // must be called before the next FindEntry.
  static FakeLoader* current;
  static FakeLibrary* calling;

  static std::wstring Base(const std::wstring& path) {
    // Cuts the folder and a four-character ending: C:\Prog\net.dll gives net.dll, then net.
    std::wstring b = path.substr(path.rfind(L'\\') + 1);
    return b.substr(0, b.size() - 4);
  }
  void* Load(const std::wstring& path) override {
    EXPECT_EQ(path.rfind(L"C:\\Prog\\", 0), 0u) << "not by full path";
    std::wstring base = Base(path);
    // Logged before the checks below, so failed attempts appear in the load order too.
    loads.push_back(base);
    if (!files.count(base) || unloadable.count(base)) return nullptr;
    // The element's address serves as the module handle. A std::map keeps it valid while other
    // elements are added or erased.
    void* m = &files[base];
    loaded.insert(m);
    names[m] = base;
    return m;
  }
  void Free(void* m) override {
    // names keeps its entry after a free, so a test can still turn an old handle into a name.
    frees.push_back(names[m]);
    loaded.erase(m);
  }
  DllMainEntryFn FindEntry(void* m) override {
    auto* lib = static_cast<FakeLibrary*>(m);
    if (!lib->hasEntry) return nullptr;
    calling = lib;
    return &Entry;
  }
  void* ResourceModule() override { return resource; }
  void SetResourceModule(void* m) override { resource = m; }

  static int KN_STDCALL Entry(PluginRecord* r) {
    FakeLibrary* lib = calling;
    // Taken on entry, since it shows what the host had put into the record before the call.
    if (lib->kind == PluginKindBench) current->benchSawResource = r->resourceModule;
    r->kind = lib->kind;
    r->version = lib->version;
    r->count = lib->count;
    // Slots from count upwards are left as they were, just as a real library would leave them; the
    // test of a reused record depends on that.
    for (uint32_t i = 0; i < lib->count; ++i) r->slots[i] = int(i) == lib->nullSlot ? nullptr : &AnySlot;
    return 0;
  }

  // Every plug-in, well formed, and all six language libraries.
  void AddAll() {
    for (const PluginSpec& s : kPluginSpecs) files[s.baseName] = {true, s.kind, s.count, -1, 100 + s.kind};
    for (const wchar_t* n : {L"LangEng", L"LangPor", L"LangChn", L"Res_Ang", L"Res_Lus", L"Res_Sin"})
      files[n] = {false};
  }
};
FakeLoader* FakeLoader::current = nullptr;
FakeLibrary* FakeLoader::calling = nullptr;

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeLoader::current = &loader;
    wcscpy(s.ProgramFolder, L"C:\\Prog\\");
    s.Group = 1;
    // All flags start at 1, so a flag cleared by a refused plug-in stands out.
    for (int i = 0; i < kFunctionCount; ++i) s.FunctionFlags[i] = 1;
  }
  std::vector<std::wstring> Accepted() {
    std::vector<std::wstring> out;
    for (int i = 0; i < s.LoadedPluginCount; ++i) out.push_back(s.LoadedPluginTable[i].name);
    return out;
  }
  std::vector<int> Flags() { return std::vector<int>(s.FunctionFlags, s.FunctionFlags + kFunctionCount); }
  ConsoleState s{};
  PluginHost host{};
  FakeLoader loader;
};

TEST_F(Host, LoadsInOrderAcceptsEveryGoodPluginAndTheLanguage) {
  loader.AddAll();
  ASSERT_EQ(LoadPlugins(s, host, loader), 0);
  // Seven plug-ins come first, then one probe of each of the six language libraries, then LangEng
  // a second time, to stay loaded as the language in use.
  EXPECT_EQ(loader.loads, (std::vector<std::wstring>{L"cipher", L"uartlink", L"bl", L"net", L"protocol", L"bench",
                                                     L"nmea", L"LangEng", L"LangPor", L"LangChn", L"Res_Ang",
                                                     L"Res_Lus", L"Res_Sin", L"LangEng"}));
  EXPECT_EQ(Accepted(),
            (std::vector<std::wstring>{L"cipher", L"uartlink", L"bl", L"net", L"protocol", L"bench", L"nmea"}));
  EXPECT_EQ(s.LoadedPluginTable[4].version, int32_t(100 + PluginKindProtocol));
  EXPECT_EQ(Flags(), std::vector<int>(12, 1));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.LanguagePresent[i], 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.LegacyLanguagePresent[i], 1);
  // Probes are freed at once; the chosen library is the resource module.
  EXPECT_EQ(loader.frees.size(), 6u);
  EXPECT_EQ(host.languageModule, &loader.files[L"LangEng"]);
  EXPECT_EQ(loader.resource, host.languageModule);
  // The self-test plug-in got the resource module current when it was loaded.
  EXPECT_EQ(loader.benchSawResource, reinterpret_cast<void*>(0x500));
  for (int i = 0; i < kPluginCount; ++i) EXPECT_TRUE(host.plugins[i].accepted) << i;
}

struct Refusal {
  const char* name;
  const wchar_t* plugin;
  // Not used when missing is true, since the file is then erased instead.
  FakeLibrary library;  // what it writes instead
  bool missing;
  // Indexes of the function flags that must drop to 0; the others must stay 1.
  std::vector<int> cleared;
};

// Host already derives from Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class RefusedPlugin : public Host, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedPlugin, StaysLoadedAndClearsItsFlags) {
  const Refusal& r = GetParam();
  loader.AddAll();
  if (r.missing)
    loader.files.erase(r.plugin);
  else
    loader.files[r.plugin] = r.library;
  // A refused or missing plug-in is no failure of the whole load: the result stays 0 and the other
  // six are accepted.
  ASSERT_EQ(LoadPlugins(s, host, loader), 0);

  std::vector<int> expected(12, 1);
  for (int f : r.cleared) expected[f] = 0;
  EXPECT_EQ(Flags(), expected);
  std::vector<std::wstring> accepted = Accepted();
  EXPECT_EQ(accepted.size(), 6u);
  for (const auto& a : accepted) EXPECT_NE(a, r.plugin);

  // The search has no end check, so the plug-in name in a row must occur in kPluginSpecs.
  int index = 0;
  while (kPluginSpecs[index].baseName != std::wstring(r.plugin)) ++index;
  EXPECT_FALSE(host.plugins[index].accepted);
  if (!r.missing) {
    EXPECT_TRUE(loader.loaded.count(host.plugins[index].module)) << "a refused library stays loaded";
    // The library may well have filled slot 0, but a refused plug-in must not hand out its
    // functions.
    EXPECT_EQ(PluginFunction<void (*)()>(PluginIndex(index), 0), nullptr);
  }
}

// The first row has net report 4 functions where 5 are expected, so flags 4 and 5 go to 0 and the
// other ten stay 1. A null slot, a wrong kind, no entry or an absent file leads to the same
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPlugin,
    ::testing::Values(Refusal{"NetWithFourFunctions", L"net", {true, PluginKindNet, 4}, false, {4, 5}},
                      Refusal{"BluetoothWithNullSlot", L"bl", {true, PluginKindBluetooth, 8, 5}, false, {3}},
                      Refusal{"UartNoExport", L"uartlink", {false}, false, {1, 2, 6, 7, 11}},
                      Refusal{
                          "ProtocolWrongKind", L"protocol", {true, PluginKindNet, 6}, false, {0, 1, 2, 3, 4, 5, 6, 7}},
                      Refusal{"CipherMissing", L"cipher", {}, true, {1, 2, 3, 4, 5, 6, 7}},
                      Refusal{"BenchWritesNothing", L"bench", {true, 0, 0}, false, {6, 7}},
                      Refusal{"NmeaMissing", L"nmea", {}, true, {11}},
                      Refusal{"NmeaNullSlot", L"nmea", {true, PluginKindNmea, 1, 0}, false, {11}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Host, ARecordThatHeldALargerTableIsReadOnlyUpToCount) {
  // bl (8 slots) runs before net (5): net's record still carries bl's higher slots.
  loader.AddAll();
  ASSERT_EQ(LoadPlugins(s, host, loader), 0);
  EXPECT_TRUE(host.plugins[PluginNet].accepted);
  // Copying the whole record would leave bl's slots 5 to 7 in net's table.
  for (int k = 5; k < kMaxPluginSlots; ++k) EXPECT_EQ(host.plugins[PluginNet].slots[k], nullptr);
}

struct Settling {
  const char* name;
  int group;
  int curLanguage;
  std::vector<const wchar_t*> present;
  int result;
  int settled;
  const wchar_t* loaded;  // language library that ends up loaded, or null
};

class LanguageSettling : public Host, public ::testing::WithParamInterface<Settling> {};

TEST_P(LanguageSettling, Table) {
  const Settling& c = GetParam();
  for (const PluginSpec& sp : kPluginSpecs) loader.files[sp.baseName] = {true, sp.kind, sp.count};
  for (const wchar_t* n : c.present) loader.files[n] = {false};
  s.Group = c.group;
  s.CurLanguage = c.curLanguage;
  EXPECT_EQ(LoadPlugins(s, host, loader), c.result);
  EXPECT_EQ(s.CurLanguage, c.settled);
  if (c.loaded) {
    ASSERT_NE(host.languageModule, nullptr);
    EXPECT_EQ(loader.names[host.languageModule], c.loaded);
    EXPECT_EQ(loader.resource, host.languageModule);
  } else {
    EXPECT_EQ(host.languageModule, nullptr);
  }
}

// Group 1 settles by the Lang libraries present and group 0 by the Res ones, but the library
// loaded is a Lang one in both. With group 0, saved language 3 and Res_Ang and Res_Sin present,
// languages 0 and 2 are available; 3 is not, so the highest, 2, is taken and LangChn loaded. A
// saved language that is present is kept. If either set is wholly absent the result is -999.
INSTANTIATE_TEST_SUITE_P(
    Table, LanguageSettling,
    ::testing::Values(
        Settling{"Group1SavedChineseOnlyEngPor", 1, 2, {L"LangEng", L"LangPor", L"Res_Lus"}, 0, 1, L"LangPor"},
        Settling{"Group0EnglishLegacyOnlyPortuguese", 0, 0, {L"LangEng", L"LangPor", L"Res_Lus"}, 0, 1, L"LangPor"},
        Settling{"OnlyLangLibraries", 1, 0, {L"LangEng", L"LangPor", L"LangChn"}, -999, 0, nullptr},
        Settling{"OnlyLegacyLibraries", 0, 0, {L"Res_Ang"}, -999, 0, nullptr},
        Settling{"SavedKept", 1, 1, {L"LangEng", L"LangPor", L"LangChn", L"Res_Ang"}, 0, 1, L"LangPor"},
        Settling{"SavedThreeTakesHighest", 1, 3, {L"LangEng", L"LangPor", L"Res_Sin"}, 0, 1, L"LangPor"},
        Settling{"SavedThreeLegacyGroup", 0, 3, {L"LangEng", L"LangChn", L"Res_Ang", L"Res_Sin"}, 0, 2, L"LangChn"},
        Settling{"Group1IgnoresLegacyPresence", 1, 0, {L"LangEng", L"Res_Sin"}, 0, 0, L"LangEng"},
        // The legacy group settles on a language whose console library is missing: this
        // is reported (message 107) instead of ending without a word.
        Settling{"SettledLibraryMissing", 0, 0, {L"LangEng", L"Res_Lus"}, -999, 1, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Host, PresentButUnloadableLanguageIsReported) {
  loader.AddAll();
  ASSERT_EQ(LoadPlugins(s, host, loader), 0);
  // Marked only after LoadPlugins, so the probe has already recorded the library as present and
  // the failure comes at the real load.
  loader.unloadable.insert(L"LangChn");
  s.CurLanguage = 2;
  EXPECT_EQ(LoadLanguageLibrary(s, host, loader), -999);
  EXPECT_EQ(host.languageModule, nullptr);
  EXPECT_EQ(loader.resource, nullptr);  // the program's own resources serve
  // The old language library is released even though its successor cannot be loaded.
  EXPECT_EQ(loader.frees.back(), L"LangEng");
}

TEST_F(Host, LanguageChangeFreesTheOldLibrary) {
  loader.AddAll();
  ASSERT_EQ(LoadPlugins(s, host, loader), 0);
  // The probes have already added frees, so the change is measured from this count.
  size_t frees = loader.frees.size();
  s.CurLanguage = 2;
  EXPECT_EQ(LoadLanguageLibrary(s, host, loader), 0);
  EXPECT_EQ(loader.frees.size(), frees + 1);
  EXPECT_EQ(loader.frees.back(), L"LangEng");
  EXPECT_EQ(loader.names[loader.resource], L"LangChn");
  EXPECT_FALSE(loader.loaded.count(&loader.files[L"LangEng"]));
}

TEST_F(Host, FreePluginsKeepsTheCipher) {
  loader.AddAll();
  loader.files[L"net"] = {true, PluginKindNet, 4};  // refused ones are freed too
  ASSERT_EQ(LoadPlugins(s, host, loader), 0);
  // Drops the frees of the language probes, leaving only those made by FreePlugins.
  loader.frees.clear();
  FreePlugins(host, loader);
  // The order differs from loading: net goes before bl, and the language library goes last.
  EXPECT_EQ(loader.frees,
            (std::vector<std::wstring>{L"uartlink", L"net", L"bl", L"protocol", L"bench", L"nmea", L"LangEng"}));
  EXPECT_EQ(loader.loaded.size(), 1u);
  EXPECT_TRUE(loader.loaded.count(&loader.files[L"cipher"]));
  EXPECT_EQ(host.languageModule, nullptr);
}

}  // namespace
