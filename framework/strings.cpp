/*
 * Finds a string by walking its resource block directly; the shorter forms add the current
 * resource module or a fixed buffer.
 */
#include "framework/strings.h"

#include "framework/app.h"

namespace fw {

std::wstring LoadResString(HINSTANCE module, UINT id) {
  if (!module) return {};
  // String tables come in blocks of 16 counted strings; block n holds ids 16(n-1)..16n-1.
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW((id >> 4) + 1), MAKEINTRESOURCEW(6));
  if (!res) return {};
  HGLOBAL loaded = LoadResource(module, res);
  DWORD size = SizeofResource(module, res);
  const auto* p = static_cast<const WCHAR*>(LockResource(loaded));
  if (!p) return {};
  const WCHAR* end = p + size / sizeof(WCHAR);
  // Id 101 lies in block 7 (101 / 16 + 1) behind 5 others; each is passed by its length word plus
  // that many characters.
  for (UINT i = 0; i < (id & 15); ++i) {
    if (p >= end) return {};
    p += 1 + *p;
  }
  if (p >= end) return {};
  size_t len = *p++;
  // A count reaching past the resource is cut at its end.
  if (len > size_t(end - p)) len = size_t(end - p);
  return std::wstring(p, len);
}

std::wstring LoadResString(UINT id) { return LoadResString(AfxGetResourceHandle(), id); }

int LoadResString(UINT id, wchar_t* dest, int capacity) {
  if (!dest || capacity <= 0) return 0;
  std::wstring s = LoadResString(id);
  size_t n = s.size() < size_t(capacity - 1) ? s.size() : size_t(capacity - 1);
  s.copy(dest, n);
  dest[n] = 0;
  return int(n);
}

}  // namespace fw
