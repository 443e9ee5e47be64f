#pragma once
// A click at a point of a report list, as the list reports it to its parent (NM_CLICK with
// the row and column under the point).
#include <windows.h>

namespace fw::test {

// point in the list's client coordinates; returns the row hit, -1 when none.
int ClickListAt(HWND list, POINT point);

}  // namespace fw::test
