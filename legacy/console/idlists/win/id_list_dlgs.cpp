/*
 * Runs two dialogs: one shows, edits, loads, saves and transfers the accessory id lists, the other
 * sends an alert interval to the unit. The lists live in the shared unit state; handlers hold a
 * UnitStateGuard for a short block and do their sending and message boxes after it is released. A
 * transfer is a chain: StartRead or StartWrite sends the first block, then each notice reaching
 * OnUserNotify yields the next step until Done. The editing controls stay disabled until that Done
 * or a refused send. Edits and loaded files change only the held lists; the unit gets them through
 * StartWrite.
 */
#include "legacy/console/idlists/win/id_list_dlgs.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/decimal_text.h"
#include "common/file_replace.h"
#include "framework/prompter.h"
#include "legacy/console/binding.h"
#include "legacy/console/idlists/id_lists.h"
#include "legacy/console/points/win/point_files_win.h"
#include "legacy/console/prompts/win/input_password_dlg.h"
#include "legacy/console/routing.h"

namespace konsol {
namespace {

constexpr UINT_PTR kStatusTimer = 100;
// How long the "loaded" message stays before OnTimer blanks it.
constexpr UINT kStatusMillis = 3000;
constexpr int32_t kReadIdsCommand = 22, kWriteIdsCommand = 21, kAlertCommand = 39;
// Position in the held configuration image of the byte whose bit of value 2 is set after a write
// that left ids in some list.
constexpr size_t kAccessoryFlagsByte = 906;
constexpr int kPromptNewAccessory = 9;
constexpr const wchar_t* kIdFilter = L"ACC Files (*.txt)|*.txt||";
// A list file is a few hundred kilobytes at most; far larger files are not list files.
constexpr size_t kMaxIdFileBytes = 16u << 20;

// The buttons that EnableControls switches together with the combo box and the list. Closing the
// dialog is not among them, so a transfer can be cut short; OnDestroy deals with that.
constexpr int kButtons[] = {IDC_ACC_ID_EDITOR_BTN_ABRIR,        IDC_ACC_ID_EDITOR_BTN_SALVAR_COMO,
                            IDC_ACC_ID_EDITOR_BTN_NOVA_ENTRADA, IDC_ACC_ID_EDITOR_BTN_APAGAR,
                            IDC_ACC_ID_EDITOR_BTN_MODIFICAR,    IDC_ACC_ID_EDITOR_BTN_LENDO,
                            IDC_ACC_ID_EDITOR_BTN_SALVAR};

std::wstring Number(unsigned long v) { return std::to_wstring(v); }

// Row -1 addresses all rows, so the old selection is dropped before the one row is selected and
// focused. The resulting change notices reach OnNotify, which follows them with m_selected.
void SelectOnly(const CListCtrl& list, int row) {
  list.SetItemState(-1, 0, LVIS_SELECTED);
  list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.EnsureVisible(row);
}

// Appends the file to text in chunks of up to 8192 bytes. After a failure text may hold the part
// read so far, so the caller must go by the result. The size is tested before each append, which
// keeps text within kMaxIdFileBytes.
bool ReadWholeFile(const std::string& ansiPath, std::string* text) {
  FILE* f = std::fopen(ansiPath.c_str(), "rb");
  if (!f) return false;
  char buffer[8192];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    if (text->size() + n > kMaxIdFileBytes) {
      ok = false;
      break;
    }
    text->append(buffer, n);
  }
  // fread returns 0 at the end of the file and on an error alike; only ferror tells a complete
  // read from a broken one.
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

CZigDevIDEditor::CZigDevIDEditor() : CDialog(IDD_ACC_ID_EDITOR) { SetNotifyDataOwned(false); }

// Reads the lists from the unit only if that has not been finished before: readType reaches
// kIdReadDone (4) after list 3. Otherwise the lists already held are shown at once, edits
// included.
BOOL CZigDevIDEditor::OnInitDialog() {
  m_slot.Set(m_hWnd);
  Bind(m_types, IDC_ACC_ID_EDITOR_COMBO1);
  Bind(m_ids, IDC_ACC_ID_EDITOR_LIST1);
  Bind(m_edit, IDC_ACC_ID_EDITOR_EDIT1);
  m_edit.ShowWindow(SW_HIDE);
  m_ids.SetExtendedStyle(m_ids.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_ids.InsertColumn(0, fw::LoadResString(IDS_COLUMN_INDEX), LVCFMT_LEFT, 80);
  m_ids.InsertColumn(1, fw::LoadResString(IDS_ID_LIST_ID), LVCFMT_LEFT, 160);
  // Type() takes the combo box index as the list number, so the names go in by list order and
  // their string ids must be consecutive.
  for (UINT t = 0; t < kAccessoryListTypes; ++t) m_types.AddString(fw::LoadResString(IDS_ID_LIST_FIRST_TYPE + t));
  m_types.SetCurSel(0);
  m_selected = -1;
  bool readDone;
  {
    UnitStateGuard s;
    m_reads = ReadsIdListsFromUnit(s->modelIndex, s->currentLinkKind);
    // Where lists are not read from the unit, they count as read, so no request goes out and the
    // held lists are shown for editing and files.
    if (!m_reads) s->accessoryIdLists.readType = kIdReadDone;
    readDone = s->accessoryIdLists.readType >= kIdReadDone;
  }
  ShowItem(IDC_ACC_ID_EDITOR_BTN_LENDO, m_reads);
  ShowItem(IDC_ACC_ID_EDITOR_BTN_SALVAR, m_reads);
  if (readDone)
    ShowList();
  else
    StartRead();
  return TRUE;
}

// With no selection GetCurSel gives -1; list 0 stands in, so the result can always index the
// per-list tables.
uint8_t CZigDevIDEditor::Type() const {
  const int t = m_types.GetCurSel();
  return uint8_t(t >= 0 && t < int(kAccessoryListTypes) ? t : 0);
}

void CZigDevIDEditor::EnableControls(bool enable) {
  for (int id : kButtons) EnableItem(id, enable);
  EnableItem(IDC_ACC_ID_EDITOR_COMBO1, enable);
  EnableItem(IDC_ACC_ID_EDITOR_LIST1, enable);
}

// Rebuilds the view from the held lists and selects the first row. Callers that want another row
// selected must do so afterwards.
void CZigDevIDEditor::ShowList() {
  std::vector<uint32_t> ids;
  {
    UnitStateGuard s;
    const uint8_t t = Type();
    // The lists share one id array, each with its own start and capacity. Clamping the total keeps
    // the copy within this list's part of it.
    const uint16_t n = std::min(s->accessoryIdLists.totals[t], kAccessoryListCapacity[t]);
    const uint32_t* from = s->accessoryIdLists.ids + kAccessoryListStart[t];
    ids.assign(from, from + n);
  }
  m_ids.DeleteAllItems();
  for (size_t i = 0; i < ids.size(); ++i) {
    // The first column counts from 1 while rows count from 0: row 0 shows 1.
    m_ids.InsertItem(int(i), Number(i + 1));
    m_ids.SetItemText(int(i), 1, Number(ids[i]));
  }
  m_selected = ids.empty() ? -1 : 0;
  if (m_selected >= 0) SelectOnly(m_ids, 0);
}

// Packs one request: list number at byte 0, first row at 1, count at 3, the list's total at 5
// (left 0 for a read), and a pointer to the ids at 7. Writing rows 20 to 39 of a 45-id list 1
// gives 1, 20, 20, 45. The pointer is to a local array and holds only while this call runs.
bool CZigDevIDEditor::SendBlock(int32_t command, uint8_t type, uint16_t first, uint16_t count) {
  uint8_t record[7 + sizeof(void*)] = {};
  uint32_t ids[kIdBlock] = {};
  record[0] = type;
  kn::Put16(record + 1, first);
  kn::Put16(record + 3, count);
  if (command == kWriteIdsCommand) {
    UnitStateGuard s;
    const AccessoryIdLists& l = s->accessoryIdLists;
    kn::Put16(record + 5, l.totals[type]);
    // The second bound protects the 20-entry local array whatever count is passed.
    for (uint16_t i = 0; i < count && i < kIdBlock; ++i) ids[i] = l.ids[kAccessoryListStart[type] + first + i];
  }
  kn::Store<const uint32_t*>(record, 7, ids);
  const ProtocolExports& e = BoundExports();
  const int32_t r = e.sendCommand ? e.sendCommand(command, record) : qlp::LERR_NOT_OPEN;
  if (r >= 0) return true;
  // Refused at once: no answer will come; the lists go back to what they were.
  {
    UnitStateGuard s;
    // The copy dates from before the first block, so a refusal at the third block of a read also
    // drops the two already stored. It brings its own activity value along, which is why idle is
    // set after it.
    if (m_before) s->accessoryIdLists = *m_before;
    s->accessoryIdLists.activity = IdListsIdle;
  }
  SetDlgItemText(IDC_ACC_ID_EDITOR_TEXT1, L"");
  EnableControls(true);
  ShowList();
  return false;
}

void CZigDevIDEditor::StartRead() {
  EnableControls(false);
  IdListStep step;
  {
    UnitStateGuard s;
    // Must come before StartIdRead, which empties the lists; SendBlock needs the old contents if
    // the library refuses.
    m_before = std::make_unique<AccessoryIdLists>(s->accessoryIdLists);
    step = StartIdRead(s->accessoryIdLists);
  }
  SetDlgItemText(IDC_ACC_ID_EDITOR_TEXT1, fw::LoadResString(IDS_LOADING));
  SendBlock(kReadIdsCommand, step.type, step.first, step.count);
}

// Sends the held lists block by block; 45 ids go as blocks of 20, 20 and 5. SendBlock picks the
// ids out of the lists itself, so they must not change during the transfer, hence the disabled
// controls.
void CZigDevIDEditor::StartWrite() {
  EnableControls(false);
  IdListStep step;
  {
    UnitStateGuard s;
    m_before = std::make_unique<AccessoryIdLists>(s->accessoryIdLists);
    step = StartIdWrite(s->accessoryIdLists);
  }
  SetDlgItemText(IDC_ACC_ID_EDITOR_TEXT1, fw::LoadResString(IDS_ID_LIST_SAVING));
  SendBlock(kWriteIdsCommand, step.type, step.first, step.count);
}

// A new block goes out only after the previous one was answered. The message's data is not used: a
// read reply is taken from the unit state. A step of kind Ignored matches neither branch and
// leaves dialog and transfer alone.
void CZigDevIDEditor::OnUserNotify(WPARAM code, LPARAM) {
  if (code == kNotifyAccessoryIdsRead) {
    IdListStep step;
    {
      UnitStateGuard s;
      step = OnIdReadBlock(s->accessoryIdLists, s->accessoryIdReply);
    }
    if (step.kind == IdListStep::Send) {
      SendBlock(kReadIdsCommand, step.type, step.first, step.count);
    } else if (step.kind == IdListStep::Done) {
      SetDlgItemText(IDC_ACC_ID_EDITOR_TEXT1, fw::LoadResString(IDS_ID_LIST_LOADED));
      SetTimer(kStatusTimer, kStatusMillis);
      EnableControls(true);
      ShowList();
    }
  } else if (code == kNotifyAccessoryIdsWritten) {
    IdListStep step;
    {
      UnitStateGuard s;
      step = OnIdWriteAck(s->accessoryIdLists);
      // With all lists empty the flags byte stays as it was. The change is to the held image only;
      // nothing is sent for it here.
      if (step.kind == IdListStep::Done && AnyIds(s->accessoryIdLists))
        s->unitConfigImage.bytes[kAccessoryFlagsByte] |= 2;
    }
    if (step.kind == IdListStep::Send) {
      SendBlock(kWriteIdsCommand, step.type, step.first, step.count);
    } else if (step.kind == IdListStep::Done) {
      SetDlgItemText(IDC_ACC_ID_EDITOR_TEXT1, L"");
      fw::MessageBoxById(IDS_ACCESSORIES_WRITTEN, MB_OK | MB_ICONINFORMATION, m_hWnd);
      EnableControls(true);
    }
  }
}

void CZigDevIDEditor::OnTimer(UINT_PTR id) {
  if (id != kStatusTimer) return;
  // A window timer repeats until it is killed, and the message needs clearing once.
  KillTimer(kStatusTimer);
  SetDlgItemText(IDC_ACC_ID_EDITOR_TEXT1, L"");
}

// A full list is tested before the prompt, so no id is asked for that could not be stored.
// AppendId decides again afterwards, because the guard is not held while the prompt is open.
void CZigDevIDEditor::NewEntry() {
  const uint8_t t = Type();
  {
    UnitStateGuard s;
    if (s->accessoryIdLists.totals[t] >= kAccessoryListCapacity[t]) return;
  }
  CInputPassword prompt;
  prompt.m_mode = kPromptNewAccessory;
  if (prompt.DoModal() != IDOK) return;
  IdAppendResult r;
  {
    UnitStateGuard s;
    r = AppendId(s->accessoryIdLists, t, prompt.m_number);
  }
  // Only the expander limit is reported: a fifth id from 100000 to 199998, for example. Other
  // refusals end silently.
  if (r == IdTooManyExpanders) {
    fw::MessageBoxById(IDS_TOO_MANY_EXPANDERS, MB_OK | MB_ICONERROR, m_hWnd);
    return;
  }
  if (r != IdAppended) return;
  ShowList();
  // The new id is the last row, but ShowList has just selected the first.
  const int last = m_ids.GetItemCount() - 1;
  SelectOnly(m_ids, last);
  m_selected = last;
}

void CZigDevIDEditor::DeleteEntry() {
  if (m_selected < 0) return;
  int kept;
  {
    UnitStateGuard s;
    if (!DeleteId(s->accessoryIdLists, Type(), uint16_t(m_selected))) return;
    // The same row number now holds the id that followed. Deleting row 4 of 5 leaves 4 ids and
    // gives min(4, 3) = 3; deleting the only row gives min(0, -1) = -1, no selection.
    kept = std::min<int>(m_selected, int(s->accessoryIdLists.totals[Type()]) - 1);
  }
  ShowList();
  // Set after ShowList, which puts m_selected at the first row or -1.
  m_selected = kept;
  if (kept >= 0) SelectOnly(m_ids, kept);
}

// Lays the hidden edit control over the id cell of the selected row and fills it with the id
// shown. The edit ends in EndModify.
void CZigDevIDEditor::StartModify() {
  if (m_selected < 0) return;
  RECT cell{};
  if (!m_ids.GetSubItemRect(m_selected, 1, LVIR_LABEL, &cell)) return;
  // The cell comes in list coordinates, but the edit control is placed in the dialog's. The
  // rectangle is converted as two points.
  MapWindowPoints(m_ids.m_hWnd, m_hWnd, reinterpret_cast<POINT*>(&cell), 2);
  m_edit.SetWindowText(m_ids.GetItemText(m_selected, 1));
  SetWindowPos(m_edit.m_hWnd, HWND_TOP, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top,
               SWP_SHOWWINDOW);
  m_editing = true;
  ::SetFocus(m_edit.m_hWnd);
  m_edit.SetSel(0, -1);
}

void CZigDevIDEditor::EndModify(bool store) {
  if (!m_editing) return;
  // Cleared first: when the edit control loses the focus as it is hidden, OnCommand calls
  // EndModify(true), which must then find nothing to do. Otherwise Esc would store the text it is
  // meant to drop.
  m_editing = false;
  if (store && m_selected >= 0) {
    const std::wstring text = m_edit.GetWindowText();
    // A text that is no 32-bit number keeps the id it replaces.
    if (std::optional<int64_t> v = kn::ParseBoundedDecimal(U(text), 0, 0xFFFFFFFFll)) {
      bool stored;
      {
        UnitStateGuard s;
        stored = ModifyId(s->accessoryIdLists, Type(), uint16_t(m_selected), uint32_t(*v));
      }
      // The cell changes only if ModifyId accepted the row, so view and held list stay equal.
      if (stored) m_ids.SetItemText(m_selected, 1, Number(uint32_t(*v)));
    }
  }
  m_edit.ShowWindow(SW_HIDE);
}

// Enter stores and Esc drops the edit. They are caught before the dialog's own key handling, which
// would turn them into OK and Cancel.
bool CZigDevIDEditor::PreTranslateMessage(MSG* msg) {
  if (m_editing && msg->message == WM_KEYDOWN && msg->hwnd == m_edit.m_hWnd &&
      (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    EndModify(msg->wParam == VK_RETURN);
    return true;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CZigDevIDEditor::OnOK() {
  if (m_editing) {
    EndModify(true);
    return;
  }
  CDialog::OnOK();
}

void CZigDevIDEditor::OnCancel() {
  if (m_editing) {
    EndModify(false);
    return;
  }
  CDialog::OnCancel();
}

void CZigDevIDEditor::OpenFile() {
  std::wstring path;
  // Cancelling the choice clears nothing.
  if (!AskPath(m_hWnd, false, kIdFilter, L"txt", &path)) return;
  std::string text;
  const std::optional<std::string> ansi = AnsiPathOf(path);
  const bool read = ansi && ReadWholeFile(*ansi, &text);
  size_t taken;
  {
    UnitStateGuard s;
    // A file that could not be read in full goes on as empty text: the lists are cleared, nothing
    // is taken and the warning follows. A part already read is not used.
    taken = LoadIdFile(s->accessoryIdLists, read ? std::string_view(text) : std::string_view());
  }
  // Skipped lines are not reported as long as one id was taken.
  if (taken == 0) fw::MessageBoxById(IDS_BAD_ID_FILE, MB_OK | MB_ICONWARNING, m_hWnd);
  ShowList();
}

void CZigDevIDEditor::SaveFile() {
  std::string moduleId, body;
  {
    // Module id and file body are taken under one guard, so they belong together; the body is
    // fixed before the path is asked for.
    UnitStateGuard s;
    const char* id = reinterpret_cast<const char*>(s->unitInfoCopy + kInfoModuleId);
    // The id need not end in a zero byte; the field size bounds the search.
    moduleId.assign(id, strnlen(id, qlp::kSerialText.size));
    body = FormatIdFile(s->accessoryIdLists);
  }
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::string name =
      DefaultIdFileName(moduleId, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  std::wstring wideName(name.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, name.c_str(), int(name.size()), wideName.data(), int(wideName.size()));
  // With an explicit length no terminator is written, so the string is cut to the count returned.
  // A failed conversion gives 0 and thus no suggested name.
  wideName.resize(n > 0 ? size_t(n) : 0);
  std::wstring path;
  if (!AskPath(m_hWnd, true, kIdFilter, L"txt", &path, wideName)) return;
  // A path with no exact ANSI form is not created; a failed write leaves the old file.
  if (!AnsiPathOf(path)) return;
  kn::WriteFileReplacing(U(path), reinterpret_cast<const uint8_t*>(body.data()), body.size(), false);
}

bool CZigDevIDEditor::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_ACC_ID_EDITOR_COMBO1 && code == CBN_SELCHANGE) {
    // The combo box already names the new list here, so storing would put the text into the wrong
    // one.
    EndModify(false);
    ShowList();
    return true;
  }
  if (id == IDC_ACC_ID_EDITOR_EDIT1 && code == EN_KILLFOCUS) {
    // Leaving the edit control stores its text. A click on a button moves the focus first, so the
    // button's action works on the stored id.
    EndModify(true);
    return true;
  }
  if (code != BN_CLICKED) return CDialog::OnCommand(id, code, control);
  switch (id) {
    case IDC_ACC_ID_EDITOR_BTN_LENDO:
      StartRead();
      return true;
    case IDC_ACC_ID_EDITOR_BTN_SALVAR:
      StartWrite();
      return true;
    case IDC_ACC_ID_EDITOR_BTN_NOVA_ENTRADA:
      NewEntry();
      return true;
    case IDC_ACC_ID_EDITOR_BTN_APAGAR:
      DeleteEntry();
      return true;
    case IDC_ACC_ID_EDITOR_BTN_MODIFICAR:
      StartModify();
      return true;
    case IDC_ACC_ID_EDITOR_BTN_ABRIR:
      OpenFile();
      return true;
    case IDC_ACC_ID_EDITOR_BTN_SALVAR_COMO:
      SaveFile();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

bool CZigDevIDEditor::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (id == IDC_ACC_ID_EDITOR_LIST1 && header->code == LVN_ITEMCHANGED) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // Only a row becoming selected counts. Deselection leaves m_selected alone, so it keeps the
    // last selected row until another is chosen or the view is rebuilt.
    if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED)) m_selected = change->iItem;
    return true;
  }
  return CDialog::OnNotify(id, header, result);
}

void CZigDevIDEditor::OnDestroy() {
  KillTimer(kStatusTimer);
  {
    // A read or write cut short by closing: its late answers change nothing, and the next
    // opening reads again.
    UnitStateGuard s;
    s->accessoryIdLists.activity = IdListsIdle;
  }
  m_slot.Clear();
  CDialog::OnDestroy();
}

// Opens with the alert on and an empty interval. FALSE keeps the focus set here; TRUE would let
// the dialog manager choose the control.
BOOL CZigbeeAlert::OnInitDialog() {
  CheckRadio(IDC_ZIGBEE_ALERT_RAD_DESATIVAR_ALERTA, IDC_ZIGBEE_ALERT_RAD_ATIVAR_ALERTA,
             IDC_ZIGBEE_ALERT_RAD_ATIVAR_ALERTA);
  ShowInterval(true);
  SetDlgItemText(IDC_ZIGBEE_ALERT_EDIT1, L"");
  ::SetFocus(::GetDlgItem(m_hWnd, IDC_ZIGBEE_ALERT_EDIT1));
  return FALSE;
}

void CZigbeeAlert::ShowInterval(bool show) {
  ShowItem(IDC_ZIGBEE_ALERT_EDIT1, show);
  ShowItem(IDC_ZIGBEE_ALERT_TEXT_INTERVALO_DE_ENVIO, show);
}

// One byte carries both choices: 0 switches the alert off, 1 to 255 is the interval. A typed 0 is
// therefore refused, as is other unusable text, and nothing is sent. With the alert off the edit
// field is not looked at.
void CZigbeeAlert::Send() {
  uint8_t interval = 0;
  if (IsItemChecked(IDC_ZIGBEE_ALERT_RAD_ATIVAR_ALERTA)) {
    const std::optional<uint8_t> v = CheckAlertInterval(U(GetDlgItemText(IDC_ZIGBEE_ALERT_EDIT1)));
    if (!v) {
      fw::MessageBoxById(IDS_BAD_ALERT_INTERVAL, MB_OK | MB_ICONWARNING, m_hWnd);
      ::SetFocus(::GetDlgItem(m_hWnd, IDC_ZIGBEE_ALERT_EDIT1));
      return;
    }
    interval = *v;
  }
  const ProtocolExports& e = BoundExports();
  if (e.sendCommand) e.sendCommand(kAlertCommand, &interval);
}

bool CZigbeeAlert::OnCommand(UINT id, UINT code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_ZIGBEE_ALERT_RAD_DESATIVAR_ALERTA:
        ShowInterval(false);
        return true;
      case IDC_ZIGBEE_ALERT_RAD_ATIVAR_ALERTA:
        ShowInterval(true);
        return true;
      case IDC_ZIGBEE_ALERT_BTN_ENVIAR:
        Send();
        return true;
      default:
        break;
    }
  }
  return CDialog::OnCommand(id, code, control);
}

}  // namespace konsol
