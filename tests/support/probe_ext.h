#pragma once
// More of the dialog driver for tests: menu states, check boxes of report lists,
// notifying statics, list notifications and control rectangles.
#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include "framework/test_driver/test_driver.h"

namespace kn_test {

// MF_* state of a command in the dialog's menu; (UINT)-1 when the menu has none.
inline UINT MenuState(fw::test::DialogProbe& p, UINT command) {
  HMENU m = GetMenu(p.Hwnd());
  return m ? GetMenuState(m, command, MF_BYCOMMAND) : UINT(-1);
}
inline bool MenuEnabled(fw::test::DialogProbe& p, UINT command) {
  UINT s = MenuState(p, command);
  return s != UINT(-1) && !(s & (MF_GRAYED | MF_DISABLED));
}
inline bool MenuChecked(fw::test::DialogProbe& p, UINT command) {
  UINT s = MenuState(p, command);
  return s != UINT(-1) && (s & MF_CHECKED);
}

inline bool ListChecked(fw::test::DialogProbe& p, int id, int row) {
  return ListView_GetCheckState(p.Item(id), row) != 0;
}
inline void SetListChecked(fw::test::DialogProbe& p, int id, int row, bool on) {
  ListView_SetCheckState(p.Item(id), row, on ? TRUE : FALSE);
  p.Pump();
}

// A click on a static that notifies its parent; refused (reported) for one that does not.
inline void ClickStatic(fw::test::DialogProbe& p, int id) {
  HWND h = p.Item(id);
  if (!h) return;
  if (!(GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY) || !IsWindowVisible(h) || !IsWindowEnabled(h)) {
    fw::test::Fail("control " + std::to_string(id) + ": static does not take clicks");
    return;
  }
  SendMessageW(p.Hwnd(), WM_COMMAND, MAKEWPARAM(id, STN_CLICKED), LPARAM(h));
  p.Pump();
}

// NM_CLICK / NM_DBLCLK of a report list row as the list sends them.
inline void ListRowNotify(fw::test::DialogProbe& p, int id, UINT code, int row) {
  NMITEMACTIVATE n = {};
  n.hdr.hwndFrom = p.Item(id);
  n.hdr.idFrom = UINT_PTR(id);
  n.hdr.code = code;
  n.iItem = row;
  SendMessageW(p.Hwnd(), WM_NOTIFY, WPARAM(id), LPARAM(&n));
  p.Pump();
}
inline void ListKeyNotify(fw::test::DialogProbe& p, int id, WORD vk) {
  NMLVKEYDOWN n = {};
  n.hdr.hwndFrom = p.Item(id);
  n.hdr.idFrom = UINT_PTR(id);
  n.hdr.code = LVN_KEYDOWN;
  n.wVKey = vk;
  SendMessageW(p.Hwnd(), WM_NOTIFY, WPARAM(id), LPARAM(&n));
  p.Pump();
}
inline void ListBoxDoubleClick(fw::test::DialogProbe& p, int id, int index) {
  SendMessageW(p.Item(id), LB_SETCURSEL, WPARAM(index), 0);
  SendMessageW(p.Hwnd(), WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK), LPARAM(p.Item(id)));
  p.Pump();
}

// A control's rectangle in the dialog's client coordinates.
inline RECT ItemRect(fw::test::DialogProbe& p, int id) {
  RECT r = {};
  HWND h = p.Item(id);
  if (!h) return r;
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, p.Hwnd(), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace kn_test
#endif
