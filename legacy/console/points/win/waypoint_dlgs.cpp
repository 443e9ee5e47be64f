/*
 * Runs the point list dialog, its two prompts and the dialog that writes chosen points to a file.
 * A menu choice asks PointList for a command, Send packs it for the library, and the reply comes
 * back through OnUserNotify, where PointList changes the shared table and Apply redraws what
 * changed. A file load runs the same circle once per record, with Apply starting the next one. The
 * table lives in the unit state and is reached under UnitStateGuard, while prompts and sends run
 * after the guard is released.
 */
#include "legacy/console/points/win/waypoint_dlgs.h"

#include <commctrl.h>

#include <memory>
#include <vector>

#include "common/bytes.h"
#include "common/decimal_text.h"
#include "framework/prompter.h"
#include "legacy/console/binding.h"
#include "legacy/console/points/point_rules.h"
#include "legacy/console/points/win/point_files_win.h"
#include "legacy/console/points/win/wp_editor_dlg.h"
#include "legacy/console/routing.h"

namespace konsol {
namespace {

constexpr const wchar_t* kWpFilter = L"WAY POINT Files (*.wp)|*.wp||";
// The order is that of the PointMenuItem bits, because UpdateMenu enables item i from bit i.
constexpr UINT kMenuIds[8] = {ID_WP_NOVO,         ID_WP_EDITAR,     ID_WP_APAGAR,
                              ID_WP_APAGAR_TODOS, ID_WP_PRIORIDADE, ID_WP_GRUPO_DE_PESQUISA,
                              ID_WP_ABRIR,        ID_WP_SALVAR_COMO};
constexpr UINT kColumnTitles[6] = {IDS_POINT_LABEL_ID, IDS_POINT_LABEL_GROUP, 254, 255, 256, 257};
constexpr int kColumnWidths[6] = {80, 80, 120, 120, 140, 140};
// Titles 254 to 257 are written as plain numbers, so renumbering the group label must stop the
// build here.
static_assert(IDS_POINT_LABEL_GROUP == 253, "the corner labels follow the group's");

void Info(UINT id, HWND owner) { fw::MessageBoxById(id, MB_OK | MB_ICONINFORMATION, owner); }
void Warn(UINT id, HWND owner) { fw::MessageBoxById(id, MB_OK | MB_ICONWARNING, owner); }

// ES_NUMBER stops typed letters and signs but not pasted ones, so both prompts still parse the
// text on OK.
void SetDigitsOnly(HWND edit) { SetWindowLongW(edit, GWL_STYLE, GetWindowLongW(edit, GWL_STYLE) | ES_NUMBER); }

// Changing the state raises LVN_ITEMCHANGED, so callers set m_filling around this; otherwise
// OnNotify would take it for a click.
void SelectRow(const CListCtrl& list, int row) {
  list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.EnsureVisible(row);
}

}  // namespace

CWayPoint::CWayPoint() : CDialog(IDD_WAYPOINT) { SetNotifyDataOwned(false); }

BOOL CWayPoint::OnInitDialog() {
  Bind(m_rows, IDC_WAYPOINT_LIST1);
  m_rows.SetExtendedStyle(m_rows.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  for (int c = 0; c < 6; ++c)
    m_rows.InsertColumn(c, fw::LoadResString(kColumnTitles[c]), LVCFMT_LEFT, kColumnWidths[c]);
  // Bound before the read is sent, so that its answer finds this window.
  m_slot.Set(m_hWnd);
  {
    UnitStateGuard s;
    // Points left from an earlier opening are dropped, and the menu below is then worked out for
    // an empty list.
    s->waypoints.count = 0;
    s->waypoints.second = 0;
  }
  const PointCommand read = m_list.Start();
  UpdateMenu();
  Send(read);
  return TRUE;
}

// Packs the command's arguments in the layout its number calls for and hands them to the library.
// Returns true when the library took the command, with the menu then greyed until the answer;
// otherwise PointList is put back and false is returned.
bool CWayPoint::Send(const PointCommand& c) {
  uint8_t record[8 + sizeof(void*)] = {};
  void* argument = record;
  switch (c.command) {
    case 14:
      argument = nullptr;
      break;
    case 15:
      kn::Store<int32_t>(record, 0, c.first);
      // The pointer starts at offset 4, right behind the number, without padding. With 8-byte
      // pointers it ends at byte 12, within the 16 bytes of record.
      kn::Store<const void*>(record, 4, &m_list.WorkingPoint());
      break;
    case 16:
      kn::Store<int32_t>(record, 0, c.first);
      break;
    case 17:
      kn::Store<int32_t>(record, 0, c.first);
      kn::Store<int32_t>(record, 4, c.second);
      break;
    case 18:
      kn::Put16(record, c.group);
      break;
    default:
      return false;
  }
  const ProtocolExports& e = BoundExports();
  // An unbound export becomes an error code here rather than a call through a null pointer.
  const int32_t r = e.sendCommand ? e.sendCommand(c.command, argument) : qlp::LERR_NOT_OPEN;
  if (r >= 0) {
    UpdateMenu();
    return true;
  }
  // Refused at once: no answer will come.
  if (m_list.mode() == kPointsLoading) m_file.Close();
  // Comes after the test for a running load, since this may change the mode that the test reads.
  m_list.Refused();
  UpdateMenu();
  return false;
}

void CWayPoint::UpdateMenu() {
  HMENU menu = GetMenu(m_hWnd);
  if (!menu) return;
  uint16_t count;
  {
    UnitStateGuard s;
    count = s->waypoints.count;
  }
  // Nothing else is offered while a command awaits its answer.
  const uint8_t enabled = m_list.Busy() ? 0 : PointMenuState(m_list.mode(), count);
  // With enabled at 0x41, bits 0 and 6 are set, so the new and open items are offered and the
  // other six are grey.
  for (int i = 0; i < 8; ++i)
    EnableMenuItem(menu, kMenuIds[i], MF_BYCOMMAND | ((enabled >> i) & 1 ? MF_ENABLED : MF_GRAYED));
  // Windows does not repaint the menu bar by itself after items change.
  DrawMenuBar(m_hWnd);
}

// Rebuilds all rows from a copy of the table, so the guard is not held during the many calls to
// the control.
void CWayPoint::FillList() {
  std::vector<qlp::WaypointEntry> entries;
  {
    UnitStateGuard s;
    // The count is capped at the array's size, so the copy cannot run past the entries.
    const uint16_t n = std::min<uint16_t>(s->waypoints.count, uint16_t(kMaxWaypointEntries));
    entries.assign(s->waypoints.entries, s->waypoints.entries + n);
  }
  // Inserting and selecting rows raises the same notification as a click; the flag keeps OnNotify
  // from passing these to PointList.
  m_filling = true;
  ::SendMessageW(m_rows.m_hWnd, WM_SETREDRAW, FALSE, 0);
  m_rows.DeleteAllItems();
  // With no point selected the list stays empty, even if the table has entries.
  if (!entries.empty() && m_list.selected()) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto texts = PointRowTexts(entries[i]);
      m_rows.InsertItem(int(i), W(texts[0]));
      for (int c = 1; c < 6; ++c) m_rows.SetItemText(int(i), c, W(texts[c]));
    }
    // Selected numbers start at 1 and rows at 0: point 3 is row 2.
    SelectRow(m_rows, m_list.selected() - 1);
  }
  ::SendMessageW(m_rows.m_hWnd, WM_SETREDRAW, TRUE, 0);
  m_filling = false;
}

