/*
 * Checks each plug-in library in a table by loading it and calling its entry directly. The table
 * feeds one parameterised test, which first reads the module's export directory, then lets the
 * entry fill a pre-patterned record twice and compares kind, version, count and slots with the
 * table row. The pattern reveals writes outside the slots the entry owns.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "plugins/plugin_api.h"
#include "support/paths.h"

namespace {

struct Expected {
  const char* file;
  uint32_t kind, version, count;
};

// Every plug-in library of the system with the values its entry must write.
const Expected kPlugins[] = {
    {"cipher.dll", 7, 101, 3}, {"protocol.dll", 4, 117, 6}, {"uartlink.dll", 1, 110, 3},
    {"net.dll", 2, 101, 5},    {"bl.dll", 3, 104, 8},       {"bench.dll", 6, 104, 7},
};

// Names exported by a loaded module, with their ordinals.
std::vector<std::pair<std::string, DWORD>> Exports(HMODULE m) {
  // An HMODULE is the address the image is mapped at, so each RVA below becomes a pointer by
  // adding it to base.
  auto base = reinterpret_cast<const uint8_t*>(m);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto& dirEntry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::vector<std::pair<std::string, DWORD>> out;
  if (!dirEntry.VirtualAddress) return out;
  auto dir = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dirEntry.VirtualAddress);
  auto names = reinterpret_cast<const DWORD*>(base + dir->AddressOfNames);
  auto ords = reinterpret_cast<const WORD*>(base + dir->AddressOfNameOrdinals);
  // names and ords run in parallel; an entry of ords is an index into the function table, and
  // adding dir->Base gives the ordinal: Base 1 and index 0 give 1.
  for (DWORD i = 0; i < dir->NumberOfNames; ++i)
    out.emplace_back(reinterpret_cast<const char*>(base + names[i]), dir->Base + ords[i]);
  // An export by ordinal alone has no name; the placeholder raises the size, so the caller's check
  // for one export fails.
  if (dir->NumberOfFunctions != dir->NumberOfNames) out.emplace_back("<unnamed>", 0);
  return out;
}

class PluginEntry : public ::testing::TestWithParam<Expected> {};

TEST_P(PluginEntry, OnlyExportFillsKindVersionCountAndSlotsOnly) {
  const Expected& e = GetParam();
  const std::wstring path = kn_test::StageFile(e.file);
  HMODULE dll = LoadLibraryW(path.c_str());
  ASSERT_NE(dll, nullptr) << e.file;

  auto exports = Exports(dll);
  ASSERT_EQ(exports.size(), 1u) << e.file;
  EXPECT_EQ(exports[0].first, "Dll_MainEntry");
  EXPECT_EQ(exports[0].second, 1u);

  auto entry = reinterpret_cast<DllMainEntryFn>(GetProcAddress(dll, "Dll_MainEntry"));
  ASSERT_NE(entry, nullptr);
  PluginRecord rec;
  std::memset(&rec, 0xA5, sizeof rec);
  rec.resourceModule = GetModuleHandleW(nullptr);  // the bench plug-in reads it
  PluginRecord first;
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(entry(&rec), 0);
    EXPECT_EQ(rec.kind, e.kind);
    EXPECT_EQ(rec.version, e.version);
    ASSERT_EQ(rec.count, e.count);
    for (uint32_t i = 0; i < e.count; ++i) EXPECT_NE(rec.slots[i], nullptr) << "slot " << i;
    // From the first unused slot up to resourceModule the fill must survive; with count 3 the scan
    // starts at slots[3].
    const auto* tail = reinterpret_cast<const uint8_t*>(&rec.slots[e.count]);
    const auto* end = reinterpret_cast<const uint8_t*>(&rec.resourceModule);
    for (; tail < end; ++tail) ASSERT_EQ(*tail, 0xA5) << "wrote past its slots";
    EXPECT_EQ(rec.resourceModule, GetModuleHandleW(nullptr));
    if (call == 0)
      first = rec;
    else
      EXPECT_EQ(std::memcmp(&first, &rec, sizeof rec), 0) << "second call differs";
  }
  FreeLibrary(dll);
}

INSTANTIATE_TEST_SUITE_P(All, PluginEntry, ::testing::ValuesIn(kPlugins), [](const auto& info) {
  // gtest names may not contain a dot, so "cipher.dll" becomes "cipher".
  std::string n = info.param.file;
  return n.substr(0, n.find('.'));
});

}  // namespace
