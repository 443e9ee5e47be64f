/*
 * Shows a session's accessory ids in a modal list and lets the user edit, import, export and write
 * them. The ids go from the session into the rows through FillAccessoryList, and in-place edits
 * then touch only the rows until Write copies them back and sends them. Import goes the other way
 * round: it replaces the session's ids first and refills the rows from there. One edit box serves
 * all rows; m_mode tells whether it is open and why, and CloseIdEntry is where a typed id is taken
 * or dropped.
 */
#include "console/accessories/win/acc_list_dlg.h"

#include <cstdio>
#include <string>

#include "console/accessories/accessory_rules.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/lang/lang_ids.h"
#include "console/main/feature_runners.h"
#include "console/ops/op_rules.h"
#include "console/positions/export_file.h"
#include "console/waypoints/win/feature_files.h"
#include "framework/prompter.h"
#include "framework/strings.h"

namespace {
const wchar_t kTextFilter[] = L"TEXT Files (*.txt)|*.txt||";
constexpr UINT_PTR kOpenTimer = 6;
}  // namespace

namespace kn {
void RunAccessoryEditor() {
  CAccListEditor dlg;
  dlg.DoModal();
}
void InstallAccessoryEditor() { Features().accessoryEditor = &RunAccessoryEditor; }
}  // namespace kn

// The reference is held for the dialog's life. It may be empty, so S() is tested before the
// session is used.
CAccListEditor::CAccListEditor() : CDialog(IDD_ACC_LIST), m_session(kn::AcquireListed(kn::g_console.CurrentSession)) {}

CAccListEditor::~CAccListEditor() {
  // Only a registration that succeeded is taken back.
  if (m_registered) kn::UnregisterWindow(this, IDD_ACC_LIST);
  DestroyWindow();
}

BOOL CAccListEditor::OnInitDialog() {
  m_registered = kn::RegisterWindow(this, IDD_ACC_LIST) >= 0;
  Bind(m_type, IDC_ACC_TYPE);
  Bind(m_entry, IDC_ACC_ENTRY);
  BindSubclassed(m_list, IDC_ACC_LIST);
  m_type.AddString(fw::LoadResString(IDS_ACC_TYPE));
  m_type.SetCurSel(0);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_list.SetListFont(12);
  m_list.InsertColumnString(IDS_ACC_ROW, 0, 2, 80);
  m_list.InsertColumnString(IDS_ACC_ID, 1, 2, 120);
  m_entry.SetLimitText(int(kn::kMaxEntryChars));
  ShowItem(IDC_ACC_ENTRY, false);
  EnableItem(IDC_ACC_ENTRY, false);
  if (!S()) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  // Ids already read are shown at once. Otherwise the opening step waits for a timer, so that it
  // runs from the message loop and not inside the dialog's initialisation.
  if (S()->accessoryDone)
    FillAccessoryList();
  else
    SetTimer(kOpenTimer, 100);
  UpdateAccessoryButtons();
  return TRUE;
}

void CAccListEditor::OnTimer(UINT_PTR id) {
  if (id != kOpenTimer) return CDialog::OnTimer(id);
  KillTimer(kOpenTimer);
  // KillTimer does not remove a timer message already queued, so m_opened keeps the opening step
  // from running twice.
  if (!S() || HasEnded() || m_opened) return;
  m_opened = true;
  // Offline the ids come from a file the user picks, and links 1 to 5 read them from the unit. A
  // failed read closes the dialog, while a cancelled file prompt leaves it open with an empty
  // list. Other link values do nothing.
  const int32_t link = kn::g_console.CurFunc;
  if (link == kn::LinkOffline) {
    Import();
    UpdateAccessoryButtons();
  } else if (link >= 1 && link <= 5) {
    if (kn::RunUnitListOperation(kn::OpReadAccessoryIds))
      FillAccessoryList();
    else
      EndDialog(IDCANCEL);
  }
}

void CAccListEditor::FillAccessoryList() {
  m_list.DeleteAllRows();
  // The stored count is clamped before it indexes the id array; a negative one gives an empty
  // list.
  const int32_t n = std::min<int32_t>(std::max<int32_t>(S()->accessoryCount, 0), kn::kMaxAccessoryIds);
  // One redraw for the whole list, not one per row.
  m_list.SendMessage(WM_SETREDRAW, FALSE);
  m_list.SendMessage(LVM_SETITEMCOUNT, WPARAM(n));
  for (int32_t i = 0; i < n; ++i) {
    m_list.InsertRowText(i, std::to_wstring(i + 1));
    m_list.SetItemText(i, 1, std::to_wstring(S()->accessoryIds[i]));
    // The item data is the id that counts: Write, Export and the comparison in CloseIdEntry read
    // it, not the cell text.
    m_list.SetItemData(i, S()->accessoryIds[i]);
  }
  m_list.SendMessage(WM_SETREDRAW, TRUE);
  m_list.Invalidate();
  m_current = 0;
  m_list.SetFocus();
  if (n > 0) SelectRow(0);
  UpdateAccessoryButtons();
}

