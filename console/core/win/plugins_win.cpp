/*
 * Implements the module loader with Win32 calls and binds the plug-in functions to the global
 * state, host and one static loader.
 */
#include "console/core/win/plugins_win.h"

#include "framework/app.h"

namespace kn {

void* Win32ModuleLoader::Load(const std::wstring& path) {
  // A full path only: never the search path. No error boxes for broken files.
  UINT before = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The altered search path makes Windows look for the library's own dependencies in its folder
  // first, which needs a full path.
  HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // The error mode is process-wide, so the previous one is put back whether or not loading
  // succeeded.
  SetErrorMode(before);
  return m;
}

void Win32ModuleLoader::Free(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

DllMainEntryFn Win32ModuleLoader::FindEntry(void* module) {
  return reinterpret_cast<DllMainEntryFn>(GetProcAddress(static_cast<HMODULE>(module), "Dll_MainEntry"));
}

void* Win32ModuleLoader::ResourceModule() { return AfxGetResourceHandle(); }

void Win32ModuleLoader::SetResourceModule(void* module) { AfxSetResourceHandle(static_cast<HINSTANCE>(module)); }

namespace {
Win32ModuleLoader g_loader;
}

int LoadPlugins() { return LoadPlugins(g_console, g_plugins, g_loader); }
int LoadLanguageLibrary() { return LoadLanguageLibrary(g_console, g_plugins, g_loader); }
void FreePlugins() { FreePlugins(g_plugins, g_loader); }

}  // namespace kn
