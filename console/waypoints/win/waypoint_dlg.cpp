/*
 * Runs the waypoint editor as a modal dialog over one session, which it holds through m_session
 * for as long as it is open. The editor state lives in the session, and SetState and ApplyControls
 * turn it into enabled controls and button texts. Edits go from the controls through ReadForm and
 * CheckWaypoint into the session, and come back through FormOfWaypoint and WriteForm. List box row
 * i must stay waypoint i, so each change to the array is matched by one to the list box.
 */
#include "console/waypoints/win/waypoint_dlg.h"

#include <algorithm>

#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/ops/op_rules.h"
#include "console/waypoints/win/feature_files.h"
#include "framework/prompter.h"
#include "framework/strings.h"

namespace {
const wchar_t kNwpFilter[] = L"NEW WAY POINT Files (*.nwp)|*.nwp||";
const int kEdits[] = {IDC_WP_ID, IDC_WP_GROUP, IDC_WP_LAT_A, IDC_WP_LON_A, IDC_WP_LAT_B, IDC_WP_LON_B, IDC_WP_SPEED};
}  // namespace

namespace kn {
void RunWaypointEditor() {
  CWaypoint dlg;
  dlg.DoModal();
}
void InstallWaypointEditor() { Features().waypointEditor = &RunWaypointEditor; }
}  // namespace kn

CWaypoint::CWaypoint() : CDialog(IDD_WAYPOINT), m_session(kn::AcquireListed(kn::g_console.CurrentSession)) {}

CWaypoint::~CWaypoint() {
  // Unregisters only when OnInitDialog ran and its registration succeeded.
  if (m_registered) kn::UnregisterWindow(this, IDD_WAYPOINT);
  DestroyWindow();
}

// Asked afresh on each call, so a link lost while the dialog is open shows at the next
// ApplyControls.
bool CWaypoint::Connected() const { return kn::g_console.CurFunc != kn::LinkOffline; }

BOOL CWaypoint::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, IDD_WAYPOINT) >= 0;
  Bind(m_list, IDC_WP_LIST);
  Bind(m_direction, IDC_WP_DIRECTION);
  Bind(m_speedMode, IDC_WP_SPEED_MODE);
  Bind(m_groups, IDC_WP_GROUPS);
  for (int i = 0; i < kn::kWaypointActionCombos; ++i) Bind(m_actions[i], kn::kActionCombos[i].control);
  // Entries are added in the order of the stored values, since the selected index is what goes
  // into the record: 0 to 7 from consecutive string ids, then "any" as 8.
  for (int i = 0; i < 8; ++i) m_direction.AddString(fw::LoadResString(UINT(IDS_WP_DIR_FIRST + i)));
  m_direction.AddString(fw::LoadResString(IDS_WP_DIR_ANY));
  for (CComboBox& c : m_actions)
    for (UINT id : {IDS_WP_ACTION_NONE, IDS_WP_ACTION_ON, IDS_WP_ACTION_OFF}) c.AddString(fw::LoadResString(id));
  for (UINT id : {IDS_WP_SPEED_NONE, IDS_WP_SPEED_INSIDE, IDS_WP_SPEED_KEPT})
    m_speedMode.AddString(fw::LoadResString(id));
  // Twelve characters hold the longest accepted values: "4294967295" and "-180000000" both take
  // ten.
  for (int id : kEdits) SendDlgItemMessageW(m_hWnd, id, EM_LIMITTEXT, 12, 0);
  if (!S()) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  if (Connected()) {
    // The state outlives the dialog, so a session already read is not read again and its unsent
    // edits survive reopening. If the read fails the state is still WpNotLoaded, and the next
    // opening tries again.
    if (S()->waypointEditorState == kn::WpNotLoaded) {
      S()->waypointCount = 0;
      S()->waypointTotal = 0;
      if (!kn::RunUnitListOperation(kn::OpReadWaypoints)) {
        EndDialog(IDCANCEL);
        return TRUE;
      }
      S()->waypointModified = 0;
    }
    S()->waypointCount = 0;
  }
  S()->waypointEditorState = kn::WpBrowsing;
  FillList();
  ApplyControls();
  return TRUE;
}

void CWaypoint::SetState(int32_t state) {
  S()->waypointEditorState = state;
  ApplyControls();
}