void CWayPoint::AppendLastRow() {
  qlp::WaypointEntry last;
  int row;
  {
    UnitStateGuard s;
    if (s->waypoints.count == 0) return;
    // With a count of 5 the new point is row 4, and the control must already show 4 rows; any
    // other number means it is out of step and is filled afresh.
    row = s->waypoints.count - 1;
    last = s->waypoints.entries[row];
  }
  // A load adds one row per answer; refilling the whole list each time grows with its square.
  if (m_rows.GetItemCount() != row) {
    FillList();
    return;
  }
  const auto texts = PointRowTexts(last);
  m_filling = true;
  m_rows.InsertItem(row, W(texts[0]));
  for (int c = 1; c < 6; ++c) m_rows.SetItemText(row, c, W(texts[c]));
  // Only the row selected before: clearing every row's state costs a pass over the list.
  if (row > 0) m_rows.SetItemState(row - 1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  SelectRow(m_rows, row);
  m_filling = false;
}

// Carries out what a reply or the end of a load asks for. The order matters: rows and menu are
// brought up to date before the message box blocks, and the next file point goes last because it
// sends a new command.
void CWayPoint::Apply(const PointReplyOutcome& o) {
  if (!o.applied) return;
  if (o.fill && o.nextFilePoint)
    AppendLastRow();
  else if (o.fill)
    FillList();
  // A load keeps the menu as it is until it ends.
  if (m_list.mode() != kPointsLoading) UpdateMenu();
  if (o.message) Info(o.message, m_hWnd);
  if (o.nextFilePoint) NextFilePoint();
}

// Sends the next record of the file, or ends the load when Next gives none. The end goes back
// through Apply, which by then may update the menu and show the closing message.
void CWayPoint::NextFilePoint() {
  qlp::WaypointEntry entry;
  uint16_t count;
  {
    UnitStateGuard s;
    count = s->waypoints.count;
  }
  if (!m_file.Next(count, &entry)) {
    Apply(m_list.EndLoad());
    return;
  }
  Send(m_list.LoadPoint(entry));
}

// Starts a load only once the file is open, so a cancelled prompt, a path without an ANSI form or
// a failed open leaves the mode as it was.
void CWayPoint::OpenFile() {
  std::wstring path;
  if (m_list.Busy() || !AskPath(m_hWnd, false, kWpFilter, L"wp", &path)) return;
  const std::optional<std::string> ansi = AnsiPathOf(path);
  if (!ansi || !m_file.Open(ansi->c_str())) return;
  m_list.StartLoad();
  // Greys the items now, because Apply leaves the menu alone while the load runs.
  UpdateMenu();
  NextFilePoint();
}

// Takes a new or an existing point through the editor. BeginEditor sets the mode the editor is
// told about, and each way out must go back to PointList, by EditorSaved or EditorCancelled, to
// leave that mode.
void CWayPoint::RunEditor(bool edit) {
  if (!m_list.BeginEditor(edit)) return;
  UpdateMenu();
  CWP_editor editor;
  editor.m_mode = m_list.mode();
  if (edit) {
    UnitStateGuard s;
    // Needs a selected number of at least 1: point 3 is entries[2], while 0 would wrap around to a
    // huge index.
    editor.m_point = s->waypoints.entries[std::min<size_t>(m_list.selected(), kMaxWaypointEntries) - 1];
  }
  if (editor.DoModal() == IDOK) {
    // The working point must be filled before the send, since command 15 passes its address.
    m_list.WorkingPoint() = editor.m_point;
    Send(m_list.EditorSaved());
  } else {
    UnitStateGuard s;
    m_list.EditorCancelled(s->waypoints);
  }
  UpdateMenu();
}

// Asks first and makes the command afterwards, from the table as it is once the user has answered.
// This also keeps the guard from being held while the box is open.
void CWayPoint::AskAndSend(UINT question, std::optional<PointCommand> (PointList::*make)(const WaypointTable&)) {
  if (m_list.Busy()) return;
  if (fw::MessageBoxById(question, MB_OKCANCEL | MB_ICONQUESTION, m_hWnd) != IDOK) return;
  std::optional<PointCommand> c;
  {
    UnitStateGuard s;
    c = (m_list.*make)(s->waypoints);
  }
  if (c) Send(*c);
}

void CWayPoint::Priority() {
  if (m_list.Busy()) return;
  CWpMoveTo prompt;
  {
    UnitStateGuard s;
    // The last position is the number of points, so with 12 points the prompt takes 1 to 12.
    prompt.m_highest = s->waypoints.count;
  }
  if (prompt.DoModal() != IDOK) return;
  // Moving a point to where it already is gets the success message without any traffic.
  if (prompt.m_value == m_list.selected()) {
    Info(IDS_PRIORITY_SET, m_hWnd);
    return;
  }
  std::optional<PointCommand> c;
  {
    UnitStateGuard s;
    c = m_list.Priority(s->waypoints, prompt.m_value);
  }
  if (c) Send(*c);
}

void CWayPoint::Group() {
  if (m_list.Busy()) return;
  CWpFilter prompt;
  {
    UnitStateGuard s;
    prompt.m_group = s->waypoints.second;
  }
  if (prompt.DoModal() != IDOK) return;
  std::optional<PointCommand> c;
  {
    UnitStateGuard s;
    c = m_list.Group(s->waypoints, prompt.m_group);
  }
  // No command means the group was already the one asked for, so the user gets the success message
  // at once.
  if (c)
    Send(*c);
  else
    Info(IDS_POINT_GROUP_SET, m_hWnd);
}

bool CWayPoint::OnCommand(UINT id, UINT code, HWND control) {
  switch (id) {
    case ID_WP_NOVO:
      RunEditor(false);
      return true;
    case ID_WP_EDITAR:
      RunEditor(true);
      return true;
    case ID_WP_APAGAR:
      AskAndSend(IDS_ASK_DELETE_POINT, &PointList::Delete);
      return true;
    case ID_WP_APAGAR_TODOS:
      AskAndSend(IDS_ASK_DELETE_ALL_POINTS, &PointList::DeleteAll);
      return true;
    case ID_WP_PRIORIDADE:
      Priority();
      return true;
    case ID_WP_GRUPO_DE_PESQUISA:
      Group();
      return true;
    case ID_WP_ABRIR:
      OpenFile();
      return true;
    case ID_WP_SALVAR_COMO:
      // Not opened while a command is outstanding, because its reply could change the table behind
      // the rows shown.
      if (!m_list.Busy()) CWp_saveFile().DoModal();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

bool CWayPoint::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (id != IDC_WAYPOINT_LIST1) return CDialog::OnNotify(id, header, result);
  if (header->code == LVN_ITEMCHANGED && !m_filling) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // The notification also comes for focus changes and for the row losing its selection; only the
    // step from unselected to selected counts as a click.
    if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED)) {
      UnitStateGuard s;
      m_list.Select(s->waypoints, change->iItem);
    }
    return true;
  }
  if (header->code == NM_DBLCLK) {
    const auto* item = reinterpret_cast<const NMITEMACTIVATE*>(header);
    // A double click below the last row has index -1.
    if (item->iItem < 0) return true;
    {
      UnitStateGuard s;
      m_list.Select(s->waypoints, item->iItem);
    }
    // Opens the editor only when nothing is outstanding and the list is ready.
    if (m_list.mode() == kPointsReady) RunEditor(true);
    return true;
  }
  return CDialog::OnNotify(id, header, result);
}

