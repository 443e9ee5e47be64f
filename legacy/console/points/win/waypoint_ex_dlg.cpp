/*
 * Edits the extended points in a table held in the unit state, reads them from the unit and writes
 * them back in blocks. The state in waypointExState decides which controls work and what a button
 * does: new, edit and select start a step on the first click and finish it on the second. Replies
 * arrive in OnUserNotify, which moves a read or write along. The table outlives the dialog, so
 * unsaved changes are asked about on closing and a later opening can show it without reading
 * again.
 */
#include "legacy/console/points/win/waypoint_ex_dlg.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/decimal_text.h"
#include "common/file_replace.h"
#include "common/waypoint.h"
#include "framework/prompter.h"
#include "legacy/console/binding.h"
#include "legacy/console/points/win/point_files_win.h"
#include "legacy/console/routing.h"

namespace konsol {
namespace {

constexpr const wchar_t* kNwpFilter = L"NEW WAY POINT Files (*.nwp)|*.nwp||";
constexpr int32_t kReadCommand = 50;
// Entry i shows and supplies actions[i] of a point. Combo 6 is left out because it holds the
// search group.
constexpr int kActionCombos[8] = {IDC_WAYPOINT_EX_COMBO2, IDC_WAYPOINT_EX_COMBO3, IDC_WAYPOINT_EX_COMBO4,
                                  IDC_WAYPOINT_EX_COMBO5, IDC_WAYPOINT_EX_COMBO7, IDC_WAYPOINT_EX_COMBO8,
                                  IDC_WAYPOINT_EX_COMBO9, IDC_WAYPOINT_EX_COMBO10};
// UpdateControls enables or disables exactly these, so a new control that depends on the state
// must be added here.
constexpr int kAllControls[] = {IDC_WAYPOINT_EX_LIST1,
                                IDC_WAYPOINT_EX_EDIT1,
                                IDC_WAYPOINT_EX_EDIT2,
                                IDC_WAYPOINT_EX_EDIT3,
                                IDC_WAYPOINT_EX_EDIT4,
                                IDC_WAYPOINT_EX_EDIT5,
                                IDC_WAYPOINT_EX_EDIT6,
                                IDC_WAYPOINT_EX_EDIT7,
                                IDC_WAYPOINT_EX_COMBO1,
                                IDC_WAYPOINT_EX_COMBO2,
                                IDC_WAYPOINT_EX_COMBO3,
                                IDC_WAYPOINT_EX_COMBO4,
                                IDC_WAYPOINT_EX_COMBO5,
                                IDC_WAYPOINT_EX_COMBO6,
                                IDC_WAYPOINT_EX_COMBO7,
                                IDC_WAYPOINT_EX_COMBO8,
                                IDC_WAYPOINT_EX_COMBO9,
                                IDC_WAYPOINT_EX_COMBO10,
                                IDC_WAYPOINT_EX_COMBO11,
                                IDC_WAYPOINT_EX_BTN_SELECIONAR,
                                IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO,
                                IDC_WAYPOINT_EX_BTN_NOVO,
                                IDC_WAYPOINT_EX_BTN_EDITAR,
                                IDC_WAYPOINT_EX_BTN_APAGAR,
                                IDC_WAYPOINT_EX_BTN_APAGAR_TODOS,
                                IDC_WAYPOINT_EX_BTN_ABRIR,
                                IDC_WAYPOINT_EX_BTN_SALVAR_COMO};

int Sel(HWND dialog, int id) { return int(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)); }
void SetSel(HWND dialog, int id, int index) { SendDlgItemMessageW(dialog, id, CB_SETCURSEL, WPARAM(index), 0); }
// The texts must have consecutive resource ids starting at first, and their order becomes the
// selection index that is stored.
void Fill(HWND dialog, int id, UINT first, UINT count) {
  SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
  for (UINT i = 0; i < count; ++i)
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, LPARAM(fw::LoadResString(first + i).c_str()));
}

}  // namespace

