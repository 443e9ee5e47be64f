/*
 * Shows a session's position records in two modal viewers: a list with chosen columns beside a
 * table of one record's fields, and a plain list of records beside a full decoding of one. Both
 * fill by walking the session's list from its head and inserting each record at row 0, so the
 * newest stands on top, and each row carries its PositionEntry pointer as item data. Live records
 * then come in through AddLive and FocusLatest. Since rows and m_shown point at records the
 * session owns, a newly loaded log needs the shown record forgotten and the views filled again.
 */
#include "console/positions/win/position_dlg.h"

#include <new>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/settings_files.h"
#include "console/lang/lang_ids.h"
#include "console/positions/position_detail.h"
#include "console/positions/position_export.h"
#include "console/positions/win/small_dlgs.h"
#include "console/sessions/position_log.h"
#include "framework/strings.h"

namespace kn {
namespace {
// Steps through the session's records, holding the list lock only for each step.
class EntryWalk {
 public:
  explicit EntryWalk(DeviceSession* s) : s_(s) {}
  PositionEntry* Next() {
    ListGuard g(&s_->positions);
    // at_ is null both before the first step and after the last one, and done_ tells the two
    // apart. Without it, a call after the end would start again at the head.
    at_ = at_ ? at_->next : (done_ ? nullptr : s_->positions.head);
    done_ = true;
    return at_ ? static_cast<PositionEntry*>(ListPayload(at_)) : nullptr;
  }