// Must run after anything that changes the state, the total, the modified flag or the speed mode
// selection, because nothing else refreshes the buttons.
void CWaypoint::ApplyControls() {
  kn::WaypointView v;
  v.state = S()->waypointEditorState;
  v.connected = Connected();
  v.capability0 = S()->deviceInfo[248];
  v.capability254 = S()->deviceInfo[254];
  v.total = S()->waypointTotal;
  v.modified = S()->waypointModified != 0;
  v.speedMode = m_speedMode.GetCurSel();
  const kn::WaypointControlSet set = kn::WaypointControls(v);
  for (const kn::ControlState& c : set.controls) EnableItem(c.id, c.enabled);
  SetDlgItemText(IDC_WP_ADD, fw::LoadResString(set.addText));
  SetDlgItemText(IDC_WP_MODIFY, fw::LoadResString(set.modifyText));
  SetDlgItemText(IDC_WP_GROUP_BUTTON, fw::LoadResString(set.groupText));
}

void CWaypoint::FillList() {
  m_list.ResetContent();
  const int32_t total = std::clamp<int32_t>(S()->waypointTotal, 0, int32_t(kn::kMaxWaypoints));
  for (int32_t i = 0; i < total; ++i) m_list.AddString(std::to_wstring(S()->waypoints[i].id));
  if (total > 0) {
    // A selection index outside the list falls back to the first record before it is used for the
    // list box and the form.
    if (S()->waypointCount < 0 || S()->waypointCount >= total) S()->waypointCount = 0;
    m_list.SetCurSel(S()->waypointCount);
    ShowRecord();
    FillGroups(true);
  } else {
    ClearFields();
    FillGroups(true);
  }
  ShowStatus();
}

void CWaypoint::FillGroups(bool selectActive) {
  m_groups.ResetContent();
  const std::vector<uint16_t> groups =
      kn::WaypointGroups(S()->waypoints, std::clamp<int32_t>(S()->waypointTotal, 0, int32_t(kn::kMaxWaypoints)));
  for (uint16_t g : groups) m_groups.AddItem(std::to_wstring(g), g);
  // An active group the list no longer holds is still the unit's: shown as its own entry.
  int at = m_groups.FindItemData(DWORD_PTR(S()->waypointHeader2));
  if (at < 0) at = m_groups.AddItem(std::to_wstring(S()->waypointHeader2), DWORD_PTR(S()->waypointHeader2));
  if (selectActive) m_groups.SetCurSel(at);
}

void CWaypoint::ShowStatus() {
  SetDlgItemText(IDC_WP_STATUS, kn::WideOf(kn::WaypointStatusText(S()->waypointCount, S()->waypointTotal)));
}

// An index of -1 clears a combo, and ReadForm gets -1 back from it. That is how a stored value
// with no entry passes through an edit unchanged.
void CWaypoint::WriteForm(const kn::WaypointForm& f) {
  SetDlgItemText(IDC_WP_ID, kn::WideOf(f.id));
  SetDlgItemText(IDC_WP_GROUP, kn::WideOf(f.group));
  SetDlgItemText(IDC_WP_LAT_A, kn::WideOf(f.latA));
  SetDlgItemText(IDC_WP_LON_A, kn::WideOf(f.lonA));
  SetDlgItemText(IDC_WP_LAT_B, kn::WideOf(f.latB));
  SetDlgItemText(IDC_WP_LON_B, kn::WideOf(f.lonB));
  SetDlgItemText(IDC_WP_SPEED, kn::WideOf(f.speed));
  m_direction.SetCurSel(f.direction);
  for (int i = 0; i < kn::kWaypointActionCombos; ++i) m_actions[i].SetCurSel(f.actions[i]);
  m_speedMode.SetCurSel(f.speedMode);
}

kn::WaypointForm CWaypoint::ReadForm() const {
  kn::WaypointForm f;
  f.id = kn::Utf16Of(GetDlgItemText(IDC_WP_ID));
  f.group = kn::Utf16Of(GetDlgItemText(IDC_WP_GROUP));
  f.latA = kn::Utf16Of(GetDlgItemText(IDC_WP_LAT_A));
  f.lonA = kn::Utf16Of(GetDlgItemText(IDC_WP_LON_A));
  f.latB = kn::Utf16Of(GetDlgItemText(IDC_WP_LAT_B));
  f.lonB = kn::Utf16Of(GetDlgItemText(IDC_WP_LON_B));
  f.speed = kn::Utf16Of(GetDlgItemText(IDC_WP_SPEED));
  f.direction = m_direction.GetCurSel();
  for (int i = 0; i < kn::kWaypointActionCombos; ++i) f.actions[i] = m_actions[i].GetCurSel();
  f.speedMode = m_speedMode.GetCurSel();
  return f;
}

void CWaypoint::ShowRecord() {
  const int32_t i = S()->waypointCount;
  if (i < 0 || i >= S()->waypointTotal) return;
  WriteForm(kn::FormOfWaypoint(S()->waypoints[i]));
  ShowStatus();
}