CWayPointEx::CWayPointEx() : CDialog(IDD_WAYPOINT_EX) { SetNotifyDataOwned(false); }

int32_t CWayPointEx::State() const {
  UnitStateGuard s;
  return s->waypointExState;
}

void CWayPointEx::SetState(int32_t state) {
  UnitStateGuard s;
  s->waypointExState = state;
}

bool CWayPointEx::Online() const {
  UnitStateGuard s;
  return s->currentLinkKind != kLinkOffline;
}

// Chooses between reading the unit and showing the table at hand. Online with nothing read yet, or
// with a read left unfinished, it empties the table and reads; online with an earlier table it
// shows that one; offline it starts with an empty table.
BOOL CWayPointEx::OnInitDialog() {
  Bind(m_list, IDC_WAYPOINT_EX_LIST1);
  Bind(m_groups, IDC_WAYPOINT_EX_COMBO6);
  m_templates = {ResText(IDS_POINTS_EX_LOADING), ResText(IDS_POINTS_EX_LOADING_OF), ResText(IDS_POINTS_EX_SAVING),
                 ResText(IDS_POINTS_EX_SAVING_OF)};
  // Eight directions take indexes 0 to 7 and the "any" text added next gets 8, the value
  // ClearFields and ReadFields use for no direction.
  Fill(m_hWnd, IDC_WAYPOINT_EX_COMBO1, IDS_DIRECTION_NORTH, 8);
  SendDlgItemMessageW(m_hWnd, IDC_WAYPOINT_EX_COMBO1, CB_ADDSTRING, 0,
                      LPARAM(fw::LoadResString(IDS_POINTS_EX_ANY_DIRECTION).c_str()));
  for (int id : kActionCombos) {
    SendDlgItemMessageW(m_hWnd, id, CB_RESETCONTENT, 0, 0);
    // The order fixes the stored action values: 0 none, 1 on, 2 off.
    for (UINT s : {UINT(IDS_POINT_CHOICE_NONE), UINT(IDS_POINT_CHOICE_ON), UINT(IDS_POINT_CHOICE_OFF)})
      SendDlgItemMessageW(m_hWnd, id, CB_ADDSTRING, 0, LPARAM(fw::LoadResString(s).c_str()));
  }
  Fill(m_hWnd, IDC_WAYPOINT_EX_COMBO11, IDS_POINTS_EX_SPEED_NONE, 3);
  // Done before the read command is sent, so the notifications that follow can reach this dialog.
  m_slot.Set(m_hWnd);
  const bool online = Online();
  bool read = false;
  {
    UnitStateGuard s;
    if (!online) s->waypointsEx = WaypointExTable{};
    if (online && (s->waypointExState == kExNothingRead || s->waypointExState == kExReading)) {
      s->waypointsEx = WaypointExTable{};
      s->waypointExState = kExReading;
      read = true;
    } else {
      // A state left from an earlier opening, such as a half-finished edit, is dropped along with
      // any awaited block.
      s->waypointExState = kExIdle;
      s->waypointExAwaiting = 0;
    }
  }
  if (read) {
    UpdateControls();
    ShowStatus();
    const ProtocolExports& e = BoundExports();
    if ((e.sendCommand ? e.sendCommand(kReadCommand, nullptr) : qlp::LERR_NOT_OPEN) < 0) {
      // Back to nothing read, so that the next opening tries the read again.
      SetState(kExNothingRead);
      ShowStatus();
    }
    return TRUE;
  }
  ShowList();
  UpdateControls();
  return TRUE;
}

