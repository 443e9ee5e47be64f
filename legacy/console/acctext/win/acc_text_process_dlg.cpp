/*
 * Shows the process-wide text table one group at a time and runs the exchanges with the unit.
 * m_step allows one of reading, saving or deleting at a time: a step disables the controls, sends
 * a request and returns, and OnUserNotify carries it on when the answer arrives. StartRead and
 * OnRead loop until the table is complete, SaveNext and OnSaved until no modified text is left. A
 * request that cannot be sent goes to EndStep, since no answer would come to enable the controls
 * again. Edits and loaded files change the table first, and texts reach the unit through the save.
 */
#include "legacy/console/acctext/win/acc_text_process_dlg.h"

#include <string>
#include <vector>

#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/acctext/win/text_edit_dlgs.h"
#include "legacy/console/binding.h"
#include "legacy/console/main_rules.h"
#include "legacy/console/routing.h"
#include "legacy/console/text_format.h"

namespace konsol {

namespace {

constexpr int32_t kAccessoryTextCommand = 41;
constexpr uint8_t kTypeSendStored = 1, kTypeDeleteGroup = 5;
// Group files larger than this are not texts of a group.
constexpr DWORD kMaxGroupFileBytes = 1u << 20;

std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// Callers that run a step treat a negative result as not sent. The request starts zeroed, so
// fields not set here go out as 0, and without a bound sendCommand the error code is returned
// instead of calling through null.
int32_t SendTextRequest(uint8_t type, uint8_t group, uint8_t index) {
  AccessoryTextRequest request{};
  request.type = type;
  request.group = group;
  request.value = index;
  const ProtocolExports& e = BoundExports();
  return e.sendCommand ? e.sendCommand(kAccessoryTextCommand, &request) : qlp::LERR_NOT_OPEN;
}

void MirrorReadGroup(int32_t group) {
  UnitStateGuard s;
  s->textReadGroup = group;
}

std::string ToAnsi(const std::u16string& text) {
  std::wstring w = W(text);
  if (w.empty()) return {};
  // Measures first, then converts. A character the code page lacks is written as the default
  // character, so saving a group file is not refused for it.
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string FromAnsi(const std::string& bytes) {
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), out.data(), n);
  return U(out);
}

// A group file not written whole is removed: a part would load as the whole group.
bool WriteFileWhole(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // WriteFile can succeed with fewer bytes than asked, so the count is compared as well.
  bool whole = WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  // CloseHandle stands first in the condition so that it runs even after a failed write. It also
  // has to come before the deletion, because the file was opened without sharing.
  whole = CloseHandle(f) && whole;
  if (!whole) DeleteFileW(path.c_str());
  return whole;
}

bool ReadFileWhole(const std::wstring& path, std::string& bytes) {
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The size is checked before memory is set aside, and the limit also makes the later cast to
  // DWORD lossless.
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart <= kMaxGroupFileBytes;
  if (ok) {
    bytes.assign(size_t(size.QuadPart), '\0');
    DWORD got = 0;
    // An empty file counts as read without calling ReadFile; otherwise a short read is a failure.
    ok = bytes.empty() || (ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size());
  }
  CloseHandle(f);
  return ok;
}

// Controls a step disables; the send buttons need the unit.
constexpr int kEditButtons[] = {IDC_ACC_TEXT_BTN_EDITAR,         IDC_ACC_TEXT_BTN_ALTERAR_NOME_DO,
                                IDC_ACC_TEXT_BTN_APAGAR_TODOS,   IDC_ACC_TEXT_BTN_SALVAR_GRUPO,
                                IDC_ACC_TEXT_BTN_CARREGAR_GRUPO, IDC_ACC_TEXT_COMBO1};
constexpr int kUnitButtons[] = {IDC_ACC_TEXT_BTN_SALVAR_NO_MODULO, IDC_ACC_TEXT_BTN_ENVIAR_PARA_ACESSORIOS,
                                IDC_ACC_TEXT_BTN_ENVIAR_TEXTO_LIVRE};

}  // namespace

CAccTextProcess::CAccTextProcess() : CDialog(IDD_ACC_TEXT), m_table(ProcessAccessoryTexts()) {
  // The routed notifications carry plain values.
  SetNotifyDataOwned(false);
}

