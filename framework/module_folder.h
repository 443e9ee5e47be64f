#pragma once
// Where the module (program or DLL) holding this code lies: its settings files sit beside it.
#include <string>

namespace fw {
// Folder of the module this code is linked into, with its trailing backslash; empty when it
// cannot be told.
std::wstring ModuleFolder();
}  // namespace fw