void CWayPointEx::UpdateControls() {
  // A combo without a selection gives -1, which is passed on below as mode 0.
  int mode = Sel(m_hWnd, IDC_WAYPOINT_EX_COMBO11);
  PointExControls c;
  const bool online = Online();
  {
    UnitStateGuard s;
    c = PointExControlsFor(s->waypointExState, s->waypointsEx, online, mode > 0 ? mode : 0);
  }
  for (int id : kAllControls) EnableItem(id, std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end());
  // The captions change with the state because these three buttons both start a step and confirm
  // it.
  SetDlgItemText(IDC_WAYPOINT_EX_BTN_SELECIONAR, fw::LoadResString(c.selectText));
  SetDlgItemText(IDC_WAYPOINT_EX_BTN_NOVO, fw::LoadResString(c.newText));
  SetDlgItemText(IDC_WAYPOINT_EX_BTN_EDITAR, fw::LoadResString(c.editText));
}

void CWayPointEx::ShowStatus() {
  std::u16string text;
  {
    UnitStateGuard s;
    text = PointExStatus(s->waypointExState, s->waypointsEx, m_templates);
  }
  SetDlgItemText(IDC_WAYPOINT_EX_TEXT1, W(text));
}

// Rebuilds the list, the group and the fields from the table. Rows and records share their index,
// so this must follow any change that shifts records.
void CWayPointEx::ShowList() {
  std::vector<uint32_t> ids;
  uint32_t selected = 0, group = 0;
  {
    UnitStateGuard s;
    const uint32_t n = ExCount(s->waypointsEx);
    for (uint32_t i = 0; i < n; ++i) ids.push_back(ExRecord(s->waypointsEx, i).id);
    // Outside a read or write, loaded is the index of the selected point; during a read it counts
    // the records received.
    selected = s->waypointsEx.loaded;
    group = s->waypointsEx.searchGroup;
  }
  m_list.ResetContent();
  for (uint32_t id : ids) m_list.AddString(std::to_wstring(id));
  m_groups.ResetContent();
  // Only the current group is listed here; the full choice is filled in by OnSelectGroup.
  m_groups.AddString(std::to_wstring(group));
  m_groups.SetCurSel(0);
  if (ids.empty()) {
    ClearFields();
  } else {
    // An index past the end falls back to the last row: 4 with four points left selects row 3.
    m_list.SetCurSel(int(std::min<uint32_t>(selected, uint32_t(ids.size() - 1))));
    ShowPoint();
  }
  ShowStatus();
}

void CWayPointEx::ClearFields() {
  // Works only while the ids of the first six edit fields are consecutive.
  for (int id = IDC_WAYPOINT_EX_EDIT1; id <= IDC_WAYPOINT_EX_EDIT6; ++id) SetDlgItemText(id, L"");
  SetDlgItemText(IDC_WAYPOINT_EX_EDIT7, L"");
  SetSel(m_hWnd, IDC_WAYPOINT_EX_COMBO1, 8);
  SetSel(m_hWnd, IDC_WAYPOINT_EX_COMBO11, 0);
  for (int id : kActionCombos) SetSel(m_hWnd, id, 0);
}

// Puts the selected record into the fields, or leaves them alone when the table is empty.
void CWayPointEx::ShowPoint() {
  kn::WaypointRecord r;
  {
    UnitStateGuard s;
    if (ExCount(s->waypointsEx) == 0) return;
    r = ExRecord(s->waypointsEx, s->waypointsEx.loaded);
  }
  const PointExFields f = FieldsOf(r);
  SetDlgItemText(IDC_WAYPOINT_EX_EDIT1, W(f.id));
  SetDlgItemText(IDC_WAYPOINT_EX_EDIT2, W(f.group));
  SetDlgItemText(IDC_WAYPOINT_EX_EDIT3, W(f.latitudeA));
  // Field numbers do not follow the corner order: 3 and 5 are corner A, 4 and 6 corner B.
  // ReadFields has to use the same pairing, or coordinates would be swapped on saving.
  SetDlgItemText(IDC_WAYPOINT_EX_EDIT5, W(f.longitudeA));
  SetDlgItemText(IDC_WAYPOINT_EX_EDIT4, W(f.latitudeB));
  SetDlgItemText(IDC_WAYPOINT_EX_EDIT6, W(f.longitudeB));
  SetDlgItemText(IDC_WAYPOINT_EX_EDIT7, W(f.speed));
  SetSel(m_hWnd, IDC_WAYPOINT_EX_COMBO1, f.direction);
  SetSel(m_hWnd, IDC_WAYPOINT_EX_COMBO11, f.speedMode);
  for (int i = 0; i < 8; ++i) SetSel(m_hWnd, kActionCombos[i], f.actions[i]);
}