void CWayPoint::OnUserNotify(WPARAM code, LPARAM) {
  if (code == kNotifySendFailed || code == kNotifyTimeout) {
    if (m_list.mode() == kPointsLoading) m_file.Close();
    // The file is closed before this, while the mode still tells that a load was running.
    m_list.Failed();
    UpdateMenu();
    return;
  }
  if (code < kNotifyWaypointsRead || code > kNotifyWaypointGroupSet) return;
  PointReplyOutcome o;
  {
    UnitStateGuard s;
    // The reply is applied under the guard, but Apply waits until it is released, as it may open a
    // message box or send the next command.
    o = m_list.OnReply(s->waypoints, uint32_t(code));
  }
  Apply(o);
}

void CWayPoint::OnDestroy() {
  // The dialog may be closed in the middle of a load, with the file still open.
  m_file.Close();
  m_slot.Clear();
  CDialog::OnDestroy();
}

BOOL CWpMoveTo::OnInitDialog() {
  HWND edit = ::GetDlgItem(m_hWnd, IDC_WP_MOVE_TO_EDIT1);
  SetDigitsOnly(edit);
  ::SetFocus(edit);
  // FALSE tells Windows that the focus has been set here, so it does not move it to the first
  // control.
  return FALSE;
}

void CWpMoveTo::OnOK() {
  HWND edit = ::GetDlgItem(m_hWnd, IDC_WP_MOVE_TO_EDIT1);
  const std::wstring text = GetDlgItemText(IDC_WP_MOVE_TO_EDIT1);
  // A refused number is cleared and the prompt stays open; m_value changes only on success, so the
  // caller never reads a position out of range after IDOK.
  const std::optional<int64_t> v = kn::ParseBoundedDecimal(U(text), m_lowest, m_highest);
  if (!v) {
    Warn(IDS_BAD_PRIORITY, m_hWnd);
    ::SetFocus(edit);
    if (!text.empty()) SetDlgItemText(IDC_WP_MOVE_TO_EDIT1, L"");
    return;
  }
  m_value = int32_t(*v);
  CDialog::OnOK();
}

