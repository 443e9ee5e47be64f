#pragma once
// String table access through the current resource module (AfxGetResourceHandle).
#include <windows.h>

#include <string>

namespace fw {

// Text of a string id of the current resource module; empty when it has none.
std::wstring LoadResString(UINT id);
// The same from a given module.
std::wstring LoadResString(HINSTANCE module, UINT id);
// Copies the text into dest (capacity characters, always terminated); returns its length.
int LoadResString(UINT id, wchar_t* dest, int capacity);

}  // namespace fw
