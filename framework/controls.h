/*
 * Turns calls on C++ objects into messages to the bound window. The classes add no fields, so the
 * control itself holds the texts, values and selection, and the methods can be const because they
 * change only the control. Calls go through SendMessage and return after the control has answered;
 * index results pass on the control's own error codes, which are negative. Calls that need a
 * structure or a text buffer are defined outside the classes.
 */
#pragma once
// Thin wrappers of the common controls the dialogs use. A dialog binds a member to a
// template control in OnInitDialog with Attach(GetDlgItem(id)); controls that draw or
// answer messages themselves (owner-drawn lists, coloured statics) subclass instead.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <string>

#include "framework/wnd.h"

class CEdit : public CWnd {
 public:
  void SetLimitText(int n) const { SendMessage(EM_LIMITTEXT, WPARAM(n)); }
  // Positions count characters from zero; 0 to -1 selects the whole text, and a start of -1
  // removes the selection.
  void SetSel(int start, int end) const { SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end)); }
  void SetReadOnly(bool readOnly = true) const { SendMessage(EM_SETREADONLY, readOnly); }
  // TRUE lets the user undo the replacement; with nothing selected the text goes in at the caret.
  void ReplaceSel(const std::wstring& text) const { SendMessage(EM_REPLACESEL, TRUE, LPARAM(text.c_str())); }
};

class CButton : public CWnd {
 public:
  // A three-state button can also give BST_INDETERMINATE, so a test for nonzero takes in more than
  // BST_CHECKED.
  int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
  void SetCheck(int state) const { SendMessage(BM_SETCHECK, WPARAM(state)); }
};

class CStatic : public CWnd {
 public:
  HBITMAP SetBitmap(HBITMAP bitmap) const { return HBITMAP(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap))); }
  HICON SetIcon(HICON icon) const { return HICON(SendMessage(STM_SETICON, WPARAM(icon))); }
};