// Returns a snapshot, so callers can open dialogs or fill lists without holding the guard.
// Elements 0, 1 and 3 of the unit's information are n, m and f.
GroupInfo CAccTextProcess::Info() const {
  UnitStateGuard s;
  return GroupInfo{s->groupInfo[0], s->groupInfo[1], s->groupInfo[3]};
}

bool CAccTextProcess::Offline() const {
  UnitStateGuard s;
  return s->currentLinkKind == kLinkOffline;
}

// Without a selection the combo box reports -1, which becomes group 0, so callers can index the
// table with the result directly.
int CAccTextProcess::SelectedGroup() const {
  int g = m_groups.GetCurSel();
  return g >= 0 && g < kTextGroups ? g : 0;
}

BOOL CAccTextProcess::OnInitDialog() {
  m_slot.Set(m_hWnd);
  Bind(m_groups, IDC_ACC_TEXT_COMBO1);
  Bind(m_list, IDC_ACC_TEXT_LIST1);
  Bind(m_progress, IDC_ACC_TEXT_PROGRESS1);
  for (int g = 0; g < kTextGroups; ++g) m_groups.AddString(W(TextOf(m_table.groupNames[g])));
  m_groups.SetCurSel(0);
  m_list.InsertColumn(0, fw::LoadResString(IDS_COLUMN_INDEX), LVCFMT_LEFT, 60);
  m_list.InsertColumn(1, fw::LoadResString(IDS_COLUMN_TEXT), LVCFMT_LEFT, 360);
  m_list.InsertColumn(2, fw::LoadResString(IDS_COLUMN_MODIFIED), LVCFMT_LEFT, 80);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // Offline there is no unit to ask, so the table is marked complete and shown as it stands. A
  // table already read is shown at once; an unfinished one goes on reading from its position.
  if (Offline()) {
    m_table.currentGroup = kTextGroups;
    ShowTable();
  } else if (m_table.currentGroup >= kTextGroups) {
    ShowTable();
  } else {
    StartRead();
  }
  return TRUE;
}

void CAccTextProcess::ShowStatus(const std::wstring& text) {
  SetDlgItemText(IDC_ACC_TEXT_TEXT1, text);
  ShowItem(IDC_ACC_TEXT_TEXT1, true);
}

void CAccTextProcess::EnableControls(bool enable) {
  for (int id : kEditButtons) EnableItem(id, enable);
  // The send buttons need a connected unit besides an idle dialog, so offline they stay disabled
  // while the editing buttons work.
  const bool unit = enable && !Offline();
  for (int id : kUnitButtons) EnableItem(id, unit);
}

// A combo box cannot change an entry in place, so it is deleted and inserted at the same position.
// Deleting the selected entry clears the selection, hence the saved one is set again.
void CAccTextProcess::SetGroupName(int group) {
  const int selected = m_groups.GetCurSel();
  m_groups.DeleteString(group);
  m_groups.InsertString(group, W(TextOf(m_table.groupNames[group])));
  m_groups.SetCurSel(selected >= 0 ? selected : 0);
}

void CAccTextProcess::StartRead() {
  m_step = Step::Reading;
  EnableControls(false);
  ShowStatus(fw::LoadResString(IDS_READING_TEXTS));
  ShowItem(IDC_ACC_TEXT_PROGRESS1, true);
  uint8_t index;
  {
    UnitStateGuard s;
    // The index in the unit state and currentGroup in the table are the position where an
    // interrupted read resumes.
    index = s->accessoryTextIndex;
  }
  ReadStep step = BeginTableRead(m_table, index);
  // Mirrored before the request goes out, so the group is already right when the answer is
  // handled.
  MirrorReadGroup(m_table.currentGroup);
  if (ReadAccessoryText(step.group, step.index) < 0) EndStep();
}