PointExFields CWayPointEx::ReadFields() const {
  PointExFields f;
  f.id = U(GetDlgItemText(IDC_WAYPOINT_EX_EDIT1));
  f.group = U(GetDlgItemText(IDC_WAYPOINT_EX_EDIT2));
  f.latitudeA = U(GetDlgItemText(IDC_WAYPOINT_EX_EDIT3));
  f.longitudeA = U(GetDlgItemText(IDC_WAYPOINT_EX_EDIT5));
  f.latitudeB = U(GetDlgItemText(IDC_WAYPOINT_EX_EDIT4));
  f.longitudeB = U(GetDlgItemText(IDC_WAYPOINT_EX_EDIT6));
  f.speed = U(GetDlgItemText(IDC_WAYPOINT_EX_EDIT7));
  f.direction = Sel(m_hWnd, IDC_WAYPOINT_EX_COMBO1);
  // An empty selection is -1 and must not reach the record; it becomes 0 here and for the actions,
  // and 8 for the direction.
  f.speedMode = std::max(0, Sel(m_hWnd, IDC_WAYPOINT_EX_COMBO11));
  for (int i = 0; i < 8; ++i) f.actions[i] = std::max(0, Sel(m_hWnd, kActionCombos[i]));
  if (f.direction < 0) f.direction = 8;
  return f;
}

// Checks the typed fields and fills the record. The excluded argument is the index of the point
// being edited, or -1 for a new one. On failure it shows the message and focuses the field at
// fault, and the state stays so that the user can correct it.
bool CWayPointEx::Build(int32_t excluded, kn::WaypointRecord* record) {
  PointExCheck k;
  {
    UnitStateGuard s;
    k = ReadPointExFields(ReadFields(), s->waypointsEx, excluded, record);
  }
  if (!k.message) return true;
  fw::MessageBoxById(k.message, MB_OK | MB_ICONWARNING, m_hWnd);
  ::SetFocus(::GetDlgItem(m_hWnd, k.control));
  return false;
}

// The first click, from idle, clears the fields for typing; the second checks them and appends the
// point. In other states the click does nothing.
void CWayPointEx::OnNew() {
  if (State() == kExIdle) {
    SetState(kExNew);
    ClearFields();
    UpdateControls();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_WAYPOINT_EX_EDIT1));
    return;
  }
  if (State() != kExNew) return;
  kn::WaypointRecord r;
  if (!Build(-1, &r)) return;
  bool added;
  {
    UnitStateGuard s;
    added = ExAppend(s->waypointsEx, r);
    // Back to idle only if the table took the point; otherwise the typed fields stay open.
    if (added) s->waypointExState = kExIdle;
  }
  if (!added) return;
  // The list box must keep insertion order, since the row chosen later is used as the record's
  // index.
  const int at = m_list.AddString(std::to_wstring(r.id));
  m_list.SetCurSel(at);
  UpdateControls();
  ShowStatus();
}

