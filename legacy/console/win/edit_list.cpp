/*
 * Edits cells of a report list in place: a click asks the owner's callback for the cell kind and
 * creates a text or drop-down editor as a child of the list. An editor that loses the focus sends
 * the list's parent an end-of-edit notification and destroys its window, which also deletes its
 * object. The notification reaches the list through OnChildNotify, where the text is stored and a
 * copy of the record is posted to the notify window. Enter, Escape and the closing of the
 * drop-down only move the focus, so they share that one path.
 */
#include "legacy/console/win/edit_list.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace konsol {
namespace {
// With 4-byte pointers, thirteen fields of 4 bytes come before piColFmt, and 13 * 4 = 52. Wider
// pointers shift the offset, so the check is limited to 32-bit builds.
static_assert(sizeof(void*) != 4 || offsetof(LVITEMW, piColFmt) == kReportedItemSize,
              "the reported item is the record up to its column list");

// Enter, Escape, Delete and Ctrl keys belong to the editor, not to the dialog.
bool EditorKey(const MSG* msg) {
  if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && msg->message != WM_CHAR) return false;
  if (msg->message == WM_CHAR) return msg->wParam == '\r' || msg->wParam == 27;
  // The high bit of GetKeyState is set while the key is down, so Ctrl combinations go to the
  // editor as well.
  return msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_DELETE ||
         (GetKeyState(VK_CONTROL) & 0x8000);
}

// Imitates the list's own label-edit notification: the list is named as sender and its parent is
// the target. SendMessage returns only after the handling, so text may point at the caller's local
// string. Null text means the edit was cancelled.
void SendEnd(HWND editor, int row, int column, const wchar_t* text, UINT mask, LPARAM data) {
  HWND list = GetParent(editor);
  NMLVDISPINFOW info{};
  info.hdr.hwndFrom = list;
  info.hdr.idFrom = UINT_PTR(GetDlgCtrlID(list));
  info.hdr.code = LVN_ENDLABELEDITW;
  info.item.mask = mask;
  info.item.iItem = row;
  info.item.iSubItem = column;
  info.item.pszText = const_cast<wchar_t*>(text);
  info.item.cchTextMax = text ? int(wcslen(text)) : 0;
  info.item.lParam = data;
  SendMessageW(GetParent(list), WM_NOTIFY, info.hdr.idFrom, LPARAM(&info));
}
// Enter ends an in-place editor and Esc cancels it; either hands the focus back to the list,
// whose focus change finishes the edit.
bool EndsEditing(HWND editor, WPARAM key, bool* cancelled) {
  if (key != VK_RETURN && key != VK_ESCAPE) return false;
  // Set before the focus moves: SetFocus delivers WM_KILLFOCUS at once, and Finish reads the flag
  // during that call.
  if (key == VK_ESCAPE) *cancelled = true;
  ::SetFocus(::GetParent(editor));
  // By now the focus change has normally destroyed the editor and its object, so a caller must
  // return without touching members.
  return true;
}

}  // namespace

// ---- CEditList -----------------------------------------------------------------------------

void CEditList::PreSubclassWindow() {
  // The view type bits are cleared first so that report mode wins over any other type. The
  // selected row stays visible while an editor has the focus.
  ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_CHECKBOXES);
}

bool CEditList::OnChildNotify(UINT msg, WPARAM, LPARAM lp, LRESULT* result) {
  if (msg != WM_NOTIFY || !lp) return false;
  const auto* header = reinterpret_cast<const NMHDR*>(lp);
  switch (header->code) {
    case NM_CLICK: {
      const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lp);
      OnClick(click->iItem, click->iSubItem);
      *result = 0;
      return true;
    }
    case LVN_ENDLABELEDITW:
      OnEndEdit(*reinterpret_cast<const NMLVDISPINFOW*>(lp));
      *result = 0;
      return true;
    case LVN_KEYDOWN:
      if (reinterpret_cast<const NMLVKEYDOWN*>(lp)->wVKey == VK_DELETE) {
        // The selection mark is -1 when no row is marked, and Delete then removes nothing.
        const int mark = int(SendMessage(LVM_GETSELECTIONMARK));
        if (mark >= 0) DeleteItem(mark);
      }
      *result = 0;
      return true;
    default:
      return false;
  }
}

// The list is the combo's parent, so the combo's notifications arrive here and not at the dialog.
LRESULT CEditList::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The drop-down editor's list closed: the edit ends with the focus back here.
  if (msg == WM_COMMAND && LOWORD(wp) == kComboItemId && HIWORD(wp) == CBN_CLOSEUP) {
    ::SetFocus(m_hWnd);
    return 0;
  }
  return Default(msg, wp, lp);
}