void CAccTextProcess::OnRead(uint32_t code) {
  GroupInfo info = Info();
  ReadStep step;
  {
    UnitStateGuard s;
    uint8_t index = s->accessoryTextIndex;
    // Index, received text and read group change together under one guard, so the unit state does
    // not show a half-made step. The controls are updated after the guard is released.
    step = OnTableReadNotification(m_table, info, index, code, s->displayText);
    s->accessoryTextIndex = index;
    s->textReadGroup = m_table.currentGroup;
    // Info hands this value on as f, so the free text dialog opened later gets the limit of 30.
    if (step.noAccessories) s->groupInfo[3] = uint8_t(kNoAccessoriesFreeTextMax);
  }
  if (step.progressRange >= 0) m_progress.SetRange(0, step.progressRange);
  if (step.progressPosition >= 0) m_progress.SetPos(step.progressPosition);
  if (step.groupNameChanged) {
    SetGroupName(step.group);
    // The combo box follows the read, showing the group whose texts are arriving.
    m_groups.SetCurSel(step.group);
  }
  if (step.noAccessories) {
    m_step = Step::None;
    fw::MessageBoxById(IDS_NO_ACCESSORIES, MB_OK | MB_ICONWARNING, m_hWnd);
    ShowItem(IDC_ACC_TEXT_TEXT1, false);
    // The other controls remain disabled from StartRead, as there are no stored texts to work on;
    // free text can still be sent.
    EnableItem(IDC_ACC_TEXT_BTN_ENVIAR_TEXTO_LIVRE, true);
    return;
  }
  // Checked first because on a group's last text currentGroup has already moved on, and shownIndex
  // would then be looked up in the wrong group.
  if (step.listCleared) {
    m_list.DeleteAllItems();
  } else if (step.shownIndex >= 0 && m_table.currentGroup < kTextGroups) {
    // The text just read heads the list.
    const int row = m_list.InsertItem(0, std::to_wstring(step.shownIndex));
    m_list.SetItemText(row, 1, W(TextOf(m_table.texts[m_table.currentGroup][step.shownIndex].text)));
  }
  if (step.ended) {
    m_step = Step::None;
    m_groups.SetCurSel(0);
    ShowTable();
    return;
  }
  // Requests the next text; its notification brings control back here. If the request fails, the
  // step ends with what has been read so far.
  if (step.send && ReadAccessoryText(step.group, step.index) < 0) EndStep();
}