// Works in two clicks like OnNew, but replaces the selected record in place.
void CWayPointEx::OnEdit() {
  if (State() == kExIdle) {
    SetState(kExEditing);
    UpdateControls();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_WAYPOINT_EX_EDIT1));
    return;
  }
  if (State() != kExEditing) return;
  uint32_t index;
  {
    UnitStateGuard s;
    index = s->waypointsEx.loaded;
  }
  kn::WaypointRecord r;
  // Passing the point's own index lets it keep its id without clashing with itself.
  if (!Build(int32_t(index), &r)) return;
  {
    UnitStateGuard s;
    ExReplace(s->waypointsEx, index, r);
    s->waypointExState = kExIdle;
  }
  // A list box cannot change a row's text, so the row is removed and put back at the same index,
  // which also loses the selection set again below.
  m_list.DeleteString(int(index));
  m_list.InsertString(int(index), std::to_wstring(r.id));
  m_list.SetCurSel(int(index));
  ShowPoint();
  UpdateControls();
  ShowStatus();
}

void CWayPointEx::OnDelete() {
  if (fw::MessageBoxById(IDS_ASK_DELETE_POINT, MB_OKCANCEL | MB_ICONQUESTION, m_hWnd) != IDOK) return;
  {
    UnitStateGuard s;
    ExDelete(s->waypointsEx, s->waypointsEx.loaded);
  }
  // Later records move up by one, so the rows are rebuilt rather than one being removed.
  ShowList();
  UpdateControls();
}

void CWayPointEx::OnDeleteAll() {
  if (fw::MessageBoxById(IDS_ASK_DELETE_ALL_POINTS, MB_OKCANCEL | MB_ICONQUESTION, m_hWnd) != IDOK) return;
  {
    UnitStateGuard s;
    ExDeleteAll(s->waypointsEx);
  }
  ShowList();
  UpdateControls();
}

// The first click fills the combo with the groups to choose from; the second takes the selected
// one and marks the table changed. With nothing selected the group and the mark stay as they were.
void CWayPointEx::OnSelectGroup() {
  if (State() == kExIdle) {
    std::vector<uint32_t> groups;
    uint32_t current;
    {
      UnitStateGuard s;
      groups = ExGroupChoices(s->waypointsEx);
      current = s->waypointsEx.searchGroup;
      s->waypointExState = kExChoosingGroup;
    }
    m_groups.ResetContent();
    // Stays at the first entry if the current group is not among the choices.
    int pick = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
      m_groups.AddString(std::to_wstring(groups[i]));
      if (groups[i] == current) pick = int(i);
    }
    m_groups.SetCurSel(pick);
    UpdateControls();
    return;
  }
  if (State() != kExChoosingGroup) return;
  const int sel = m_groups.GetCurSel();
  const std::optional<int64_t> group =
      sel >= 0 ? kn::ParseBoundedDecimal(U(m_groups.GetLBText(sel)), 0, 65535) : std::nullopt;
  {
    UnitStateGuard s;
    if (group) {
      s->waypointsEx.searchGroup = uint32_t(*group);
      s->waypointsEx.changed = 1;
    }
    s->waypointExState = kExIdle;
  }
  // Brings the combo back to the single current group.
  ShowList();
  UpdateControls();
}

// Sends the first block of a write; the following ones are sent from OnUserNotify as answers come
// in. The state is prepared before the send, because the answer is judged by it.
void CWayPointEx::StartWrite() {
  {
    UnitStateGuard s;
    StartExWrite(s->waypointsEx, s->waypointExState, s->waypointExAwaiting);
  }
  UpdateControls();
  ShowStatus();
  if (SendWaypointsEx() < 0) {
    // Refused at once: no answer comes.
    UnitStateGuard s;
    s->waypointExState = kExIdle;
    s->waypointExAwaiting = 0;
  }
  UpdateControls();
  ShowStatus();
}

void CWayPointEx::OpenFile() {
  std::wstring path;
  if (!AskPath(m_hWnd, false, kNwpFilter, L"nwp", &path)) return;
  const std::optional<std::string> ansi = AnsiPathOf(path);
  std::vector<kn::WaypointRecord> records;
  // An unreadable file or one without records leaves the table untouched.
  if (!ansi || kn::ReadNwpFile(ansi->c_str(), &records) != 0 || records.empty()) return;
  bool taken;
  {
    UnitStateGuard s;
    taken = ExTakeFile(s->waypointsEx, records);
  }
  if (!taken) {
    fw::MessageBoxById(IDS_POINT_ID_IN_USE, MB_OK | MB_ICONWARNING, m_hWnd);
    return;
  }
  ShowList();
  UpdateControls();
}