void CWaypoint::ClearFields() {
  for (int id : kEdits) SetDlgItemText(id, L"");
  m_direction.SetCurSel(-1);
  for (CComboBox& c : m_actions) c.SetCurSel(-1);
  m_speedMode.SetCurSel(-1);
  ShowStatus();
}

// Serves both uses of the Add button: from browsing it opens a blank form, and while adding or
// modifying it is the OK that checks and stores.
void CWaypoint::Apply() {
  const int32_t state = S()->waypointEditorState;
  if (state == kn::WpBrowsing) {
    // The form is written before the state changes because SetCurSel sends no CBN_SELCHANGE;
    // ApplyControls then sees the new speed mode and sets the speed edit to match.
    WriteForm(kn::NewWaypointForm());
    SetState(kn::WpAdding);
    ::SetFocus(GetDlgItem(IDC_WP_ID));
    return;
  }
  if (state != kn::WpAdding && state != kn::WpModifying) return;
  const bool adding = state == kn::WpAdding;
  const int total = std::clamp<int32_t>(S()->waypointTotal, 0, int32_t(kn::kMaxWaypoints));
  // When modifying, the selected index is passed as skip, so the record is not reported as a
  // duplicate of itself and its old fields are at hand.
  const kn::WaypointCheck c = kn::CheckWaypoint(ReadForm(), S()->waypoints, total, adding ? -1 : S()->waypointCount);
  // A refused form stays in its editing state with the typed text intact, and the focus moves to
  // the field at fault.
  if (c.message) {
    fw::MessageBoxById(c.message, MB_ICONERROR, m_hWnd);
    ::SetFocus(GetDlgItem(c.control));
    return;
  }
  const std::wstring typed = GetDlgItemText(IDC_WP_ID);
  if (adding) {
    kn::StoreWaypoint(S(), c.record, true);
    m_list.AddString(typed);
  } else {
    // Compared before StoreWaypoint, which overwrites the old id.
    const bool idChanged = S()->waypoints[S()->waypointCount].id != c.record.id;
    kn::StoreWaypoint(S(), c.record, false);
    if (idChanged) {
      // The row is replaced at the same index to keep rows and records aligned. Deleting it also
      // drops the list box selection, which is set again below.
      m_list.DeleteString(S()->waypointCount);
      m_list.InsertString(S()->waypointCount, typed);
    }
  }
  m_list.SetCurSel(S()->waypointCount);
  ShowStatus();
  SetState(kn::WpBrowsing);
}

// Starting an add does not move waypointCount, so cancelling brings back the record that was shown
// before.
void CWaypoint::CancelEdit() {
  if (S()->waypointTotal > 0)
    ShowRecord();
  else
    ClearFields();
  SetState(kn::WpBrowsing);
}

void CWaypoint::Delete() {
  if (fw::MessageBoxById(IDS_WP_ASK_DELETE, MB_OKCANCEL | MB_ICONQUESTION, m_hWnd) != IDOK) return;
  // Taken before RemoveWaypoint, which may move the selection: deleting the last of 5 records
  // removes row 4 but leaves waypointCount at 3.
  const int32_t removed = S()->waypointCount;
  kn::RemoveWaypoint(S());
  m_list.DeleteString(removed);
  if (S()->waypointTotal > 0) {
    m_list.SetCurSel(S()->waypointCount);
    ShowRecord();
  } else {
    ClearFields();
  }
  ApplyControls();
}

void CWaypoint::Clear() {
  if (fw::MessageBoxById(IDS_WP_ASK_CLEAR, MB_OKCANCEL | MB_ICONQUESTION, m_hWnd) != IDOK) return;
  kn::ClearWaypoints(S());
  m_list.ResetContent();
  ClearFields();
  // Clearing also resets the active group to 0, so the group combo is rebuilt to show it.
  FillGroups(true);
  ApplyControls();
}

void CWaypoint::OpenFile() {
  std::wstring path;
  if (!kn::PromptPath(m_hWnd, false, kNwpFilter, L"nwp", &path)) return;
  const std::optional<std::string> ansi = kn::AnsiPath(path);
  // A path without an exact ANSI form is passed as null, which the reader answers with -2 and an
  // untouched list.
  const int r = kn::ReadWaypointFile(ansi ? ansi->c_str() : nullptr, S());
  if (r == -1) fw::MessageBoxById(IDS_WP_DUPLICATE, MB_ICONERROR, m_hWnd);
  if (r != 0) return;
  FillList();
  ApplyControls();
}

