/*
 * Runs four dialogs over a device session or one position record: choosing list columns, editing
 * colour filters, listing cell towers and setting up a download of stored positions. The column
 * chooser works on a copy and writes the session when accepted, while the filter editor stores a
 * rule on each OK and stays open. Column and filter changes also go to the header of the session's
 * log file. Each dialog registers its window in OnInitDialog and unregisters it in its destructor.
 */
#include "console/positions/win/small_dlgs.h"

#include <cstring>

#include "common/bytes.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/settings_files.h"
#include "console/lang/lang_ids.h"
#include "console/positions/win/positions_win.h"
#include "console/sessions/position_log.h"
#include "console/sessions/sessions.h"
#include "framework/prompter.h"
#include "framework/strings.h"

namespace kn {

// ---- column chooser ----

CCustomCol::CCustomCol(DeviceSession* s)
    : CDialog(IDD_CUSTOM_COL), m_session(s), m_choice(s->columnIds, s->columnCount) {}

// The window goes here, not in a base destructor, because the list box members and this class's
// overrides are gone by the time a base destructor runs.
CCustomCol::~CCustomCol() {
  DestroyWindow();
  UnregisterWindow(this, IDD_CUSTOM_COL);
}

BOOL CCustomCol::OnInitDialog() {
  RegisterWindow(this, IDD_CUSTOM_COL);
  m_chosen.Attach(GetDlgItem(IDC_COL_CHOSEN));
  m_other.Attach(GetDlgItem(IDC_COL_OTHER));
  Show(0, -1);
  return TRUE;
}

// Rebuilds both boxes in the order of m_choice, so a box index is also an index into chosen() or
// other(); a sorting list box would break that. The selections come last because ResetContent
// drops them; -1 selects nothing.
void CCustomCol::Show(int chosenSel, int otherSel) {
  for (auto [box, rows] : {std::pair{&m_chosen, &m_choice.chosen()}, std::pair{&m_other, &m_choice.other()}}) {
    box->ResetContent();
    for (int row : *rows) box->AddString(fw::LoadResString(PositionColumnTable[row].headerStringId));
  }
  m_chosen.SetCurSel(chosenSel);
  m_other.SetCurSel(otherSel);
}

// GetCurSel gives -1 without a selection, hence the tests for 0 or more. Each move in m_choice
// returns the row to select next in the box acted on, and the other box keeps its selection.
bool CCustomCol::OnCommand(UINT id, UINT code, HWND control) {
  const int c = m_chosen.GetCurSel(), o = m_other.GetCurSel();
  if (id == IDC_COL_ADD || (id == IDC_COL_OTHER && code == LBN_DBLCLK)) {
    if (o >= 0) Show(c, m_choice.ToChosen(o));
    return true;
  }
  if (id == IDC_COL_REMOVE || (id == IDC_COL_CHOSEN && code == LBN_DBLCLK)) {
    if (c >= 0) Show(m_choice.ToOther(c), o);
    return true;
  }
  if (id == IDC_COL_UP || id == IDC_COL_DOWN) {
    if (c >= 0) Show(id == IDC_COL_UP ? m_choice.Up(c) : m_choice.Down(c), o);
    return true;
  }
  if (id == IDC_COL_DEFAULT) {
    Finish(true);
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

bool CCustomCol::Finish(bool asDefault) {
  std::vector<uint8_t> ids = m_choice.ChosenIds();
  if (ids.empty()) {
    MessageById(IDS_NO_COLUMN, MB_ICONERROR, m_hWnd);
    return false;
  }
  // Clearing first matters when the list shrinks: going from 10 columns to 6 would otherwise leave
  // 4 old ids behind the new ones, and the log header data takes the whole array.
  std::memset(m_session->columnIds, 0, sizeof m_session->columnIds);
  std::memcpy(m_session->columnIds, ids.data(), ids.size());
  m_session->columnCount = int32_t(ids.size());
  // Reads the ids and count back from the session, so it has to follow both assignments.
  RewriteLogColumns(m_session);
  if (asDefault) {
    std::memset(g_console.ListItems, 0, sizeof g_console.ListItems);
    std::memcpy(g_console.ListItems, ids.data(), ids.size());
    g_console.ListItemCnt = int32_t(ids.size());
    WriteListItems();
  }
  EndDialog(IDOK);
  return true;
}

void CCustomCol::OnOK() { Finish(false); }

// ---- filter editor ----

CPosFilter::CPosFilter(DeviceSession* s, int tableRow) : CDialog(IDD_POS_FILTER), m_session(s), m_row(tableRow) {}

CPosFilter::~CPosFilter() {
  DestroyWindow();
  UnregisterWindow(this, IDD_POS_FILTER);
}

BOOL CPosFilter::OnInitDialog() {
  RegisterWindow(this, IDD_POS_FILTER);
  m_field.Attach(GetDlgItem(IDC_FILTER_FIELD));
  m_op.Attach(GetDlgItem(IDC_FILTER_OP));
  m_names.Attach(GetDlgItem(IDC_FILTER_NAMES));
  m_value.Attach(GetDlgItem(IDC_FILTER_VALUE));
  m_swatch.SubclassDlgItem(IDC_FILTER_COLOUR, this);
  // Added in code order, so the box index is the operator code itself, with 0 standing for no
  // rule.
  for (const char16_t* op : kFilterOperators) m_op.AddString(W(op));
  FillFields();
  // FillFields selects nothing when the row passed in is not in the list; the first field is taken
  // then. Selecting from code sends no CBN_SELCHANGE, so OnFieldChange is called by hand.
  if (m_field.GetCurSel() < 0) m_field.SetCurSel(0);
  OnFieldChange();
  return TRUE;
}

// The box holds a subset of the table, so each item carries its table row as item data.
// Reselecting m_row lets callers refresh the filter marks without losing the field.
void CPosFilter::FillFields() {
  m_field.ResetContent();
  const std::wstring mark = fw::LoadResString(IDS_HAS_FILTER);
  for (int row : FilterableRows()) {
    const PositionColumn& c = PositionColumnTable[row];
    std::wstring text = fw::LoadResString(c.headerStringId);
    if (m_session->filters.Find(int32_t(c.fieldId))) text += mark;
    int i = m_field.AddItem(text, DWORD_PTR(row));
    if (row == m_row) m_field.SetCurSel(i);
  }
}

// Loads the editors from the field's stored rule, or from defaults: operator 0 and colour 255,
// which is pure red in a COLORREF. Fields with named values use the name list, others the number
// box.
void CPosFilter::OnFieldChange() {
  const int sel = m_field.GetCurSel();
  if (sel < 0) return;
  m_row = int(m_field.GetItemData(sel));
  const std::vector<uint32_t> names = ValueNames(m_row);
  m_names.ShowWindow(names.empty() ? SW_HIDE : SW_SHOW);
  m_value.ShowWindow(names.empty() ? SW_SHOW : SW_HIDE);
  m_names.ResetContent();
  for (uint32_t n : names) m_names.AddString(fw::LoadResString(n));
  m_value.SetWindowText(L"");
  const PositionFilter* f = m_session->filters.Find(int32_t(PositionColumnTable[m_row].fieldId));
  if (!f) {
    m_op.SetCurSel(0);
    m_colour = 255;
  } else {
    m_op.SetCurSel(f->op >= 0 && f->op < 7 ? f->op : 0);
    if (names.empty())
      m_value.SetWindowText(std::to_wstring(f->value));
    else
      m_names.SetCurSel(f->value);
    m_colour = f->colour;
  }
  m_swatch.SetBackground(m_colour);
  m_swatch.Invalidate();
}

bool CPosFilter::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_FILTER_FIELD && code == CBN_SELCHANGE) {
    OnFieldChange();
    return true;
  }
  if (id == IDC_FILTER_COLOUR && code == STN_CLICKED) {
    fw::ColourRequest r;
    r.owner = m_hWnd;
    r.initial = m_colour;
    COLORREF c;
    if (fw::PromptColour(r, &c)) {
      m_colour = c;
      m_swatch.SetBackground(c);
      m_swatch.Invalidate();
    }
    return true;
  }
  if (id == IDC_FILTER_CLEAR) {
    // -1 drops all rules of the session at once, without waiting for OK.
    RemovePositionFilter(m_session, -1);
    FillFields();
    OnFieldChange();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

// Applies the rule and leaves the dialog open for the next field. Operator 0, or no operator
// selected, deletes the field's rule instead.
void CPosFilter::OnOK() {
  const int sel = m_field.GetCurSel();
  if (sel < 0) return;
  const int row = int(m_field.GetItemData(sel));
  const int32_t field = int32_t(PositionColumnTable[row].fieldId);
  const int op = m_op.GetCurSel();
  if (op <= 0) {
    RemovePositionFilter(m_session, field);
  } else {
    uint32_t value = 0;
    // A named value is stored as its position in the name list, so the second name is stored as 1.
    if (!ValueNames(row).empty()) {
      const int n = m_names.GetCurSel();
      value = n < 0 ? 0 : uint32_t(n);
    } else if (!ParseUnsignedText(U(m_value.GetWindowText().substr(0, 99)), &value)) {
      value = 0;  // what does not read as a number is 0
    }
    // Fails only when 32 other fields already have rules; replacing an existing rule needs no free
    // entry.
    if (SetPositionFilter(m_session, field, op, int32_t(value), m_colour) != 0) {
      MessageById(IDS_NO_FILTER_ROOM, MB_ICONERROR, m_hWnd);
      return;
    }
  }
  m_row = row;
  FillFields();
}

// ---- cell towers ----

CLbsInfor::CLbsInfor(const uint8_t* record) : CDialog(IDD_LBS_INFOR), m_record(record) {}

CLbsInfor::~CLbsInfor() {
  DestroyWindow();
  UnregisterWindow(this, IDD_LBS_INFOR);
}

BOOL CLbsInfor::OnInitDialog() {
  RegisterWindow(this, IDD_LBS_INFOR);
  m_cells.SubclassDlgItem(IDC_LBS_CELLS, this);
  m_cells.SetExtendedStyle(m_cells.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_cells.SetListFont(12);
  const UINT headers[6] = {IDS_CELL_NUMBER, 611, 612, 613, 610, IDS_CELL_SIGNAL};
  for (int i = 0; i < 6; ++i) m_cells.InsertColumnString(headers[i], i, 2, i == 0 ? 60 : 80);
  // Without a record the dialog shows just the empty table. The pointer is read only in this
  // method, so the record has to stay valid until it returns.
  if (!m_record) return TRUE;
  SetDlgItemText(IDC_LBS_KIND, L"GSM");
  SetDlgItemText(IDC_LBS_BYTE, std::to_wstring(int(m_record[145])));
  SetDlgItemText(IDC_LBS_WORD, std::to_wstring(int32_t(Get32(m_record + 148))));
  std::vector<CellRow> rows = CellRows(m_record);
  for (size_t r = 0; r < rows.size(); ++r) {
    m_cells.InsertRowText(int(r), std::to_wstring(rows[r].columns[0]));
    for (int c = 1; c < 6; ++c) m_cells.SetItemText(int(r), c, std::to_wstring(rows[r].columns[c]));
  }
  return TRUE;
}

void CLbsInfor::OnUserNotify(WPARAM code, LPARAM) {
  if (code == NotifyLinkGone) EndDialog(IDCANCEL);
}

// ---- stored-position range ----

CLoadOldPos::CLoadOldPos(DeviceSession* s) : CDialog(IDD_LOAD_OLD_POS), m_session(s) {
  RetainSession(s);
  m_ref = SessionRef(s);
}

CLoadOldPos::~CLoadOldPos() {
  DestroyWindow();
  UnregisterWindow(this, IDD_LOAD_OLD_POS);
}

BOOL CLoadOldPos::OnInitDialog() {
  RegisterWindow(this, IDD_LOAD_OLD_POS);
  // downloadLast is one past the last stored position, so 100 and 200 show as 100 to 199 with a
  // count of 100. The casts keep results in 16 bits: a downloadLast of 0 shows 65535, not -1.
  const uint16_t F = m_session->downloadFirst, L = m_session->downloadLast;
  SendDlgItemMessageW(m_hWnd, IDC_OLD_FIRST, EM_LIMITTEXT, 5, 0);
  SendDlgItemMessageW(m_hWnd, IDC_OLD_LAST, EM_LIMITTEXT, 5, 0);
  SetDlgItemText(IDC_OLD_FIRST, std::to_wstring(F));
  SetDlgItemText(IDC_OLD_LAST, std::to_wstring(uint16_t(L - 1)));
  SetDlgItemText(IDC_OLD_TEXT, W(FormatInts(LangString(IDS_STORED_RANGE), u"%d", {int64_t(uint16_t(L - F))})));
  ::SetFocus(GetDlgItem(IDC_OLD_FIRST));
  // FALSE tells Windows that the focus was set here; TRUE would move it to the default control.
  return FALSE;
}

// Nothing in the session changes until the range is accepted and a file is picked, so cancelling
// the file prompt leaves the earlier download setup alone.
void CLoadOldPos::OnOK() {
  DownloadRange r = CheckDownloadRange(m_session->downloadFirst, m_session->downloadLast,
                                       U(GetDlgItemText(IDC_OLD_FIRST)), U(GetDlgItemText(IDC_OLD_LAST)));
  if (!r.valid) {
    MessageById(IDS_RANGE_REFUSED, MB_ICONERROR, m_hWnd);
    return;
  }
  std::wstring path;
  if (!PromptLogFile(m_hWnd, true, &path)) return;
  const size_t n = path.size() < 259 ? path.size() : 259;
  std::memset(m_session->downloadLogPath, 0, sizeof m_session->downloadLogPath);
  for (size_t i = 0; i < n; ++i) m_session->downloadLogPath[i] = char16_t(path[i]);
  m_session->downloadFirst = r.first;
  m_session->downloadLast = r.end;
  m_session->downloadCount = 0;
  m_session->downloadTarget = uint16_t(r.end - r.first);
  EndDialog(IDOK);
}

void CLoadOldPos::OnUserNotify(WPARAM code, LPARAM) {
  if (code == NotifyLinkGone) {
    MessageById(IDS_LINK_GONE, MB_ICONERROR, m_hWnd);
    EndDialog(IDCANCEL);
  }
}

}  // namespace kn
