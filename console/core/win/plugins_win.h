#pragma once
// The plug-in host on Win32: libraries by full path from the program folder.
#include <windows.h>

#include "console/core/plugin_host.h"

namespace kn {

class Win32ModuleLoader : public ModuleLoader {
 public:
  void* Load(const std::wstring& path) override;
  void Free(void* module) override;
  DllMainEntryFn FindEntry(void* module) override;
  void* ResourceModule() override;
  void SetResourceModule(void* module) override;
};

// On g_console and g_plugins.
int LoadPlugins();
int LoadLanguageLibrary();
void FreePlugins();

}  // namespace kn