void CAccListEditor::SelectRow(int row) {
  // Index -1 addresses all rows, so the old selection goes first. A row out of range therefore
  // leaves nothing selected.
  m_list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (row < 0 || row >= m_list.GetItemCount()) return;
  m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_list.EnsureVisible(row);
}

void CAccListEditor::UpdateAccessoryButtons() {
  const kn::AccessoryButtons b = kn::AccessoryButtonStates(m_list.GetItemCount(), kn::g_console.CurFunc, m_modified);
  EnableItem(IDC_ACC_ADD, b.add);
  EnableItem(IDC_ACC_CLEAR, b.clear);
  EnableItem(IDC_ACC_WRITE, b.write);
}

void CAccListEditor::OpenIdEntry() {
  RECT cell{};
  m_list.GetSubItemRect(m_current, 1, LVIR_BOUNDS, &cell);
  // The cell is in the list's client coordinates but the edit box is placed in the dialog's, so
  // both corners of the rectangle are mapped.
  MapWindowPoints(m_list.m_hWnd, m_hWnd, reinterpret_cast<POINT*>(&cell), 2);
  MoveWindow(m_entry.m_hWnd, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, TRUE);
  // Reads m_mode, so callers set the mode and m_current before opening the box.
  m_entry.SetWindowText(m_mode == EntryNew ? std::wstring() : std::to_wstring(DWORD(m_list.GetItemData(m_current))));
  EnableItem(IDC_ACC_ENTRY, true);
  ShowItem(IDC_ACC_ENTRY, true);
  ::BringWindowToTop(m_entry.m_hWnd);
  m_entry.SetFocus();
  m_entry.SetSel(0, -1);
}

void CAccListEditor::CloseIdEntry(bool apply) {
  // Hiding the focused edit box makes it lose the focus, which comes back here through OnCommand.
  // The cleared mode and the flag make that second call return without applying anything.
  if (m_mode == EntryNone || m_closingEntry) return;
  m_closingEntry = true;
  const int mode = m_mode;
  m_mode = EntryNone;
  const std::wstring typed = m_entry.GetWindowText();
  const kn::IdEntry e = kn::ReadIdEntry(kn::Utf16Of(typed));
  const bool rowExists = m_current >= 0 && m_current < m_list.GetItemCount();
  if (rowExists && apply && e.valid) {
    // Confirming an unchanged id does not count as a modification, so opening a cell and leaving
    // it does not enable the write button. A new row counts even when its id is 0.
    const bool same = mode == EntryChange && DWORD(m_list.GetItemData(m_current)) == e.id;
    if (!same) {
      m_list.SetItemData(m_current, e.id);
      // The cell shows the text as typed, while the parsed number sits in the item data.
      m_list.SetItemText(m_current, 1, typed.substr(0, kn::kMaxEntryChars));
      m_modified = true;
    }
  } else if (rowExists && mode == EntryNew) {
    // Nothing usable was entered for the new row: it goes again.
    m_list.DeleteRow(m_current);
    // The count is taken after the deletion, as RowAfterDelete expects.
    m_current = kn::RowAfterDelete(m_current, m_list.GetItemCount());
    SelectRow(m_current);
  }
  UpdateAccessoryButtons();
  EnableItem(IDC_ACC_ENTRY, false);
  ShowItem(IDC_ACC_ENTRY, false);
  m_list.Invalidate();
  m_closingEntry = false;
}

void CAccListEditor::AddRow() {
  const int row = m_list.GetItemCount();
  if (row >= kn::kMaxAccessoryRows) return;
  // The row exists before its id does, with 0 as a placeholder. CloseIdEntry removes it again when
  // the entry is dropped or not valid.
  m_list.InsertRowText(row, std::to_wstring(row + 1));
  m_list.SetItemData(row, 0);
  m_current = row;
  SelectRow(row);
  m_mode = EntryNew;
  OpenIdEntry();
}

void CAccListEditor::DeleteRow() {
  const int row = m_list.GetSelectedRow();
  if (row < 0) return;
  m_list.DeleteRow(row);
  m_current = kn::RowAfterDelete(row, m_list.GetItemCount());
  m_list.SetFocus();
  SelectRow(m_current);
  m_modified = true;
  UpdateAccessoryButtons();
}

