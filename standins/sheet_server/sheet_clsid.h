#pragma once
// The stand-in's class id (its own, registered by the tests).
#include <windows.h>

inline constexpr CLSID kSheetServerClsid = {
    0x6c1e2a4b, 0x9f3d, 0x4e7a, {0x8b, 0x21, 0x5d, 0x0c, 0x3f, 0x9a, 0x7e, 0x14}};
inline constexpr wchar_t kSheetServerClsidText[] = L"{6C1E2A4B-9F3D-4E7A-8B21-5D0C3F9A7E14}";