// Gives an editor's rectangle in list client coordinates after making the row visible. A column
// that starts outside the client area is either scrolled to the left edge or placed at 0, and the
// right side is cut at the client's edge.
RECT CEditList::CellRect(int row, int column, bool scrollIntoView) {
  EnsureVisible(row);
  RECT cell{};
  GetSubItemRect(row, column, LVIR_BOUNDS, &cell);
  RECT client;
  GetClientRect(&client);
  if (cell.left < client.left || cell.left > client.right) {
    if (scrollIntoView) {
      // A cell starting at 500 in a client 400 wide gives 500, so the list scrolls right and the
      // rectangle moves to 0; one starting at -60 gives -60 and scrolls back.
      const int by = cell.left - client.left;
      SendMessage(LVM_SCROLL, WPARAM(by), 0);
      cell.left -= by;
    } else {
      cell.left = 0;
    }
  }
  // The bounds of column 0 cover the whole row, so the width is asked of the column instead.
  const int width = int(SendMessage(LVM_GETCOLUMNWIDTH, WPARAM(column)));
  cell.right = std::min<LONG>(cell.left + width, client.right);
  return cell;
}

void CEditList::OnClick(int row, int column) {
  // Taking the focus first ends an editor that is still open, so its text is stored before a new
  // editor reads its cell.
  if (::GetFocus() != m_hWnd) SetFocus();
  if (!m_kind || row < 0 || column < 0) return;
  const int kind = m_kind(row, column);
  if (kind == kCellText) {
    const RECT cell = CellRect(row, column, true);
    LVCOLUMNW col{};
    col.mask = LVCF_FMT;
    SendMessage(LVM_GETCOLUMNW, WPARAM(column), LPARAM(&col));
    const int fmt = col.fmt & LVCFMT_JUSTIFYMASK;
    const DWORD align = fmt == LVCFMT_RIGHT ? ES_RIGHT : fmt == LVCFMT_CENTER ? ES_CENTER : ES_LEFT;
    auto* editor = new CEditItem(row, column, GetItemText(row, column));
    // Once its window exists the editor owns itself and is deleted on WM_DESTROY; only a failed
    // Start leaves it to be deleted here.
    if (!editor->Start(m_hWnd, cell, align)) delete editor;
  } else if (kind == kCellChoice) {
    const std::wstring current = GetItemText(row, column);
    RECT cell = CellRect(row, column, false);
    // A combo's height includes its opened list: a cell 20 pixels high asks for 31 * 20 = 620.
    cell.bottom = cell.top + kComboCellHeights * (cell.bottom - cell.top);
    auto* editor = new CComboItem(row, column, m_options);
    if (!editor->Start(m_hWnd, cell, current)) delete editor;
  }
}

void CEditList::OnEndEdit(const NMLVDISPINFOW& info) {
  const LVITEMW& item = info.item;
  // Null text marks a cancelled edit: the cell keeps its content, yet the report is still posted.
  if (item.iItem != -1 && item.pszText) {
    SetItemText(item.iItem, item.iSubItem, item.pszText);
    // Column 0 set again whole: a cut would lose the end of a long name.
    if (item.iSubItem != 0) SetItemText(item.iItem, 0, GetItemText(item.iItem, 0));
  }
  if (!m_notify) return;
  // The editor and its text go with it: the report points at the list's own copy.
  m_itemText = item.pszText ? std::wstring(item.pszText) : std::wstring();
  // The message is posted and read after this method returns, so the record and its text live in
  // members. The next finished edit overwrites both.
  LVITEMW copy = item;
  copy.pszText = item.pszText ? m_itemText.data() : nullptr;
  std::memcpy(m_item, &copy, kReportedItemSize);
  ::PostMessageW(m_notify, kEditListMessage, kEditListDone, LPARAM(m_item));
}

// ---- CEditItem -----------------------------------------------------------------------------

bool CEditItem::Start(HWND list, const RECT& r, DWORD align) {
  HWND h = CreateWindowExW(0, L"EDIT", m_text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | align,
                           r.left, r.top, r.right - r.left, r.bottom - r.top, list, HMENU(INT_PTR(kEditItemId)),
                           GetModuleHandleW(nullptr), nullptr);
  if (!h) return false;
  SubclassWindow(h);
  SetFont(HFONT(::SendMessageW(list, WM_GETFONT, 0, 0)));
  ::SetFocus(h);
  SetSel(0, 0);
  return true;
}

bool CEditItem::PreTranslateMessage(MSG* msg) {
  if (msg->hwnd != m_hWnd || !EditorKey(msg)) return false;
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return true;
}

