/*
 * Sends clicks straight to the window or the list's parent and pumps afterwards, and flattens a
 * tree view into lines. The lines keep the tree's shape through their depth alone.
 */
#include "framework/test_driver/points_trees.h"

#include <commctrl.h>

#include "framework/wnd.h"

namespace fw::test {

void ClickWindowAt(HWND window, POINT p) {
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  fw::PumpPending();
}

void DoubleClickListRow(HWND list, int row) {
  NMITEMACTIVATE click{};
  click.hdr.hwndFrom = list;
  click.hdr.idFrom = UINT_PTR(GetDlgCtrlID(list));
  click.hdr.code = NM_DBLCLK;
  // The column stays 0 from the initialiser.
  click.iItem = row;
  SendMessageW(GetParent(list), WM_NOTIFY, click.hdr.idFrom, LPARAM(&click));
  fw::PumpPending();
}

namespace {
void Walk(HWND tree, HTREEITEM item, int depth, HTREEITEM selected, std::vector<TreeLine>* out) {
  // The loop follows siblings and the recursion goes one level deeper, so a parent's line precedes
  // its children's. Collapsed branches are walked too.
  for (; item; item = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(item)))) {
    wchar_t text[512] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT | TVIF_STATE;
    tv.hItem = item;
    tv.pszText = text;
    // The size includes the terminator, so longer texts are cut.
    tv.cchTextMax = 512;
    tv.stateMask = TVIS_EXPANDED;
    SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&tv));
    out->push_back({depth, text, (tv.state & TVIS_EXPANDED) != 0, item == selected});
    Walk(tree, HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item))), depth + 1, selected, out);
  }
}
}  // namespace

std::vector<TreeLine> TreeLines(HWND tree) {
  std::vector<TreeLine> out;
  // Null when nothing is selected; no line is then marked, since the walk stops at null items.
  HTREEITEM selected = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  Walk(tree, HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0, selected, &out);
  return out;
}

}  // namespace fw::test