void CWayPointEx::SaveFile() {
  std::wstring path;
  if (!AskPath(m_hWnd, true, kNwpFilter, L"nwp", &path)) return;
  // The file is written under its wide path, but OpenFile needs an ANSI form to read it, so a name
  // without one is refused here too.
  if (!AnsiPathOf(path)) return;
  std::vector<uint8_t> bytes;
  {
    UnitStateGuard s;
    const uint32_t n = ExCount(s->waypointsEx);
    std::vector<kn::WaypointRecord> records;
    for (uint32_t i = 0; i < n; ++i) records.push_back(ExRecord(s->waypointsEx, i));
    // Encoded under the guard, so the bytes show one state of the table, and written to disk after
    // its release.
    bytes = kn::EncodeNwp(records.data(), records.size());
  }
  // Written beside the old file and put in its place only when complete.
  kn::WriteFileReplacing(U(path), bytes.data(), bytes.size(), false);
}

// Leaves the current step before it leaves the dialog: a new point or an edit is dropped and the
// stored point shown again, a group choice falls back to the current group, and in any other state
// the dialog is asked to close.
void CWayPointEx::Escape() {
  switch (State()) {
    case kExNew:
    case kExEditing:
      SetState(kExIdle);
      ShowPoint();
      break;
    case kExChoosingGroup: {
      SetState(kExIdle);
      ShowList();
      break;
    }
    default:
      OnCancel();
      return;
  }
  UpdateControls();
}

// Closes at once when offline or unchanged. Otherwise yes starts a write and keeps the dialog
// open, no discards the changes and closes, and cancel returns to the dialog.
void CWayPointEx::OnCancel() {
  bool changed;
  {
    UnitStateGuard s;
    changed = s->waypointsEx.changed != 0;
    // Online takes a second guard while this one is held, so the guard has to allow nesting on one
    // thread.
    if (!Online()) s->waypointsEx.changed = 0;
  }
  if (!Online() || !changed) {
    CDialog::OnCancel();
    return;
  }
  switch (fw::MessageBoxById(IDS_SAVE_CHANGES, MB_YESNOCANCEL | MB_ICONQUESTION, m_hWnd)) {
    case IDYES: {
      bool waiting;
      {
        UnitStateGuard s;
        // True only while a block is unanswered; a write whose block failed has this cleared and
        // may be started again.
        waiting = s->waypointExState == kExWriting && s->waypointExAwaiting;
      }
      // A block still awaited keeps the write running; a restart would count its answer.
      if (!waiting) StartWrite();
      return;
    }
    case IDNO: {
      UnitStateGuard s;
      // The edited table no longer matches the unit, so the next opening online must read it
      // afresh.
      s->waypointExState = kExNothingRead;
      s->waypointsEx.changed = 0;
    }
      CDialog::OnCancel();
      return;
    default:
      return;
  }
}

bool CWayPointEx::PreTranslateMessage(MSG* msg) {
  // Caught before the dialog handling turns Escape into a cancel, which would close the dialog in
  // the middle of an edit.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
    Escape();
    return true;
  }
  return CDialog::PreTranslateMessage(msg);
}

