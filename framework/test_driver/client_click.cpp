/*
 * Posts input to the window's queue and then pumps pending messages, so that the handlers can run
 * before the call returns.
 */
#include "framework/test_driver/client_click.h"

#include "framework/wnd.h"

namespace fw::test {
namespace {
void PumpIdle() { fw::PumpPending(); }
}  // namespace

void ClickClientAt(HWND window, POINT point) {
  // Each coordinate is packed into 16 bits.
  const LPARAM at = MAKELPARAM(point.x, point.y);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(window, WM_LBUTTONUP, 0, at);
  PumpIdle();
}

void ClickCloseBox(HWND window) {
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  PumpIdle();
}

}  // namespace fw::test
