#pragma once
// A plug-in DLL loaded by path and entered the way the console does: Dll_MainEntry fills
// the record. Call through ASSERT_NO_FATAL_FAILURE; the caller frees *dll.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "plugins/plugin_api.h"

namespace kn_test {

// `record` may carry what the entry reads (the resource module).
inline void LoadPlugin(const std::wstring& path, HMODULE* dll, PluginRecord* record) {
  *dll = LoadLibraryW(path.c_str());
  ASSERT_NE(*dll, nullptr);
  auto entry = reinterpret_cast<DllMainEntryFn>(GetProcAddress(*dll, "Dll_MainEntry"));
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry(record), 0);
}

}  // namespace kn_test