// Grows the editor to fit its text after a typed character and never shrinks it. With left 100 and
// right 180, a text 95 wide needs 95 + 5 = 100 against 80, so right becomes 200, or the client's
// edge if that is nearer.
void CEditItem::Widen() {
  const std::wstring text = GetWindowText();
  HDC dc = GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, GetFont());
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(m_hWnd, dc);
  RECT r, listClient;
  GetWindowRect(&r);
  HWND list = GetParent(m_hWnd);
  MapWindowPoints(HWND_DESKTOP, list, reinterpret_cast<POINT*>(&r), 2);
  ::GetClientRect(list, &listClient);
  if (size.cx + 5 <= r.right - r.left) return;
  const LONG right = std::min<LONG>(r.left + size.cx + 5, listClient.right);
  if (right > r.right)
    SetWindowPos(m_hWnd, nullptr, 0, 0, right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CEditItem::Finish() {
  // Sending the notification or destroying the window can move the focus and enter here again; the
  // flag keeps an edit from being reported twice.
  if (m_done) return;
  m_done = true;
  const std::wstring text = GetWindowText();
  SendEnd(m_hWnd, m_row, m_column, m_cancelled ? nullptr : text.c_str(), LVIF_TEXT, 0);
  ::DestroyWindow(m_hWnd);
}

LRESULT CEditItem::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | Default(msg, wp, lp);
    case WM_KEYDOWN:
      if (EndsEditing(m_hWnd, wp, &m_cancelled)) return 0;
      break;
    case WM_CHAR:
      if (wp == '\r' || wp == 27) return 0;
      {
        const LRESULT r = Default(msg, wp, lp);
        Widen();
        return r;
      }
    case WM_KILLFOCUS: {
      const LRESULT r = Default(msg, wp, lp);
      Finish();
      return r;
    }
    case WM_DESTROY: {
      // The order matters: the default handling runs while the window is still attached, unhooking
      // needs the handle, and after the delete only the local result may be used.
      const LRESULT r = Default(msg, wp, lp);
      UnsubclassWindow();
      m_hWnd = nullptr;
      delete this;
      return r;
    }
    default:
      break;
  }
  return Default(msg, wp, lp);
}

// ---- CComboItem ----------------------------------------------------------------------------

bool CComboItem::Start(HWND list, const RECT& r, const std::wstring& current) {
  HWND h = CreateWindowExW(WS_EX_CLIENTEDGE, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                           r.left, r.top, r.right - r.left, r.bottom - r.top, list, HMENU(INT_PTR(kComboItemId)),
                           GetModuleHandleW(nullptr), nullptr);
  if (!h) return false;
  SubclassWindow(h);
  SetFont(HFONT(::SendMessageW(list, WM_GETFONT, 0, 0)));
  for (const std::wstring& o : m_options) AddString(o);
  ::SetFocus(h);
  SendMessage(CB_SHOWDROPDOWN, TRUE);
  // Searches the whole list for a full match without regard to case. A cell text that is no option
  // leaves nothing selected.
  const int at = int(SendMessage(CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(current.c_str())));
  if (at >= 0) SetCurSel(at);
  return true;
}

bool CComboItem::PreTranslateMessage(MSG* msg) {
  if (!EditorKey(msg)) return false;
  // The key may be meant for a child window of the combo, so its direct children count too.
  if (msg->hwnd != m_hWnd && GetParent(msg->hwnd) != m_hWnd) return false;
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return true;
}

void CComboItem::Finish() {
  if (m_done) return;
  m_done = true;
  const int at = GetCurSel();
  // Without a selection no notification is sent: the cell stays as it was and the notify window
  // hears nothing.
  if (at >= 0) {
    const std::wstring text = GetLBText(at);
    SendEnd(m_hWnd, m_row, m_column, m_cancelled ? nullptr : text.c_str(), LVIF_TEXT | LVIF_PARAM,
            LPARAM(GetItemData(at)));
  }
  ::DestroyWindow(m_hWnd);
}

LRESULT CComboItem::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | Default(msg, wp, lp);
    case WM_KEYDOWN:
      if (EndsEditing(m_hWnd, wp, &m_cancelled)) return 0;
      break;
    case WM_CHAR:
      if (wp == '\r' || wp == 27) return 0;
      break;
    case WM_KILLFOCUS: {
      const LRESULT r = Default(msg, wp, lp);
      // The list part takes the focus while open; the edit ends when it leaves the combo.
      HWND to = HWND(wp);
      // A null handle, as when another program takes the focus, ends the edit too.
      if (to && (to == m_hWnd || GetParent(to) == m_hWnd)) return r;
      Finish();
      return r;
    }
    case WM_DESTROY: {
      const LRESULT r = Default(msg, wp, lp);
      UnsubclassWindow();
      m_hWnd = nullptr;
      delete this;
      return r;
    }
    default:
      break;
  }
  return Default(msg, wp, lp);
}

}  // namespace konsol
