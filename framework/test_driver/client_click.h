#pragma once
// A left click at a point of a window's client area, and its close box, as the user would
// give them (posted, so they pass the message loop; pumped until idle).
#include <windows.h>

namespace fw::test {

// point in the window's client coordinates: button down and up.
void ClickClientAt(HWND window, POINT point);
// The close box of the window's caption (SC_CLOSE).
void ClickCloseBox(HWND window);

}  // namespace fw::test