 private:
  // Not retained here; the viewer that runs the walk holds the session.
  DeviceSession* s_;
  ListNode* at_ = nullptr;
  bool done_ = false;
};

// Views the text as UTF-16 without copying, so the pointer is good only while the string lives
// unchanged.
const char16_t* C16(const std::wstring& s) { return reinterpret_cast<const char16_t*>(s.c_str()); }

// A log too big for the address space is not loaded; the records shown stay.
bool LoadLog(const char16_t* path, DeviceSession* s) {
  try {
    return LoadPositionLog(path, s);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Redraw paused while a list is filled.
struct NoRedraw {
  HWND w;
  explicit NoRedraw(HWND h) : w(h) { SendMessageW(w, WM_SETREDRAW, FALSE, 0); }
  // Turning redraw back on does not paint what changed in the meantime, hence the invalidation. As
  // a destructor this runs on every way out of the scope, so a list cannot stay frozen.
  ~NoRedraw() {
    SendMessageW(w, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(w, nullptr, TRUE);
  }
};
}  // namespace

// ---- list viewer ----

CPosition::CPosition() : CPositionViewer(IDD_POSITION) {}

BOOL CPosition::OnInitDialog() {
  // Everything below needs a session, so without one the dialog ends before it registers or
  // attaches a control.
  if (!TakeSession()) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  RegisterWindow(this, IDD_POSITION);
  m_list.SubclassDlgItem(IDC_POS_LIST, this);
  m_detail.SubclassDlgItem(IDC_POS_DETAIL, this);
  m_popup.Attach(GetDlgItem(IDC_POS_POPUP));
  m_list.SetListFont(12);
  m_detail.SetListFont(12);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_detail.SetExtendedStyle(m_detail.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // The detail table has two columns without headings, the field's label and its value.
  m_detail.InsertColumnText(0, L"", 2, 120);
  m_detail.InsertColumnText(1, L"", 0, 80);
  HidePopup();
  // Taken before Fill first calls UpdateTitle, because every later title is built from this kept
  // text and not from the current caption.
  KeepTitle();
  if (g_console.PosFullScreen == 1) {
    ShowWindow(SW_MAXIMIZE);
  } else {
    RECT r, screen;
    GetWindowRect(&r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    // Half the space left over goes on each side: a work area 1920 wide and a window 1000 wide
    // give x = 460.
    SetWindowPos(m_hWnd, nullptr, (screen.right - screen.left - (r.right - r.left)) / 2,
                 (screen.bottom - screen.top - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  Layout();
  ForgetShown();
  Fill();
  return FALSE;  // the focus is set by the fill
}

void CPosition::Layout() {
  RECT c;
  GetClientRect(&c);
  // A client area of 1000 by 600 puts the detail table at x 706, 278 wide, which leaves a margin
  // of 16 on the right. The list runs from 16 to 674, so 32 pixels lie between them, and both are
  // 568 high.
  const int w = c.right, h = c.bottom;
  ::MoveWindow(m_detail.m_hWnd, w - 294, 16, 278, h - 32, TRUE);
  ::MoveWindow(m_list.m_hWnd, 16, 16, w - 342, h - 32, TRUE);
  UpdateMenu();
}

void CPosition::InsertRow(PositionEntry* e) {
  const FieldTextSource f = Fields();
  // The row goes in with its record in one message: every further one costs a round of
  // notifications per row.
  std::wstring first = m_columns.empty() ? std::wstring() : W(ListCellText(m_columns[0], e->record, f));
  // The row styles get a new row at the same index before the item goes in, so styles and rows
  // stay in step.
  m_list.Header().Styles().InsertRow(0);
  // Zeroed, so the item index and column are both 0 and the record lands on top.
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.pszText = first.data();
  // ShowSelected reads the record back from here.
  item.lParam = LPARAM(e);
  m_list.SendMessage(LVM_INSERTITEMW, 0, LPARAM(&item));
  // Column 0 went in with the row itself, so this starts at 1.
  for (size_t c = 1; c < m_columns.size(); ++c)
    m_list.SetItemText(0, int(c), W(ListCellText(m_columns[c], e->record, f)));
}

void CPosition::Fill() {
  DeviceSession* s = Session();
  m_list.DeleteAllRows();
  while (m_list.GetColumnCount() > 0) m_list.DeleteFirstColumn();
  // Rebuilt on each fill, because the column dialog may have changed the session's choice.
  m_columns = DisplayColumns(s->columnIds, s->columnCount);
  for (size_t c = 0; c < m_columns.size(); ++c)
    m_list.InsertColumnString(FindPositionColumn(m_columns[c])->headerStringId, int(c), 0, 80);
  // Counts the records the walk lists, and OnUserNotify skips indexes below it. After a fill of 5,
  // a late notice for index 4 is ignored and one for index 5 is added as live.
  m_listed = 0;
  if (PositionCount(s) == 0) {
    m_detail.DeleteAllRows();
    ForgetShown();
    return;
  }
  PositionEntry* last = nullptr;
  {
    // The enclosing scope ends the pause before the row below is scrolled to and selected.
    NoRedraw pause(m_list.m_hWnd);
    EntryWalk walk(s);
    while (PositionEntry* e = walk.Next()) {
      InsertRow(e);
      last = e;
      ++m_listed;
    }
  }
  UpdateTitle();
  m_list.SetFocus();
  if (g_console.PosFocusLatest == 1) m_list.EnsureVisible(0);
  m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // The record inserted last stands in row 0, so the table matches the row just selected.
  ShowRecord(last);
}

void CPosition::ShowRecord(PositionEntry* e) {
  m_detail.DeleteAllRows();
  if (!e) return;
  // Filters and field texts are read afresh on each call, which is why showing the same record
  // again after the filter dialog is enough to bring the colours up to date.
  std::vector<FieldDetailRow> rows = FieldDetailRows(e->record, Session()->filters, Fields());
  NoRedraw pause(m_detail.m_hWnd);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::wstring label = W(rows[i].label);
    m_detail.Header().Styles().InsertRow(int(i));
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = int(i);
    item.pszText = label.data();
    // Keeps the index into PositionColumnTable, so the double-click handler can find the field
    // wherever its row stands.
    item.lParam = LPARAM(rows[i].tableRow);
    m_detail.SendMessage(LVM_INSERTITEMW, 0, LPARAM(&item));
    m_detail.SetItemText(int(i), 1, W(rows[i].value));
    if (rows[i].coloured) m_detail.SetRowBackground(int(i), rows[i].colour);
  }
  // The cell command is offered only for records whose byte 144 is 2.
  EnableCommand(CmdPosCells, e->record[144] == 2);
  m_shown = e;
}

void CPosition::ShowSelected(int row) {
  // Also takes the negative index that means no row is selected, and then leaves the table alone.
  if (row < 0 || row >= m_list.GetItemCount()) return;
  ShowRecord(reinterpret_cast<PositionEntry*>(m_list.GetItemData(row)));
}

void CPosition::ClearViews() {
  m_list.DeleteAllRows();
  m_detail.DeleteAllRows();
  HidePopup();
}

void CPosition::AddLive(PositionEntry* e) { InsertRow(e); }

// Expects AddLive to have put the record in row 0 already. A selection that stood there has moved
// to row 1 with its record, so it is taken off before row 0 is selected.
void CPosition::FocusLatest(PositionEntry* e) {
  m_list.SetFocus();
  m_list.EnsureVisible(0);
  // Only the rows selected lose it: a change of every row's state notifies once per row.
  for (int r = m_list.GetNextItem(-1, LVNI_SELECTED); r >= 0; r = m_list.GetNextItem(r, LVNI_SELECTED))
    if (r != 0) m_list.SetItemState(r, 0, LVIS_SELECTED);
  m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ShowRecord(e);
}

void CPosition::OnOpenLog() {
  std::wstring path;
  if (!PromptLogFile(m_hWnd, false, &path)) return;
  if (!LoadLog(C16(path), Session())) {
    MessageById(IDS_LOG_NOT_LOADED, MB_ICONERROR, m_hWnd);
    return;
  }
  // The pointer to the record shown belongs to the old list, so it is dropped before the refill. A
  // failed load returns above and keeps the view.
  ForgetShown();
  Fill();
  UpdateMenu();
}

bool CPosition::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_POS_POPUP && code == EN_KILLFOCUS) {
    HidePopup();
    return true;
  }
  if (id == CmdPosColumns) {
    CCustomCol dlg(Session());
    // Only accepted changes need the list rebuilt, since its columns are made in Fill.
    if (dlg.DoModal() == IDOK) Fill();
    return true;
  }
  if (id == CmdPosFilters) {
    CPosFilter dlg(Session(), 0);
    dlg.DoModal();
    // The table is built from the filters, so it is shown again however the dialog was closed.
    if (m_shown) ShowRecord(m_shown);
    return true;
  }
  // Commands common to both viewers are tried before the default handling of the base class.
  if (OnSharedCommand(id)) return true;
  return CPositionViewer::OnCommand(id, code, control);
}

bool CPosition::OnNotify(UINT id, NMHDR* h, LRESULT* result) {
  if (id == IDC_POS_LIST && h->code == NM_CLICK) {
    HidePopup();
    // A click beside the rows may leave none selected, and ShowSelected ignores that.
    ShowSelected(m_list.GetSelectedRow());
    return true;
  }
  if (id == IDC_POS_LIST && h->code == LVN_KEYDOWN) {
    // The key notice comes before the control moves its selection, so the target row is worked out
    // here. With 10 rows and row 3 selected, Down shows row 4; at row 9 it changes nothing.
    const int sel = m_list.GetSelectedRow(), last = m_list.GetItemCount() - 1;
    if (sel < 0) return false;
    switch (reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey) {
      case VK_END:
        ShowSelected(last);
        break;
      case VK_HOME:
        ShowSelected(0);
        break;
      case VK_UP:
        if (sel > 0) ShowSelected(sel - 1);
        break;
      case VK_DOWN:
        if (sel < last) ShowSelected(sel + 1);
        break;
      default:
        break;
    }
    *result = 0;
    return true;
  }
  if (id == IDC_POS_DETAIL && h->code == NM_CLICK) {
    HidePopup();
    return true;
  }
  if (id == IDC_POS_DETAIL && h->code == NM_DBLCLK) {
    const int row = reinterpret_cast<NMITEMACTIVATE*>(h)->iItem;
    // A double click outside the rows reports item -1.
    if (row < 0 || row >= m_detail.GetItemCount()) return true;
    const int tableRow = int(m_detail.GetItemData(row));
    // Rows that stand for no field in the table have nothing to open.
    if (tableRow < 0 || tableRow >= kPositionFieldCount) return true;
    const PositionColumn& c = PositionColumnTable[tableRow];
    if (c.filterable) {
      // The filter dialog gets the table index of the field that was double-clicked.
      CPosFilter dlg(Session(), tableRow);
      dlg.DoModal();
      if (m_shown) ShowRecord(m_shown);
    } else if (c.fieldId == 62 && m_shown && m_shown->extra && ExtraLength(*m_shown) > 0) {
      RECT rc;
      GetClientRect(&rc);
      // FromAnsi ends the text at the first zero byte, so the box may show less than ExtraLength
      // bytes.
      m_popup.SetWindowText(W(FromAnsi(m_shown->extra, ExtraLength(*m_shown))));
      ::MoveWindow(m_popup.m_hWnd, rc.right - 294, rc.bottom - 166, 278, 150, TRUE);
      // The box covers the lower part of the detail table: in a client area of 1000 by 600 it lies
      // at 706, 434 and ends 16 pixels above the bottom. It is therefore raised above its sibling
      // windows once shown.
      m_popup.ShowWindow(SW_SHOW);
      ::SetWindowPos(m_popup.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return true;
  }
  return false;
}

void CPosition::SaveFullScreen(int value) {
  g_console.PosFullScreen = value;
  WritePosFullScreen();
  // Measures the client area, so callers let the default handling resize the window first.
  Layout();
  Invalidate();
}

bool CPosition::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  // The low four bits of the command are used by the system and must be masked off: 0xF032 has to
  // compare as 0xF030, which is SC_MAXIMIZE.
  if (msg == WM_SYSCOMMAND && ((wp & 0xFFF0) == SC_MAXIMIZE || (wp & 0xFFF0) == SC_RESTORE)) {
    *result = DefWindowProcW(m_hWnd, msg, wp, lp);
    SaveFullScreen((wp & 0xFFF0) == SC_MAXIMIZE ? 1 : 0);
    return true;
  }
  if (msg == WM_NCLBUTTONDBLCLK) {
    *result = DefWindowProcW(m_hWnd, msg, wp, lp);
    HidePopup();
    // The default handling maximises or restores through WM_SYSCOMMAND, which already
    // recorded the new state: inverting it again would record the old one.
    SaveFullScreen(IsZoomed(m_hWnd) ? 1 : 0);
    return true;
  }
  // A size message can come before OnInitDialog has attached the lists, when there is nothing to
  // lay out.
  if (msg == WM_SIZE && m_list.m_hWnd) Layout();
  return false;
}

// ---- detail view ----

CPositionNor::CPositionNor() : CPositionViewer(IDD_POSITION_NOR) {}

BOOL CPositionNor::OnInitDialog() {
  if (!TakeSession()) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  RegisterWindow(this, IDD_POSITION_NOR);
  KeepTitle();
  m_records.Attach(GetDlgItem(IDC_NOR_RECORDS));
  // An empty detail supplies the control ids and headings, so the lists can be set up before there
  // is a record.
  PositionDetail empty = EmptyPositionDetail();
  for (int i = 0; i < kDetailListCount; ++i) {
    m_lists[i].SubclassDlgItem(empty.lists[i].controlId, this);
    m_lists[i].SetExtendedStyle(m_lists[i].GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_lists[i].InsertColumnString(empty.lists[i].headerStringId, 0, 0, 140);
    m_lists[i].InsertColumnText(1, L"", 0, 90);
  }
  m_label.SubclassDlgItem(IDC_NOR_LABEL, this);
  m_label.SetWindowText(fw::LoadResString(IDS_DETAIL_TITLE));
  UpdateMenu();
  ForgetShown();
  Fill();
  return FALSE;
}

void CPositionNor::EmptyDetail() {
  for (CKSQ_ListCtrl& l : m_lists) l.DeleteAllRows();
  // The panes are plain text controls and are blanked one by one, as DeleteAllRows reaches only
  // the lists.
  for (int id : kDetailPaneIds) SetDlgItemText(id, L"");
}

void CPositionNor::ClearViews() {
  m_records.ResetContent();
  EmptyDetail();
}

void CPositionNor::Fill() {
  DeviceSession* s = Session();
  m_records.ResetContent();
  m_listed = 0;
  if (PositionCount(s) == 0) {
    // An empty log leaves nothing to show: the record shown went with the old list.
    ForgetShown();
    EmptyDetail();
    return;
  }
  // Loaded once for the whole walk, not once per record.
  const std::u16string format = LangString(IDS_RECORD_LINE);
  PositionEntry* last = nullptr;
  {
    NoRedraw pause(m_records.m_hWnd);
    EntryWalk walk(s);
    while (PositionEntry* e = walk.Next()) {
      // InsertString puts the line exactly at index 0, even in a list box that sorts what
      // AddString adds.
      m_records.InsertString(0, W(RecordLine(format, e->record)));
      // Index 0 is the line just inserted. OnCommand casts this value back to the record.
      m_records.SetItemData(0, DWORD_PTR(e));
      last = e;
      ++m_listed;
    }
  }
  m_records.SetFocus();
  m_records.SetCurSel(0);
  // SetCurSel sends no selection notice, so the detail has to be shown by hand.
  ShowPositionDetail(last);
  UpdateTitle();
}

void CPositionNor::ShowPositionDetail(PositionEntry* e) {
  if (!e) return;
  DetailSource src;
  src.fields = Fields();
  src.fromAnsi = &FromAnsi;
  // The whole record is decoded to text first; the loops below only copy it into the controls.
  PositionDetail d = BuildPositionDetail(e->record, e->extra, src);
  for (int i = 0; i < kDetailListCount; ++i) {
    CKSQ_ListCtrl& l = m_lists[i];
    // Constructed inside the loop, so each list repaints as soon as its own rows are in.
    NoRedraw pause(l.m_hWnd);
    l.DeleteAllRows();
    for (size_t r = 0; r < d.lists[i].rows.size(); ++r) {
      l.InsertRowText(int(r), W(d.lists[i].rows[r].label));
      l.SetItemText(int(r), 1, W(d.lists[i].rows[r].value));
    }
  }
  for (int p = 0; p < kDetailPaneCount; ++p) SetDlgItemText(kDetailPaneIds[p], W(d.panes[p]));
  m_shown = e;
  // The decoded detail says whether the record has cell information to open.
  EnableCommand(CmdPosCells, d.cellInfo);
}

void CPositionNor::AddLive(PositionEntry* e) {
  m_records.InsertString(0, W(RecordLine(LangString(IDS_RECORD_LINE), e->record)));
  m_records.SetItemData(0, DWORD_PTR(e));
}

void CPositionNor::FocusLatest(PositionEntry* e) {
  m_records.SetFocus();
  // A single-selection list box drops the old selection itself, so no loop is needed as in
  // CPosition.
  m_records.SetCurSel(0);
  ShowPositionDetail(e);
}

void CPositionNor::OnOpenLog() {
  std::wstring path;
  if (!PromptLogFile(m_hWnd, false, &path)) return;
  LogFormat("Start load...");
  if (!LoadLog(C16(path), Session())) {
    MessageById(IDS_LOG_NOT_LOADED, MB_ICONERROR, m_hWnd);
    return;
  }
  LogFormat("Start refreash...");
  // Comes before Fill, which replaces the rows that pointed at the old records.
  ForgetShown();
  Fill();
  UpdateMenu();
  LogFormat("finished...");
}

bool CPositionNor::OnCommand(UINT id, UINT code, HWND control) {
  // This notice covers both mouse and keyboard, so no separate key handling is needed.
  if (id == IDC_NOR_RECORDS && code == LBN_SELCHANGE) {
    int sel = m_records.GetCurSel();
    if (sel >= 0) ShowPositionDetail(reinterpret_cast<PositionEntry*>(m_records.GetItemData(sel)));
    return true;
  }
  if (OnSharedCommand(id)) return true;
  return CPositionViewer::OnCommand(id, code, control);
}

}  // namespace kn
