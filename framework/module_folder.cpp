/*
 * Finds the folder of the module that contains this code, with its trailing backslash, or gives an
 * empty string.
 */
#include "framework/module_folder.h"

#include <windows.h>

#include <vector>

namespace fw {

std::wstring ModuleFolder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ModuleFolder), &self);
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(self, buf.data(), DWORD(buf.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means a cut path, so the buffer doubles: 260, 520 and so
    // on.
    if (n < buf.size()) {
      std::wstring path(buf.data(), n);
      const size_t slash = path.find_last_of(L'\\');
      return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace fw