// The ANSI form is only tested here; the file itself is written under the wide path. When the test
// fails, the write is not attempted.
void CWaypoint::SaveFile() {
  std::wstring path;
  if (!kn::PromptPath(m_hWnd, true, kNwpFilter, L"nwp", &path)) return;
  // The name must be one the code page holds, as for every list file of the console.
  if (!kn::AnsiPath(path) || kn::WriteWaypointFile(kn::Utf16Of(path), S()) != 0)
    fw::MessageBoxById(IDS_EXPORT_FAILED, MB_ICONERROR, m_hWnd);
}

// The first press opens the group combo for choosing, and the second takes the selection as the
// active group and returns to browsing.
void CWaypoint::GroupButton() {
  if (S()->waypointEditorState == kn::WpChoosingGroup) {
    const int sel = m_groups.GetCurSel();
    // The group number comes from the item data, not the row: with rows 0, 3, 7, row 2 means group
    // 7.
    if (sel >= 0) S()->waypointHeader2 = int32_t(m_groups.GetItemData(sel));
    // A new active group alone counts as a change, so Send becomes available without any record
    // being edited.
    S()->waypointModified = 1;
    FillGroups(true);
    SetState(kn::WpBrowsing);
    return;
  }
  FillGroups(true);
  SetState(kn::WpChoosingGroup);
}

bool CWaypoint::Send() {
  S()->waypointSent = 0;
  // On failure the modified flag stays set, so Send remains enabled and closing still asks about
  // unsent changes.
  if (!kn::RunUnitListOperation(kn::OpWriteWaypoints)) return false;
  S()->waypointModified = 0;
  ApplyControls();
  return true;
}

bool CWaypoint::OnCommand(UINT id, UINT code, HWND control) {
  if (!S()) return CDialog::OnCommand(id, code, control);
  switch (id) {
    case IDC_WP_LIST:
      // The list box sends this only for the user's own selection, not for SetCurSel, so the
      // dialog's updates do not come back through here.
      if (code == LBN_SELCHANGE) {
        const int sel = m_list.GetCurSel();
        if (sel >= 0) {
          S()->waypointCount = sel;
          ShowRecord();
        }
      }
      return true;
    case IDC_WP_SPEED_MODE:
      if (code == CBN_SELCHANGE) ApplyControls();
      return true;
    case IDC_WP_ADD:
      Apply();
      return true;
    case IDC_WP_MODIFY:
      // The same button starts a modification when browsing and cancels the edit otherwise.
      if (S()->waypointEditorState == kn::WpBrowsing) {
        SetState(kn::WpModifying);
        ::SetFocus(GetDlgItem(IDC_WP_ID));
      } else {
        CancelEdit();
      }
      return true;
    case IDC_WP_DELETE:
      Delete();
      return true;
    case IDC_WP_CLEAR:
      Clear();
      return true;
    case IDC_WP_OPEN:
      OpenFile();
      return true;
    case IDC_WP_SAVE:
      SaveFile();
      return true;
    case IDC_WP_GROUP_BUTTON:
      GroupButton();
      return true;
    case IDC_WP_SEND:
      Send();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

void CWaypoint::OnOK() {}

void CWaypoint::OnCancel() {
  if (S() && Connected() && S()->waypointModified) {
    const int answer = fw::MessageBoxById(IDS_WP_ASK_UNSENT, MB_YESNOCANCEL | MB_ICONQUESTION, m_hWnd);
    // Yes sends and leaves the dialog open whatever the result. After a successful send the flag
    // is clear, so the next close goes through without a question.
    if (answer == IDYES) {
      Send();
      return;
    }
    if (answer != IDNO) return;
    S()->waypointModified = 0;
    // Dropping the changes marks the list as not loaded, so the next opening with a link reads it
    // from the unit again instead of showing the discarded edits.
    S()->waypointEditorState = kn::WpNotLoaded;
  }
  EndDialog(IDCANCEL);
}

// Escape is caught before the dialog's default handling so that it first leaves an edit or a group
// choice, and closes the dialog only from the other states.
bool CWaypoint::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && S() && !HasEnded()) {
    switch (S()->waypointEditorState) {
      case kn::WpAdding:
      case kn::WpModifying:
        CancelEdit();
        break;
      case kn::WpChoosingGroup:
        // Rebuilding the combo selects the stored active group again, which undoes a choice not
        // confirmed with the button.
        FillGroups(true);
        SetState(kn::WpBrowsing);
        break;
      default:
        OnCancel();
        break;
    }
    return true;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CWaypoint::OnUserNotify(WPARAM code, LPARAM) {
  if (code != kn::NotifyLinkGone || HasEnded()) return;
  fw::MessageBoxById(IDS_LINK_GONE, MB_ICONERROR, m_hWnd);
  // Ends the dialog directly instead of through OnCancel, so no question about sending is asked
  // once the link is gone.
  EndDialog(IDCANCEL);
}