// Moves a read or a write along. A read notification counts only in the reading state, and a
// failure only in the writing state.
void CWayPointEx::OnUserNotify(WPARAM code, LPARAM) {
  const int32_t state = State();
  if (code == kNotifyWaypointsRead && state == kExReading) {
    bool complete;
    {
      UnitStateGuard s;
      WaypointExTable& t = s->waypointsEx;
      // With 10 points announced, loaded at 4 just updates the status and at 10 ends the read. It
      // also ends when the table is full, whatever the unit announced.
      complete = t.loaded >= t.pointCount || t.loaded >= kMaxWaypointEntries;
      if (complete) {
        // The list holds what was stored, never the unit's larger count.
        t.pointCount = std::min<uint32_t>(t.pointCount, t.loaded);
        // From here on loaded is the selected index again, so the first point gets shown.
        t.loaded = 0;
        t.changed = 0;
        s->waypointExState = kExIdle;
      }
    }
    if (complete) {
      ShowList();
      UpdateControls();
    } else {
      ShowStatus();
    }
    return;
  }
  if (code == kNotifyWaypointChanged) {
    ExWriteStep step;
    {
      UnitStateGuard s;
      // Decides from the state and the awaited flag whether this answer belongs to the write, and
      // whether another block follows or it was the last.
      step = OnExBlockWritten(s->waypointsEx, s->waypointExState, s->waypointExAwaiting);
    }
    if (step.kind == ExWriteStep::Send) {
      if (SendWaypointsEx() < 0) {
        UnitStateGuard s;
        // No answer will come for this block, so it must not count as awaited, or OnCancel would
        // keep waiting for it.
        s->waypointExAwaiting = 0;
      }
      ShowStatus();
    } else if (step.kind == ExWriteStep::Done) {
      UpdateControls();
      ShowStatus();
      fw::MessageBoxById(IDS_POINTS_EX_WRITTEN, MB_OK, m_hWnd);
    }
    return;
  }
  if ((code == kNotifySendFailed || code == kNotifyTimeout) && state == kExWriting) {
    // The block awaited gets no answer: a restart may begin.
    UnitStateGuard s;
    // The state stays at writing, but OnCancel now sees nothing awaited, so answering yes there
    // can start the write over.
    s->waypointExAwaiting = 0;
  }
}

bool CWayPointEx::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_WAYPOINT_EX_LIST1 && code == LBN_SELCHANGE) {
    // Outside idle the selection must not be stored: loaded counts records during a read, and an
    // edit would be saved over whichever point was clicked.
    if (State() != kExIdle) return true;
    const int sel = m_list.GetCurSel();
    if (sel >= 0) {
      UnitStateGuard s;
      s->waypointsEx.loaded = uint32_t(sel);
    }
    ShowPoint();
    ShowStatus();
    return true;
  }
  if (id == IDC_WAYPOINT_EX_COMBO11 && code == CBN_SELCHANGE) {
    const int32_t state = State();
    // A speed can be typed only with a speed mode above 0, and only while a point is being entered
    // or edited.
    if (state == kExNew || state == kExEditing) EnableItem(IDC_WAYPOINT_EX_EDIT7, Sel(m_hWnd, id) > 0);
    return true;
  }
  if (code != BN_CLICKED) return CDialog::OnCommand(id, code, control);
  switch (id) {
    case IDC_WAYPOINT_EX_BTN_NOVO:
      OnNew();
      return true;
    case IDC_WAYPOINT_EX_BTN_EDITAR:
      OnEdit();
      return true;
    case IDC_WAYPOINT_EX_BTN_APAGAR:
      OnDelete();
      return true;
    case IDC_WAYPOINT_EX_BTN_APAGAR_TODOS:
      OnDeleteAll();
      return true;
    case IDC_WAYPOINT_EX_BTN_SELECIONAR:
      OnSelectGroup();
      return true;
    case IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO:
      // Starting from idle alone keeps a second click from restarting a write under way.
      if (State() == kExIdle) StartWrite();
      return true;
    case IDC_WAYPOINT_EX_BTN_ABRIR:
      OpenFile();
      return true;
    case IDC_WAYPOINT_EX_BTN_SALVAR_COMO:
      SaveFile();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

void CWayPointEx::OnDestroy() {
  // Unbound before the base class finishes, so notifications are no longer directed to a window
  // that is going away.
  m_slot.Clear();
  CDialog::OnDestroy();
}

}  // namespace konsol
