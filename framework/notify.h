#pragma once
// Posted notifications: WM_USER+100 with a code in wParam and a heap copy (array new) or
// null in lParam. The receiver frees the copy; a post that fails frees it here.
#include <windows.h>

#include <cstdint>

namespace fw {

constexpr UINT kNotifyMessage = WM_USER + 100;
static_assert(kNotifyMessage == 1124);

// Posts the notification; returns the post's result. copy may be null.
BOOL PostNotify(HWND window, WPARAM code, uint8_t* copy);
// Frees the lParam of a received notification.
inline void FreeNotifyData(LPARAM lParam) { delete[] reinterpret_cast<uint8_t*>(lParam); }

}  // namespace fw