BOOL CWpFilter::OnInitDialog() {
  HWND edit = ::GetDlgItem(m_hWnd, IDC_WP_FILTER_EDIT1);
  SetDigitsOnly(edit);
  SetDlgItemText(IDC_WP_FILTER_EDIT1, std::to_wstring(m_group));
  ::SetFocus(edit);
  return FALSE;
}

void CWpFilter::OnOK() {
  const std::wstring text = GetDlgItemText(IDC_WP_FILTER_EDIT1);
  // An empty field neither closes the prompt nor warns.
  if (text.empty()) return;
  uint16_t group = 0;
  if (const uint32_t message = CheckPointGroup(U(text), &group)) {
    Warn(message, m_hWnd);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_WP_FILTER_EDIT1));
    return;
  }
  m_group = group;
  CDialog::OnOK();
}

// Lists the points with a mark in the third column, set on all rows at the start. That column's
// text is the only record of the choice: a double click changes it and Save reads it back.
BOOL CWp_saveFile::OnInitDialog() {
  Bind(m_rows, IDC_WP_SAVE_FILE_LIST1);
  m_rows.SetExtendedStyle(m_rows.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_rows.InsertColumn(0, fw::LoadResString(IDS_POINT_LABEL_ID), LVCFMT_LEFT, 80);
  m_rows.InsertColumn(1, fw::LoadResString(IDS_POINT_LABEL_GROUP), LVCFMT_LEFT, 80);
  m_rows.InsertColumn(2, fw::LoadResString(IDS_POINT_FILE_SAVE), LVCFMT_LEFT, 120);
  std::vector<qlp::WaypointEntry> entries;
  {
    UnitStateGuard s;
    entries.assign(s->waypoints.entries,
                   s->waypoints.entries + std::min<size_t>(s->waypoints.count, kMaxWaypointEntries));
  }
  const std::wstring yes = fw::LoadResString(IDS_TEXT_MODIFIED_MARK);
  for (size_t i = 0; i < entries.size(); ++i) {
    m_rows.InsertItem(int(i), std::to_wstring(entries[i].field[0]));
    m_rows.SetItemText(int(i), 1, std::to_wstring(entries[i].field[1]));
    m_rows.SetItemText(int(i), 2, yes);
  }
  return TRUE;
}

void CWp_saveFile::Save() {
  std::wstring path;
  if (!AskPath(m_hWnd, true, kWpFilter, L"wp", &path)) return;
  const std::optional<std::string> ansi = AnsiPathOf(path);
  if (ansi) {
    const std::wstring yes = fw::LoadResString(IDS_TEXT_MODIFIED_MARK);
    std::vector<qlp::WaypointEntry> chosen;
    {
      UnitStateGuard s;
      // Row i stands for entry i, so the loop stops at the shortest of rows, points and array
      // size.
      const int n = std::min<int>(m_rows.GetItemCount(), std::min<int>(s->waypoints.count, int(kMaxWaypointEntries)));
      for (int i = 0; i < n; ++i)
        if (m_rows.GetItemText(i, 2) == yes) chosen.push_back(s->waypoints.entries[i]);
    }
    // Appended whole or not at all: a failed write is cut back.
    AppendWpRecords(ansi->c_str(), chosen.data(), chosen.size());
  }
  CDialog::OnOK();
}

bool CWp_saveFile::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_WP_SAVE_FILE_BTN_SALVAR && code == BN_CLICKED) {
    Save();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

bool CWp_saveFile::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (id == IDC_WP_SAVE_FILE_LIST1 && header->code == NM_DBLCLK) {
    const int row = reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem;
    if (row >= 0) {
      const std::wstring yes = fw::LoadResString(IDS_TEXT_MODIFIED_MARK);
      // Any text other than the mark counts as unchosen, so the double click switches between the
      // two resource texts.
      m_rows.SetItemText(row, 2, m_rows.GetItemText(row, 2) == yes ? fw::LoadResString(IDS_EVENT_OFF) : yes);
    }
    return true;
  }
  return CDialog::OnNotify(id, header, result);
}

}  // namespace konsol