void CAccListEditor::Import() {
  std::wstring path;
  if (!kn::PromptPath(m_hWnd, false, kTextFilter, L"txt", &path)) return;
  const std::optional<std::string> ansi = kn::AnsiPath(path);
  // Binary mode matters: text mode would turn CR LF into LF, and the import, which ends a line
  // only at CR LF, would find no ids.
  std::FILE* f = ansi ? std::fopen(ansi->c_str(), "rb") : nullptr;
  if (!f) return;
  kn::AccessoryImport import;
  uint8_t chunk[4096];
  while (!import.Full()) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, f);
    if (n == 0) break;
    import.Feed(chunk, n);
  }
  std::fclose(f);
  const std::vector<uint32_t>& ids = import.Ids();
  S()->accessoryCount = int32_t(ids.size());
  // The import stops at kMaxAccessoryRows ids, which bounds this copy. The session's list is
  // replaced here, before anything is written to the unit.
  std::copy(ids.begin(), ids.end(), S()->accessoryIds);
  m_modified = true;
  FillAccessoryList();
}

void CAccListEditor::Export() {
  std::wstring path;
  if (!kn::PromptPath(m_hWnd, true, kTextFilter, L"txt", &path)) return;
  std::vector<uint32_t> ids;
  // Taken from the rows, so edits not yet written are exported too.
  for (int i = 0; i < m_list.GetItemCount(); ++i) ids.push_back(uint32_t(m_list.GetItemData(i)));
  bool ok = false;
  // A path with no ANSI form leaves ok false and ends in the same message as a failed commit.
  if (kn::AnsiPath(path)) {
    kn::ExportFile file(kn::Utf16Of(path));
    // The first entry of the type box gives type 1, the one ParseAccessoryLine accepts.
    file.Write(kn::AccessoryExportText(ids.data(), ids.size(), m_type.GetCurSel() + 1));
    ok = file.Commit();
  }
  if (!ok) fw::MessageBoxById(IDS_EXPORT_FAILED, MB_ICONERROR, m_hWnd);
}

void CAccListEditor::ClearAll() {
  m_list.DeleteAllRows();
  m_current = 0;
  m_modified = true;
  UpdateAccessoryButtons();
}

void CAccListEditor::Write() {
  const int rows = std::min(m_list.GetItemCount(), kn::kMaxAccessoryRows);
  // The operation is given no ids of its own, so the rows go into the session before it runs. An
  // emptied list stores a count of 0.
  S()->accessoryCount = rows;
  for (int i = 0; i < rows; ++i) S()->accessoryIds[i] = uint32_t(m_list.GetItemData(i));
  // On failure m_modified stays set, which keeps the write button enabled for another try.
  if (!kn::RunUnitListOperation(kn::OpWriteAccessoryIds)) return;
  m_modified = false;
  UpdateAccessoryButtons();
}

bool CAccListEditor::OnCommand(UINT id, UINT code, HWND control) {
  // The handlers below use the session without testing it, so without one no command reaches them.
  if (!S()) return CDialog::OnCommand(id, code, control);
  switch (id) {
    case IDC_ACC_ADD:
      AddRow();
      return true;
    case IDC_ACC_CLEAR:
      ClearAll();
      return true;
    case IDC_ACC_WRITE:
      Write();
      return true;
    case IDC_ACC_IMPORT:
      Import();
      return true;
    case IDC_ACC_EXPORT:
      Export();
      return true;
    case IDC_ACC_ENTRY:
      if (code == EN_KILLFOCUS) CloseIdEntry(true);
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

bool CAccListEditor::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (id == IDC_ACC_LIST && header->code == NM_DBLCLK && S()) {
    const auto* item = reinterpret_cast<const NMITEMACTIVATE*>(header);
    // A double click beside the rows reports item -1 and falls back to the selected row.
    const int row = item->iItem >= 0 ? item->iItem : m_list.GetSelectedRow();
    if (row >= 0 && row < m_list.GetItemCount()) {
      m_current = row;
      m_mode = EntryChange;
      OpenIdEntry();
    }
    return true;
  }
  return CDialog::OnNotify(id, header, result);
}

void CAccListEditor::OnOK() {}

bool CAccListEditor::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return CDialog::PreTranslateMessage(msg);
  switch (msg->wParam) {
    case VK_RETURN:
      // Enter takes the typed id, as its focus loss would; Escape drops it. Neither closes.
      if (m_mode != EntryNone) {
        CloseIdEntry(true);
        m_list.SetFocus();
      }
      return true;
    case VK_ESCAPE:
      if (m_mode != EntryNone) {
        // The entry is closed before the focus moves. In the other order the focus loss would
        // apply the text that Escape is meant to drop.
        CloseIdEntry(false);
        m_list.SetFocus();
      }
      return true;
    case VK_DELETE:
      // While an id is being typed, Delete must reach the edit box as an ordinary editing key.
      if (m_mode == EntryNone && msg->hwnd == m_list.m_hWnd) {
        DeleteRow();
        return true;
      }
      break;
    default:
      break;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CAccListEditor::OnUserNotify(WPARAM code, LPARAM) {
  if (code != kn::NotifyLinkGone || HasEnded()) return;
  fw::MessageBoxById(IDS_LINK_GONE, MB_ICONERROR, m_hWnd);
  EndDialog(IDCANCEL);
}