class CComboBox : public CWnd {
 public:
  int AddString(const std::wstring& text) const { return int(SendMessage(CB_ADDSTRING, 0, LPARAM(text.c_str()))); }
  int InsertString(int index, const std::wstring& text) const {
    return int(SendMessage(CB_INSERTSTRING, WPARAM(index), LPARAM(text.c_str())));
  }
  // Returns the number of entries left. Later entries move down by one index, so remove several
  // from the highest index to the lowest.
  int DeleteString(int index) const { return int(SendMessage(CB_DELETESTRING, WPARAM(index))); }
  void ResetContent() const { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
  // An index of -1 clears the selection and returns CB_ERR although nothing failed. The parent
  // gets no CBN_SELCHANGE for a selection made here.
  int SetCurSel(int index) const { return int(SendMessage(CB_SETCURSEL, WPARAM(index))); }
  // A bad index gives CB_ERR, which as a DWORD_PTR has all bits set; a stored value of -1 looks
  // the same.
  DWORD_PTR GetItemData(int index) const { return DWORD_PTR(SendMessage(CB_GETITEMDATA, WPARAM(index))); }
  int SetItemData(int index, DWORD_PTR data) const {
    return int(SendMessage(CB_SETITEMDATA, WPARAM(index), LPARAM(data)));
  }
  std::wstring GetLBText(int index) const;
  // Adds an entry carrying a value; its index.
  int AddItem(const std::wstring& text, DWORD_PTR data) const;
  // Index of the first entry carrying data, or -1.
  int FindItemData(DWORD_PTR data) const;
};

class CListBox : public CWnd {
 public:
  int AddString(const std::wstring& text) const { return int(SendMessage(LB_ADDSTRING, 0, LPARAM(text.c_str()))); }
  int InsertString(int index, const std::wstring& text) const {
    return int(SendMessage(LB_INSERTSTRING, WPARAM(index), LPARAM(text.c_str())));
  }
  int DeleteString(int index) const { return int(SendMessage(LB_DELETESTRING, WPARAM(index))); }
  void ResetContent() const { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
  int SetCurSel(int index) const { return int(SendMessage(LB_SETCURSEL, WPARAM(index))); }
  DWORD_PTR GetItemData(int index) const { return DWORD_PTR(SendMessage(LB_GETITEMDATA, WPARAM(index))); }
  int SetItemData(int index, DWORD_PTR data) const {
    return int(SendMessage(LB_SETITEMDATA, WPARAM(index), LPARAM(data)));
  }
  std::wstring GetText(int index) const;
};

class CHeaderCtrl : public CWnd {
 public:
  int GetItemCount() const { return int(SendMessage(HDM_GETITEMCOUNT)); }
  bool GetItemRect(int index, RECT* rect) const { return SendMessage(HDM_GETITEMRECT, WPARAM(index), LPARAM(rect)); }
  std::wstring GetItemText(int index) const;
};

class CListCtrl : public CWnd {
 public:
  // Report view columns and rows; alignment is LVCFMT_LEFT, LVCFMT_RIGHT or LVCFMT_CENTER.
  int InsertColumn(int index, const std::wstring& text, int format, int width) const;
  bool DeleteColumn(int index) const { return SendMessage(LVM_DELETECOLUMN, WPARAM(index)); }
  int GetColumnCount() const;
  int InsertItem(int index, const std::wstring& text) const;
  bool SetItemText(int row, int column, const std::wstring& text) const;
  std::wstring GetItemText(int row, int column) const;
  // The rows below move up by one, so a loop that deletes goes from last to first: removing row 2
  // makes the old row 3 the new row 2.
  bool DeleteItem(int row) const { return SendMessage(LVM_DELETEITEM, WPARAM(row)); }
  bool DeleteAllItems() const { return SendMessage(LVM_DELETEALLITEMS); }
  int GetItemCount() const { return int(SendMessage(LVM_GETITEMCOUNT)); }
  bool SetItemData(int row, DWORD_PTR data) const;
  DWORD_PTR GetItemData(int row) const;
  DWORD GetExtendedStyle() const { return DWORD(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // The zero mask replaces the whole extended style: to add one bit, combine it with the result of
  // GetExtendedStyle first.
  void SetExtendedStyle(DWORD style) const { SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(style)); }
  // Selection and focus: LVIS_SELECTED / LVIS_FOCUSED.
  bool SetItemState(int row, UINT state, UINT mask) const;
  UINT GetItemState(int row, UINT mask) const { return UINT(SendMessage(LVM_GETITEMSTATE, WPARAM(row), mask)); }
  // First row after `after` (-1: from the start) with the LVNI_* flags, or -1.
  int GetNextItem(int after, int flags) const { return int(SendMessage(LVM_GETNEXTITEM, WPARAM(after), flags)); }
  // Starting at -1 takes in row 0. With several rows selected this gives the topmost, and -1 with
  // none; passing each result back to GetNextItem visits the rest.
  int GetSelectedRow() const { return GetNextItem(-1, LVNI_SELECTED); }
  bool EnsureVisible(int row) const { return SendMessage(LVM_ENSUREVISIBLE, WPARAM(row), FALSE); }
  bool GetSubItemRect(int row, int column, int area, RECT* rect) const;
  HWND GetHeaderCtrl() const { return HWND(SendMessage(LVM_GETHEADER)); }
};

class CTabCtrl : public CWnd {
 public:
  int InsertItem(int index, const std::wstring& text) const;
  int GetItemCount() const { return int(SendMessage(TCM_GETITEMCOUNT)); }
  int GetCurSel() const { return int(SendMessage(TCM_GETCURSEL)); }
  // Returns the tab selected before. The parent gets no TCN_SELCHANGE, so the caller must switch
  // the page itself.
  int SetCurSel(int index) const { return int(SendMessage(TCM_SETCURSEL, WPARAM(index))); }
  bool DeleteAllItems() const { return SendMessage(TCM_DELETEALLITEMS); }
  // The display area of the pages inside the control's client rectangle.
  void GetPageRect(RECT* rect) const;
};

class CProgressCtrl : public CWnd {
 public:
  void SetRange(int low, int high) const { SendMessage(PBM_SETRANGE32, WPARAM(low), LPARAM(high)); }
  // The result is the previous position, not the new one.
  int SetPos(int pos) const { return int(SendMessage(PBM_SETPOS, WPARAM(pos))); }
  int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
};

class CTreeCtrl : public CWnd {
 public:
  HTREEITEM InsertItem(const std::wstring& text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST,
                       LPARAM data = 0) const;
  bool DeleteAllItems() const { return SendMessage(TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)); }
  HTREEITEM GetRootItem() const { return GetNext(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNext(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNext(item, TVGN_NEXT); }
  HTREEITEM GetSelectedItem() const { return GetNext(nullptr, TVGN_CARET); }
  // Null clears the selection. The parent is notified of the change, so its selection handler runs
  // during this call.
  bool SelectItem(HTREEITEM item) const { return SendMessage(TVM_SELECTITEM, TVGN_CARET, LPARAM(item)); }
  bool Expand(HTREEITEM item, UINT code = TVE_EXPAND) const { return SendMessage(TVM_EXPAND, code, LPARAM(item)); }
  std::wstring GetItemText(HTREEITEM item) const;
  LPARAM GetItemData(HTREEITEM item) const;
  int GetCount() const { return int(SendMessage(TVM_GETCOUNT)); }

 private:
  // The code picks the relation to follow; root and caret lookups need no item. Null means there
  // is no such item, which ends a walk by GetChildItem and GetNextSiblingItem.
  HTREEITEM GetNext(HTREEITEM item, UINT code) const {
    return HTREEITEM(SendMessage(TVM_GETNEXTITEM, code, LPARAM(item)));
  }
};