// Row i shows text i of the group, which lets EditText and SendStored use the selected row as the
// text index.
void CAccTextProcess::ListGroup(int group) {
  m_list.DeleteAllItems();
  const uint32_t n = Info().n < uint32_t(kTextsPerGroup) ? Info().n : uint32_t(kTextsPerGroup);
  const std::wstring mark = fw::LoadResString(IDS_TEXT_MODIFIED_MARK);
  for (uint32_t i = 0; i < n; ++i) {
    const AccessoryText& t = m_table.texts[group][i];
    int row = m_list.InsertItem(int(i), std::to_wstring(i));
    m_list.SetItemText(row, 1, W(TextOf(t.text)));
    m_list.SetItemText(row, 2, t.modified ? mark : L"");
  }
  // The first row is selected so that the edit and send buttons have something to act on right
  // away.
  if (n > 0) m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CAccTextProcess::ShowTable() {
  EnableControls(true);
  ShowItem(IDC_ACC_TEXT_PROGRESS1, false);
  ShowItem(IDC_ACC_TEXT_TEXT1, false);
  ListGroup(SelectedGroup());
}

void CAccTextProcess::EndStep() {
  m_step = Step::None;
  ShowTable();
}

// Sends a single text and returns; the unit's confirmation leads through OnSaved to the next one.
// When the search finds nothing more, the save is finished and reported.
void CAccTextProcess::SaveNext(TextPosition from) {
  std::optional<TextPosition> next = NextModified(m_table, Info(), from);
  if (!next) {
    m_step = Step::None;
    ShowTable();
    fw::MessageBoxById(IDS_TEXT_SAVED, MB_OK | MB_ICONWARNING, m_hWnd);
    return;
  }
  // The confirmation handler gets no position from the notification, so the one in flight is
  // remembered here.
  m_table.savePosition = *next;
  ShowStatus(W(FormatText(U(fw::LoadResString(IDS_SAVING_TEXT)), {Arg(next->group), Arg(next->index)})));
  // The type is left at the 0 from the initialiser; group and index come from the entry found.
  AccessoryTextRequest request{};
  request.group = uint8_t(next->group);
  request.value = uint8_t(next->index);
  if (SendAccessoryText(request, m_table.texts[next->group][next->index].text, request.group) < 0) EndStep();
}

// The mark is cleared once the unit has confirmed, so an interrupted save keeps the rest marked.
// Searching again from the same position works because that entry is now unmarked.
void CAccTextProcess::OnSaved() {
  TextPosition at = m_table.savePosition;
  if (at.group >= 0 && at.group < kTextGroups && at.index >= 0 && at.index < kTextsPerGroup)
    m_table.texts[at.group][at.index].modified = 0;
  SaveNext(at);
}

void CAccTextProcess::EditText() {
  const int row = m_list.GetSelectedRow();
  if (row < 0 || row >= kTextsPerGroup) return;
  const int g = SelectedGroup();
  CEditAccText edit;
  edit.m_maxChars = Info().m;
  edit.m_text = TextOf(m_table.texts[g][row].text);
  if (edit.DoModal() != IDOK) return;
  CopyBounded(m_table.texts[g][row].text, kTextChars, edit.m_text.c_str());
  // Marked after IDOK even if the text was left as it was; the next save then sends it again.
  m_table.texts[g][row].modified = 1;
  m_list.SetItemText(row, 1, W(TextOf(m_table.texts[g][row].text)));
  m_list.SetItemText(row, 2, fw::LoadResString(IDS_TEXT_MODIFIED_MARK));
}

// Unlike a text, a new name is not marked for a later save but written to the unit at once. What
// goes out is the name as stored in the table, cut to its slot.
void CAccTextProcess::EditGroupName() {
  const int g = SelectedGroup();
  CEditAccText edit;
  edit.m_nameMode = true;
  edit.m_text = TextOf(m_table.groupNames[g]);
  if (edit.DoModal() != IDOK) return;
  CopyBounded(m_table.groupNames[g], kGroupNameChars, edit.m_text.c_str());
  SetGroupName(g);
  WriteAccessoryGroupName(uint8_t(g), m_table.groupNames[g]);
}

void CAccTextProcess::SendStored() {
  const int row = m_list.GetSelectedRow();
  const int g = SelectedGroup();
  // An empty text is not sent. No step is started here, so the controls stay enabled and the
  // confirmation arrives as kNotifyTextSent.
  if (row < 0 || row >= kTextsPerGroup || m_table.texts[g][row].text[0] == 0) return;
  SendTextRequest(kTypeSendStored, uint8_t(g), uint8_t(row));
}

// The table is left alone until the unit confirms. The group combo box is disabled meanwhile, so
// SelectedGroup names the same group when the confirmation clears it.
void CAccTextProcess::DeleteGroup() {
  m_step = Step::Deleting;
  EnableControls(false);
  if (SendTextRequest(kTypeDeleteGroup, uint8_t(SelectedGroup()), 0) < 0) EndStep();
}

void CAccTextProcess::SaveGroupFile() {
  std::u16string moduleId;
  {
    UnitStateGuard s;
    // The module id is copied out first, since the file prompt is modal and must not run inside
    // the guard.
    moduleId = WideField(s->unitInfoCopy + kModuleIdField.offset, kModuleIdField.chars);
  }
  SYSTEMTIME t;
  GetLocalTime(&t);
  fw::FileRequest request;
  request.owner = m_hWnd;
  request.kind = fw::FileKind::Save;
  request.filter = L"TEXT Files (*.txt)|*.txt||";
  request.defaultExtension = L"txt";
  request.initialName = W(DefaultGroupFileName(moduleId, {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}));
  std::wstring path;
  if (!fw::PromptFile(request, &path)) return;
  WriteFileWhole(path, ToAnsi(FormatGroupFile(m_table, SelectedGroup(), Info())));
}

void CAccTextProcess::LoadGroupFile() {
  fw::FileRequest request;
  request.owner = m_hWnd;
  request.kind = fw::FileKind::Open;
  request.filter = L"TEXT Files (*.txt)|*.txt||";
  request.defaultExtension = L"txt";
  std::wstring path;
  if (!fw::PromptFile(request, &path)) return;
  std::string bytes;
  if (!ReadFileWhole(path, bytes)) return;  // changes nothing
  const int g = SelectedGroup();
  // Parsing applies the unit's current limits, so extra lines and characters are dropped before
  // the table is touched.
  LoadedGroup loaded = ParseGroupFile(FromAnsi(bytes), Info());
  ApplyLoadedGroup(m_table, g, loaded);
  // A name in the file goes to the unit straight away, while the loaded texts are just marked
  // modified and wait for the save. Without a name in the file the group keeps its own.
  if (loaded.name) {
    SetGroupName(g);
    WriteAccessoryGroupName(uint8_t(g), m_table.groupNames[g]);
  }
  ListGroup(g);
}

bool CAccTextProcess::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_ACC_TEXT_COMBO1 && code == CBN_SELCHANGE) {
    // During a step the list belongs to that step, so a change of group does not redraw it.
    if (m_step == Step::None) ShowTable();
    return true;
  }
  if (code != BN_CLICKED) return CDialog::OnCommand(id, code, control);
  switch (id) {
    case IDC_ACC_TEXT_BTN_EDITAR:
      EditText();
      return true;
    case IDC_ACC_TEXT_BTN_ALTERAR_NOME_DO:
      EditGroupName();
      return true;
    case IDC_ACC_TEXT_BTN_SALVAR_NO_MODULO:
      // Asked before the step starts, because SaveNext would otherwise find nothing and announce a
      // finished save.
      if (!NextModified(m_table, Info(), {0, 0})) {
        fw::MessageBoxById(IDS_NO_TEXT_MODIFIED, MB_OK | MB_ICONWARNING, m_hWnd);
        return true;
      }
      m_step = Step::Saving;
      EnableControls(false);
      SaveNext({0, 0});
      return true;
    case IDC_ACC_TEXT_BTN_ENVIAR_PARA_ACESSORIOS:
      SendStored();
      return true;
    case IDC_ACC_TEXT_BTN_ENVIAR_TEXTO_LIVRE: {
      CFreeTextSend send;
      send.m_maxChars = Info().f;
      send.DoModal();
      return true;
    }
    case IDC_ACC_TEXT_BTN_APAGAR_TODOS:
      DeleteGroup();
      return true;
    case IDC_ACC_TEXT_BTN_SALVAR_GRUPO:
      SaveGroupFile();
      return true;
    case IDC_ACC_TEXT_BTN_CARREGAR_GRUPO:
      LoadGroupFile();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

// Answers that belong to a step count while that step is running; one that comes late, after the
// step has ended, changes nothing in the table.
void CAccTextProcess::OnUserNotify(WPARAM code, LPARAM) {
  switch (code) {
    case kNotifyGroupInfo:
    case kNotifyGroupInfoUnusable:
    case kNotifyTextRead:
      if (m_step == Step::Reading) OnRead(uint32_t(code));
      break;
    case kNotifyTextWritten:
      if (m_step == Step::Saving) OnSaved();
      break;
    case kNotifyGroupDeleted:
      if (m_step != Step::Deleting) break;
      {
        const int g = SelectedGroup();
        // Clears text and mark together, so a deleted entry is not picked up by the next save.
        for (int i = 0; i < kTextsPerGroup; ++i) m_table.texts[g][i] = AccessoryText{};
      }
      m_step = Step::None;
      EnableControls(true);
      fw::MessageBoxById(IDS_GROUP_DELETED, MB_OK | MB_ICONWARNING, m_hWnd);
      ShowTable();
      break;
    case kNotifyTextSent:
      fw::MessageBoxById(IDS_TEXT_SENT, MB_OK | MB_ICONWARNING, m_hWnd);
      break;
    case kNotifyTextRefused:
      // A busy unit ends a save; the marks stay for the next one.
      if (m_step != Step::None) EndStep();
      fw::MessageBoxById(IDS_UNIT_BUSY, MB_OK | MB_ICONWARNING, m_hWnd);
      break;
    case kNotifySendFailed:
      // A status ends the running step; else the controls would stay disabled.
      if (m_step != Step::None) EndStep();
      fw::MessageBoxById(IDS_UNEXPECTED_ERROR, MB_OK | MB_ICONERROR, m_hWnd);
      break;
    default:
      break;
  }
}

// Gives up the slot before the window is gone; the table itself outlives the dialog, so an
// unfinished read can resume the next time it opens.
void CAccTextProcess::OnDestroy() {
  m_slot.Clear();
  CDialog::OnDestroy();
}

}  // namespace konsol
