/*
 * Carries out the control calls that need a filled structure, a text buffer or more than one
 * message. Structures and text buffers are local to a call, which works because SendMessage
 * returns only after the control has handled the message. A failed text read gives an empty
 * string, and a failed read of list or tree item data gives 0.
 */
#include "framework/controls.h"

#include <vector>

std::wstring CComboBox::GetLBText(int index) const {
  LRESULT n = SendMessage(CB_GETLBTEXTLEN, WPARAM(index));
  if (n == CB_ERR || n <= 0) return {};
  // The reported length leaves out the terminator: for COM3 it is 4, the buffer takes 5 and the
  // returned string holds 4.
  std::vector<wchar_t> buf(size_t(n) + 1);
  LRESULT got = SendMessage(CB_GETLBTEXT, WPARAM(index), LPARAM(buf.data()));
  return got == CB_ERR ? std::wstring() : std::wstring(buf.data(), size_t(got));
}

int CComboBox::AddItem(const std::wstring& text, DWORD_PTR data) const {
  int index = AddString(text);
  // A sorted box may place the entry anywhere, so the value goes to the index the box returned; a
  // negative index is an error and gets no value.
  if (index >= 0) SetItemData(index, data);
  return index;
}

int CComboBox::FindItemData(DWORD_PTR data) const {
  int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (GetItemData(i) == data) return i;
  return -1;
}

std::wstring CListBox::GetText(int index) const {
  LRESULT n = SendMessage(LB_GETTEXTLEN, WPARAM(index));
  if (n == LB_ERR || n <= 0) return {};
  std::vector<wchar_t> buf(size_t(n) + 1);
  LRESULT got = SendMessage(LB_GETTEXT, WPARAM(index), LPARAM(buf.data()));
  return got == LB_ERR ? std::wstring() : std::wstring(buf.data(), size_t(got));
}

std::wstring CHeaderCtrl::GetItemText(int index) const {
  wchar_t buf[260] = {};
  HDITEMW item = {};
  item.mask = HDI_TEXT;
  item.pszText = buf;
  // The size counts the terminator, so at most 259 characters come back.
  item.cchTextMax = 260;
  if (!SendMessage(HDM_GETITEMW, WPARAM(index), LPARAM(&item))) return {};
  return buf;
}

int CListCtrl::InsertColumn(int index, const std::wstring& text, int format, int width) const {
  LVCOLUMNW col = {};
  col.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
  col.fmt = format;
  col.cx = width;
  col.pszText = const_cast<wchar_t*>(text.c_str());
  col.iSubItem = index;
  return int(SendMessage(LVM_INSERTCOLUMNW, WPARAM(index), LPARAM(&col)));
}

int CListCtrl::GetColumnCount() const {
  // The count is taken from the header; a list without one gives 0.
  HWND header = GetHeaderCtrl();
  return header ? int(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int CListCtrl::InsertItem(int index, const std::wstring& text) const {
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  // A sorting list may return a row other than the one asked for, so later calls for this row must
  // use the result.
  return int(SendMessage(LVM_INSERTITEMW, 0, LPARAM(&item)));
}

bool CListCtrl::SetItemText(int row, int column, const std::wstring& text) const {
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  return SendMessage(LVM_SETITEMTEXTW, WPARAM(row), LPARAM(&item)) != 0;
}

std::wstring CListCtrl::GetItemText(int row, int column) const {
  wchar_t buf[1024] = {};
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = buf;
  item.cchTextMax = 1024;
  // The message returns the number of characters copied, at most 1023 here, as the terminator
  // takes one place.
  LRESULT n = SendMessage(LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
  return std::wstring(buf, size_t(n > 0 ? n : 0));
}

bool CListCtrl::SetItemData(int row, DWORD_PTR data) const {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  item.lParam = LPARAM(data);
  return SendMessage(LVM_SETITEMW, 0, LPARAM(&item)) != 0;
}

DWORD_PTR CListCtrl::GetItemData(int row) const {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  return SendMessage(LVM_GETITEMW, 0, LPARAM(&item)) ? DWORD_PTR(item.lParam) : 0;
}

bool CListCtrl::SetItemState(int row, UINT state, UINT mask) const {
  LVITEMW item = {};
  item.state = state;
  // Only the bits in the mask change; a row of -1 applies them to all rows.
  item.stateMask = mask;
  return SendMessage(LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item)) != 0;
}

bool CListCtrl::GetSubItemRect(int row, int column, int area, RECT* rect) const {
  // The message reads its input from the rectangle: top is the column and left the part wanted,
  // and both are then overwritten by the result.
  rect->top = column;
  rect->left = area;
  return SendMessage(LVM_GETSUBITEMRECT, WPARAM(row), LPARAM(rect)) != 0;
}

int CTabCtrl::InsertItem(int index, const std::wstring& text) const {
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  return int(SendMessage(TCM_INSERTITEMW, WPARAM(index), LPARAM(&item)));
}

void CTabCtrl::GetPageRect(RECT* rect) const {
  GetClientRect(rect);
  // FALSE turns the outer rectangle into the area the tabs leave free; TRUE would go the other
  // way.
  SendMessage(TCM_ADJUSTRECT, FALSE, LPARAM(rect));
}

HTREEITEM CTreeCtrl::InsertItem(const std::wstring& text, HTREEITEM parent, HTREEITEM after, LPARAM data) const {
  TVINSERTSTRUCTW ins = {};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  ins.item.pszText = const_cast<wchar_t*>(text.c_str());
  ins.item.lParam = data;
  return HTREEITEM(SendMessage(TVM_INSERTITEMW, 0, LPARAM(&ins)));
}

std::wstring CTreeCtrl::GetItemText(HTREEITEM handle) const {
  wchar_t buf[512] = {};
  TVITEMW item = {};
  item.mask = TVIF_TEXT;
  item.hItem = handle;
  item.pszText = buf;
  item.cchTextMax = 512;
  return SendMessage(TVM_GETITEMW, 0, LPARAM(&item)) ? std::wstring(buf) : std::wstring();
}

LPARAM CTreeCtrl::GetItemData(HTREEITEM handle) const {
  TVITEMW item = {};
  item.mask = TVIF_PARAM;
  item.hItem = handle;
  return SendMessage(TVM_GETITEMW, 0, LPARAM(&item)) ? item.lParam : 0;
}
