/*
 * Asks the list which cell lies under the point and sends the parent the resulting click; the list
 * gets no mouse message, so its own selection handling does not run.
 */
#include "framework/test_driver/click_at.h"

#include <commctrl.h>

namespace fw::test {

int ClickListAt(HWND list, POINT point) {
  LVHITTESTINFO hit{};
  hit.pt = point;
  SendMessageW(list, LVM_SUBITEMHITTEST, 0, LPARAM(&hit));
  NMITEMACTIVATE click{};
  click.hdr.hwndFrom = list;
  click.hdr.idFrom = UINT_PTR(GetDlgCtrlID(list));
  click.hdr.code = NM_CLICK;
  click.iItem = hit.iItem;
  click.iSubItem = hit.iSubItem;
  click.ptAction = point;
  SendMessageW(GetParent(list), WM_NOTIFY, click.hdr.idFrom, LPARAM(&click));
  return hit.iItem;
}

}  // namespace fw::test
