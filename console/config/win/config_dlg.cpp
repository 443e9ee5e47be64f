/*
 * Runs the configuration editor as a modal dialog over two images of the session: imageRead holds
 * the values last read or loaded, imageEdit the working copy. Opening takes a valid image or
 * starts a timer that reads the unit or asks for a file; tabs and rows are then built from the
 * parameter table. A double-click places an editor over the value cell, and losing focus or
 * choosing an entry stores into imageEdit and recolours the row. m_editor says which editor is
 * open, and saving, writing, changing tabs and closing first require ApplyEditors to succeed. A
 * device operation or message box may let messages in, so m_closing is tested after such calls.
 */
#include "console/config/win/config_dlg.h"

#include <commdlg.h>

#include <cstring>
#include <cwchar>

#include "console/config/config_file.h"
#include "console/config/win/config_text_win.h"
#include "console/core/console_state.h"
#include "console/core/notify_codes.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/text_win.h"
#include "console/lang/lang_ids.h"
#include "console/ops/win/ops.h"
#include "framework/app.h"
#include "framework/prompter.h"
#include "framework/strings.h"

using kn::g_console;

namespace kn {
// The argument is inverted on the way in: 0 makes basicMode true, any other value lists every
// parameter.
bool RunConfigEditor(int allParameters) {
  CConfiguration dlg(allParameters == 0);
  return dlg.DoModal() == IDOK;
}
}  // namespace kn

namespace {

// Counted in UTF-16 units. It limits typing in the edit control, and ApplyEditText cuts to it
// again.
constexpr int kEditLimit = 100;
constexpr wchar_t kCfgFilter[] = L"CFG Files (*.cfg)|*.cfg||";
// Device operations of the editor.
constexpr int32_t kOpRead = 0, kOpWrite = 1, kOpDefaults = 2;

// Both directions copy unit by unit without conversion; wchar_t is 16 bits on Windows, so
// surrogate pairs survive.
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// The kinds that share m_edit. Options use the drop-down and passwords a dialog of their own, so
// ApplyEdit must leave those alone.
bool IsEditKind(uint32_t kind) {
  return kind == kn::EditNumber || kind == kn::EditSecret || kind == kn::EditText || kind == kn::EditDigits;
}

// The notification data points to memory whose first four bytes are the link id. Null gives -1.
int32_t LinkIdOf(LPARAM data) {
  int32_t id = -1;
  if (data) std::memcpy(&id, reinterpret_cast<const void*>(data), sizeof id);
  return id;
}

}  // namespace

// The brush is handed to Windows for every control colour request, so it must live as long as the
// window does.
CConfiguration::CConfiguration(bool basicMode)
    : CDialog(IDD_CONFIG), m_basic(basicMode), m_white(CreateSolidBrush(kn::kConfigWhite)) {}

// m_picture is still null when the dialog never initialised or the bitmap failed to load, hence
// its test.
CConfiguration::~CConfiguration() {
  kn::UnregisterWindow(this, IDD_CONFIG);
  if (m_picture) DeleteObject(m_picture);
  DeleteObject(m_white);
}

// Dereferences m_session, so it may be called only once a session is held. OnInitDialog ends the
// dialog when there is none.
kn::ConfigImages CConfiguration::Images() { return kn::ConfigImagesOf(*m_session.get(), kn::WinConfigTextServices()); }

BOOL CConfiguration::OnInitDialog() {
  kn::RegisterWindow(this, IDD_CONFIG);
  // The editor holds its session: a link lost meanwhile cannot take it from under the editors.
  m_session = kn::AcquireListed(g_console.CurrentSession);
  m_picture = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_CONFIG));
  BindSubclassed(m_list, IDC_CONFIG_LIST);
  Bind(m_tabs, IDC_CONFIG_TABS);
  Bind(m_help, IDC_CONFIG_HELP);
  Bind(m_combo, IDC_CONFIG_OPTIONS);
  Bind(m_edit, IDC_CONFIG_EDIT);
  BindSubclassed(m_status, IDC_CONFIG_STATUS);
  m_list.SetListFont(12);
  m_list.InsertColumnText(0, L"", 0, 250);
  m_list.InsertColumnText(1, L"", 0, 210);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // Set once here; the same edit control is reused for each text and number row.
  m_edit.SetLimitText(kEditLimit);
  m_status.SetFixedFont(160);
  m_status.SetBackground(kn::kConfigWhite);
  m_status.m_textColour = m_statusColour;
  m_edit.ShowWindow(SW_HIDE);
  m_combo.ShowWindow(SW_HIDE);
  ShowItem(IDC_CONFIG_BITS, false);
  m_list.SetFocus();
  // Ends before the first use of the session below.
  if (!m_session) {
    EndDialog(IDCANCEL);
    return FALSE;
  }

  // The link decides where the image comes from and which commands make sense: offline there is no
  // unit to write to.
  const int32_t link = g_console.CurFunc;
  if (link == kn::LinkOffline) {
    // Saving goes back to the file loaded; restoring defaults needs a unit.
    if (HMENU menu = GetMenu(m_hWnd))
      EnableMenuItem(GetSubMenu(menu, 0), IDM_CONFIG_DEFAULTS, MF_BYCOMMAND | MF_GRAYED);
    EnableItem(IDC_CONFIG_WRITE, false);
  } else if (link >= kn::LinkUart && link <= kn::LinkBluetooth) {
    m_session->imageValid = 0;  // a serial unit may have changed since: read it again
  }
  m_editor = kn::EditNone;
  if (m_session->imageValid) {
    TakeReadImage();
  } else {
    // The timer message is handled only after this function has returned, so the file prompt or
    // device read does not run inside initialisation.
    SetTimer(kn::kTimerOpen, 100);
  }
  // FALSE tells Windows to keep the focus set on the list above instead of moving it to the first
  // control.
  return FALSE;
}

// Discards pending edits by making both images equal. Tabs come before the list, because FillList
// asks which tab is selected.
void CConfiguration::TakeReadImage() {
  std::memcpy(m_session->imageEdit, m_session->imageRead, kn::kConfigImageSize);
  m_row = 0;
  m_unsaved = false;
  BuildTabs();
  FillList();
}

// Returns the table's tab number, not the position on screen. With tab 0 hidden, position 0
// carries tab 1 and this returns 1. No selection gives -1.
int CConfiguration::SelectedTab() const {
  int sel = m_tabs.GetCurSel();
  if (sel < 0) return -1;
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  if (!m_tabs.SendMessage(TCM_GETITEMW, WPARAM(sel), LPARAM(&item))) return -1;
  return int(item.lParam);
}

// Setting the selection by code sends no TCN_SELCHANGE, so a caller must call FillList itself
// afterwards.
void CConfiguration::BuildTabs() {
  m_tabs.DeleteAllItems();
  int n = 0;
  for (int tab = 0; tab < kn::kConfigTabCount; ++tab) {
    // Judged by imageRead, so pending edits do not make tabs come and go.
    if (!kn::IsTabShown(tab, m_basic, m_session->imageRead)) continue;
    std::wstring text = fw::LoadResString(kn::ConfigTabNames[tab]);
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = text.data();
    item.lParam = tab;
    m_tabs.SendMessage(TCM_INSERTITEMW, WPARAM(n++), LPARAM(&item));
  }
  if (n) m_tabs.SetCurSel(0);
}

void CConfiguration::FillList() {
  // One redraw for the whole list, not one per row.
  m_list.SendMessage(WM_SETREDRAW, FALSE);
  m_list.DeleteAllRows();
  const int tab = SelectedTab();
  const kn::ConfigImages images = Images();
  char16_t text[kn::kConfigTextChars];
  int n = 0;
  // With no tab selected (-1) the loop does not run and the list stays empty.
  for (int i = 0; tab >= 0 && i < kn::kConfigParameterCount; ++i) {
    const kn::ConfigParameterRow& row = kn::ConfigParameterTable[i];
    if (row.tab != uint32_t(tab) || !kn::IsParameterShown(int(row.id), m_basic, m_session->imageRead)) continue;
    m_list.InsertRowText(n, fw::LoadResString(row.nameId));
    const bool differs = kn::FormatConfigParameter(images, int(row.id), text, nullptr);
    m_list.SetItemText(n, 1, reinterpret_cast<const wchar_t*>(text));
    // The table index travels with the row, since list position and table index differ once rows
    // are filtered. OpenEditorAt and ShowParameterHelp rely on it.
    m_list.SetItemData(n, DWORD_PTR(i));
    if (differs) m_list.SetRowBackground(n, kn::kConfigChanged);
    ++n;
  }
  m_list.SendMessage(WM_SETREDRAW, TRUE);
  m_list.Invalidate();
  ShowBitsLine();
  m_list.SetFocus();
  // Keeps the cursor in range when the list got shorter: row 7 of a list now 5 long becomes 4, and
  // an empty list gives 0.
  if (m_row >= n) m_row = n ? n - 1 : 0;
  if (n) {
    m_list.SetItemState(m_row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(m_row);
  }
  ShowParameterHelp();
}

// Shows byte 208 of the edit copy as a number, so a stored change shows before it is written.
// Other tabs hide the line.
void CConfiguration::ShowBitsLine() {
  const bool bitsTab = SelectedTab() == 8;
  if (bitsTab) {
    std::u16string pattern = U(fw::LoadResString(IDS_CONFIG_BITS));
    SetDlgItemText(IDC_CONFIG_BITS, W(kn::FormatOneNumber(pattern, m_session->imageEdit[208])));
  }
  ShowItem(IDC_CONFIG_BITS, bitsTab);
}

// Works from m_row, not from the control's selection, so callers update m_row first. The session's
// family can change which help text applies.
void CConfiguration::ShowParameterHelp() {
  if (m_row < 0 || m_row >= m_list.GetItemCount()) {
    m_help.SetWindowText(L"");
    return;
  }
  const kn::ConfigParameterRow& row = kn::ConfigParameterTable[m_list.GetItemData(m_row)];
  m_help.SetWindowText(fw::LoadResString(kn::ParameterHelpId(row, kn::SessionFamily(*m_session.get()))));
}

// The colour is kept in a member because WM_CTLCOLORSTATIC asks for it again at each repaint.
// String id 0 empties the line. Clearing it after a delay is left to the caller's timer.
void CConfiguration::SetStatus(COLORREF colour, UINT stringId) {
  m_statusColour = colour;
  m_status.m_textColour = colour;
  m_status.SetWindowText(stringId ? fw::LoadResString(stringId) : std::wstring());
  m_status.Invalidate();
}

// Takes the value from tableRow but draws on list row m_row, so both must mean the same parameter:
// m_row may not move before the editor has been applied.
void CConfiguration::RefreshRow(int tableRow) {
  const kn::ConfigParameterRow& row = kn::ConfigParameterTable[tableRow];
  char16_t text[kn::kConfigTextChars];
  const bool differs = kn::FormatConfigParameter(Images(), int(row.id), text, nullptr);
  m_list.SetItemText(m_row, 1, reinterpret_cast<const wchar_t*>(text));
  if (differs) {
    m_list.SetRowBackground(m_row, kn::kConfigChanged);
    SetStatus(kn::kConfigChanged, IDS_CONFIG_CHANGED);
    // Set here but not cleared when a value returns to what was read. The row turns white again,
    // while the flag lasts until a write, an offline save or a new image.
    m_unsaved = true;
  } else {
    m_list.SetRowBackground(m_row, kn::kConfigWhite);
  }
  if (SelectedTab() == 8) ShowBitsLine();
  m_list.Invalidate(false);
}

// Returns 0 when stored, else the string id of the error text. The third argument changes meaning
// with the kind: a number row passes the parsed value, the others the text length, so "abc" goes
// in as 3 plus the text.
int CConfiguration::ApplyEditText(int tableRow) {
  const kn::ConfigParameterRow& row = kn::ConfigParameterTable[tableRow];
  std::u16string text = U(m_edit.GetWindowText()).substr(0, kEditLimit);
  if (row.editKind == kn::EditNumber)
    return kn::StoreConfigParameter(Images(), int(row.id),
                                    int32_t(kn::ParseConfigNumber(text.c_str(), int(text.size()))), nullptr);
  return kn::StoreConfigParameter(Images(), int(row.id), int32_t(text.size()), text.c_str());
}

void CConfiguration::OpenEditorAt(int listRow) {
  // The previous editor is applied while m_row still names its row; m_row changes only afterwards.
  // A refused value keeps that editor open and the new one closed.
  if (listRow < 0 || listRow >= m_list.GetItemCount() || !ApplyEditors()) return;
  m_row = listRow;
  const int tableRow = int(m_list.GetItemData(listRow));
  const kn::ConfigParameterRow& row = kn::ConfigParameterTable[tableRow];
  RECT cell{};
  m_list.GetSubItemRect(listRow, 1, LVIR_BOUNDS, &cell);
  // The rectangle is relative to the list, but the editors are placed relative to the dialog. The
  // count 2 converts both corners.
  MapWindowPoints(m_list, m_hWnd, reinterpret_cast<POINT*>(&cell), 2);
  char16_t text[kn::kConfigTextChars];
  int option = -1;
  kn::FormatConfigParameter(Images(), int(row.id), text, &option);

  // While the password dialog runs, m_editor is EditPassword. Neither apply function handles that
  // kind, so ApplyEditors returns false and a write or save is held off.
  if (row.editKind == kn::EditPassword) {
    uint8_t out[16] = {};
    m_editor = kn::EditPassword;
    m_editorRow = tableRow;
    // The link may go while the password dialog is open: nothing is stored then.
    if (kn::RunPasswordInput(int32_t(row.id), out) && !m_closing) {
      // Up to 8 characters without a terminator when all 8 are used.
      char16_t password[9] = {};
      int n = 0;
      // Stops at the first zero unit or after 8. The ninth element of password stays zero as
      // terminator.
      while (n < 8 && (out[2 * n] | out[2 * n + 1])) {
        // Low byte first: bytes 0x41, 0x00 give the unit 0x0041, "A".
        password[n] = char16_t(out[2 * n] | (out[2 * n + 1] << 8));
        ++n;
      }
      int result = kn::StoreConfigParameter(Images(), int(row.id), n, password);
      SecureZeroMemory(password, sizeof password);
      if (result == 0)
        RefreshRow(tableRow);
      else
        SetStatus(kn::kConfigError, UINT(result));
    }
    // Wiped on each path, cancel included. SecureZeroMemory is used because a plain memset before
    // the end of scope may be optimised away.
    SecureZeroMemory(out, sizeof out);
    m_editor = kn::EditNone;
    return;
  }

  if (row.editKind == kn::EditOptions) {
    m_combo.ResetContent();
    const int count = kn::OptionCount(row.options);
    for (int i = 0; i < count; ++i) m_combo.AddString(fw::LoadResString(row.options[i]));
    // A value without an entry opens with nothing selected.
    m_openingSelection = option >= 0 && option < count ? option : -1;
    m_combo.SetCurSel(m_openingSelection);
    // For a drop-down the height of 200 includes the opened list, not just the visible field.
    SetWindowPos(m_combo, HWND_TOP, cell.left, cell.top, cell.right - cell.left, 200, SWP_SHOWWINDOW);
    m_editor = kn::EditOptions;
    m_editorRow = tableRow;
    m_combo.SetFocus();
    return;
  }

  // Digit rows restrict typing like number rows but are stored as text, so "007" arrives as three
  // characters. ES_NUMBER does not stop pasted letters; storing still has to check the text.
  const bool digits = row.editKind == kn::EditNumber || row.editKind == kn::EditDigits;
  m_edit.ModifyStyle(digits ? 0 : ES_NUMBER, digits ? ES_NUMBER : 0);
  const bool masked = row.editKind == kn::EditSecret || kn::IsSecretParameter(int(row.id));
  // The edit control is shared, so the mask character must be set to 0 again for a row that is not
  // secret.
  m_edit.SendMessage(EM_SETPASSWORDCHAR, masked ? WPARAM(L'*') : 0);
  m_openingText = reinterpret_cast<const wchar_t*>(text);
  m_edit.SetWindowText(m_openingText);
  SetWindowPos(m_edit, HWND_TOP, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, SWP_SHOWWINDOW);
  m_editor = row.editKind;
  m_editorRow = tableRow;
  m_edit.SetFocus();
  m_edit.SetSel(0, -1);
}

// On a refused value it returns with m_editor unchanged, which is how ApplyEditors learns that an
// editor is still open.
void CConfiguration::ApplyEdit() {
  if (!IsEditKind(m_editor)) return;
  // Left as it opened (a secret's mask among them), the editor stores nothing.
  if (m_edit.GetWindowText() != m_openingText) {
    int result = ApplyEditText(m_editorRow);
    if (result != 0) {
      // The click that took the focus may have selected another row; this selects the refused one
      // again.
      m_list.SetItemState(m_row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      SetStatus(kn::kConfigError, UINT(result));
      // This often runs inside the focus loss itself, where setting the focus would clash with the
      // change under way. The timer does it shortly after.
      SetTimer(kn::kTimerRefocus, 20);
      SetTimer(kn::kTimerStatus, 5000);
      return;
    }
    RefreshRow(m_editorRow);
  }
  // Cleared before the control is hidden, so a focus loss from here on finds no open editor and
  // returns at once.
  m_editor = kn::EditNone;
  m_edit.ShowWindow(SW_HIDE);
  m_edit.SetWindowText(L"");
  m_openingText.clear();
  m_list.Invalidate();
}

void CConfiguration::ApplyCombo() {
  if (m_editor != kn::EditOptions) return;
  // Cleared first because moving the focus to the list raises CBN_KILLFOCUS, which calls this
  // function again.
  m_editor = kn::EditNone;
  const int sel = m_combo.GetCurSel();
  // Nothing chosen, or the entry it opened on: nothing is stored.
  if (sel >= 0 && sel != m_openingSelection) {
    const kn::ConfigParameterRow& row = kn::ConfigParameterTable[m_editorRow];
    kn::StoreConfigParameter(Images(), int(row.id), sel, nullptr);
    RefreshRow(m_editorRow);
  }
  m_combo.ShowWindow(SW_HIDE);
  m_list.SetFocus();
}

// m_editor holds one kind at a time, so at most one of the two calls does anything.
bool CConfiguration::ApplyEditors() {
  ApplyEdit();
  ApplyCombo();
  return m_editor == kn::EditNone;
}

void CConfiguration::DropEditor() {
  m_editor = kn::EditNone;
  m_edit.ShowWindow(SW_HIDE);
  m_edit.SetWindowText(L"");
  m_openingText.clear();
  m_combo.ShowWindow(SW_HIDE);
}

void CConfiguration::Write() {
  if (!ApplyEditors()) return;
  // Marks the edit copy for the write that follows. The result tells whether the protocol key must
  // be switched afterwards.
  const bool key = kn::MarkChangedParameters(Images());
  const bool written = kn::RunDeviceOperation(kOpWrite);
  // Also when the editor is closing meanwhile: the marks must not stay in the edit copy.
  kn::FinishConfigWrite(*m_session.get(), written);
  // After a failed write m_unsaved stays set, so closing still asks.
  if (!written || m_closing) return;
  m_unsaved = false;
  if (key) {
    // Frames built from now on use the new key; builds on this context wait for the switch.
    std::lock_guard<std::recursive_mutex> lock(m_session->buildLock);
    if (kn::Services().protocol.setKey)
      kn::Services().protocol.setKey(m_session->protocolContext, m_session->imageEdit + kn::kKeyOffset);
  }
  SetStatus(kn::kConfigOk, IDS_CONFIG_WRITTEN);
  SetTimer(kn::kTimerStatus, 2000);
  FillList();
}

// Takes no image itself: the list is refilled when NotifyConfigReceived arrives after the read.
void CConfiguration::RestoreDefaults() {
  if (fw::MessageBoxById(IDS_CONFIG_DEFAULTS_ASK, MB_ICONQUESTION | MB_YESNO, m_hWnd) != IDYES) return;
  if (!ApplyEditors()) return;
  if (kn::RunDeviceOperation(kOpDefaults) && !m_closing) kn::RunDeviceOperation(kOpRead);
}

bool CConfiguration::LoadConfigFile() {
  fw::FileRequest request;
  request.owner = m_hWnd;
  request.kind = fw::FileKind::Open;
  request.filter = kCfgFilter;
  request.defaultExtension = L"cfg";
  std::wstring path;
  if (!fw::PromptFile(request, &path)) return false;
  std::string ansi;
  const bool linked = g_console.CurFunc != kn::LinkOffline;
  // Stands when the path cannot be converted to ANSI and the file is therefore not tried.
  int result = kn::kConfigFileCannotOpen;
  int32_t model = 0, variant = 0;
  if (kn::PathToAnsi(path, &ansi)) result = kn::ReadConfigFile(ansi, *m_session.get(), linked, &model, &variant);
  if (result != 0) {
    UINT message = result == kn::kConfigFileOtherModel  ? IDS_FILE_OTHER_MODEL
                   : result == kn::kConfigFileNotConfig ? IDS_FILE_NOT_CONFIG
                                                        : IDS_FILE_CANNOT_OPEN;
    fw::MessageBoxById(message, MB_ICONERROR, m_hWnd);
    return false;
  }
  // Kept for an offline save, which writes the same model and variant back.
  m_fileModel = model;
  m_fileVariant = variant;
  if (linked) {
    // The first 128 bytes, the presence part, come from the unit, so the file supplies values but
    // not which parameters exist. Values that differ from the unit then show as changes.
    std::memcpy(m_session->imageEdit, m_session->imageRead, kn::kConfigPresenceBytes);
    FillList();
    return true;
  }
  lstrcpynA(m_session->offlineCfgPath, ansi.c_str(), sizeof m_session->offlineCfgPath);
  // Offline the file is the baseline, so nothing shows as changed. Tabs are rebuilt since the
  // presence bits may be new; the linked case leaves imageRead, and so its tabs, as they were.
  std::memcpy(m_session->imageRead, m_session->imageEdit, kn::kConfigImageSize);
  m_session->imageValid = 1;
  m_unsaved = false;
  BuildTabs();
  FillList();
  return true;
}

void CConfiguration::SaveConfigFile() {
  if (!ApplyEditors()) return;
  kn::DeviceSession& s = *m_session.get();
  if (g_console.CurFunc == kn::LinkOffline) {
    // Offline the file loaded is saved again.
    bool ok = s.offlineCfgPath[0] && kn::WriteConfigFile(s.offlineCfgPath, s.imageEdit, m_fileModel, m_fileVariant);
    if (!ok) {
      fw::MessageBoxById(IDS_FILE_NOT_SAVED, MB_ICONERROR, m_hWnd);
      return;
    }
    // The saved values become the new baseline, and FillList below removes the change colours.
    std::memcpy(s.imageRead, s.imageEdit, kn::kConfigImageSize);
    m_unsaved = false;
    SetStatus(m_statusColour, 0);
    fw::MessageBoxById(IDS_FILE_SAVED, MB_ICONINFORMATION, m_hWnd);
    FillList();
    return;
  }
  // With a link, saving is an export: m_unsaved and the colours stay, because the unit still holds
  // the old values.
  const uint32_t family = kn::SessionFamily(s);
  wchar_t model[64] = {};
  kn::FormatModelVariant(family & 0xFF, kn::SessionDeviceType(s), model, 64);
  wchar_t name[128] = {};
  // A model text "M" and id 12345 give "M_12345_Config". The longest case is 63 + 1 + 10 + 7 = 81
  // characters, within the 128.
  std::swprintf(name, 128, L"%ls_%lu_Config", model, static_cast<unsigned long>(kn::SessionDeviceId(s)));
  fw::FileRequest request;
  request.owner = m_hWnd;
  request.kind = fw::FileKind::Save;
  request.filter = kCfgFilter;
  request.defaultExtension = L"cfg";
  request.initialName = name;
  request.flags = OFN_OVERWRITEPROMPT;
  std::wstring path;
  if (!fw::PromptFile(request, &path)) return;
  std::string ansi;
  const bool ok = kn::PathToAnsi(path, &ansi) &&
                  kn::WriteConfigFile(ansi, s.imageEdit, int32_t(family), int32_t(kn::SessionDeviceType(s)));
  fw::MessageBoxById(ok ? IDS_FILE_SAVED : IDS_FILE_NOT_SAVED, ok ? MB_ICONINFORMATION : MB_ICONERROR, m_hWnd);
}

// A refused value keeps the dialog open before any question is asked. m_closing is set before
// EndDialog so that an operation still returning stores nothing more.
void CConfiguration::OnCancel() {
  if (!ApplyEditors()) return;
  if (m_unsaved && fw::MessageBoxById(IDS_CONFIG_UNSAVED, MB_ICONQUESTION | MB_YESNO, m_hWnd) != IDYES) return;
  m_closing = true;
  EndDialog(IDCANCEL);
}

bool CConfiguration::OnCommand(UINT id, UINT code, HWND control) {
  switch (id) {
    case IDC_CONFIG_EDIT:
      if (code == EN_KILLFOCUS) ApplyEdit();
      return true;
    case IDC_CONFIG_OPTIONS:
      if (code == CBN_SELCHANGE || code == CBN_KILLFOCUS) ApplyCombo();
      return true;
    case IDC_CONFIG_WRITE:
      if (code == BN_CLICKED) Write();
      return true;
    case IDM_CONFIG_LOAD:
      // The result is ignored here: a cancelled prompt leaves the editor as it was, while the same
      // cancel at opening closes it.
      LoadConfigFile();
      return true;
    case IDM_CONFIG_SAVE:
      SaveConfigFile();
      return true;
    case IDM_CONFIG_DEFAULTS:
      RestoreDefaults();
      return true;
    case IDOK:
      return true;  // Enter never closes the editor
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

bool CConfiguration::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (id == IDC_CONFIG_TABS) {
    if (header->code == TCN_SELCHANGING) {
      *result = ApplyEditors() ? FALSE : TRUE;  // a refused value keeps the tab
      return true;
    }
    if (header->code == TCN_SELCHANGE) {
      // The old row number belongs to the tab just left.
      m_row = 0;
      FillList();
      return true;
    }
    return false;
  }
  if (id != IDC_CONFIG_LIST) return false;
  switch (header->code) {
    case NM_CLICK:
      m_row = m_list.GetSelectedRow();
      ShowParameterHelp();
      return true;
    case NM_DBLCLK:
      OpenEditorAt(m_list.GetSelectedRow());
      return true;
    // This notice comes before the list moves its own selection, so the new row is worked out
    // here: Down on row 3 of 10 gives 4, and on row 9 it stays 9.
    case LVN_KEYDOWN: {
      const int n = m_list.GetItemCount();
      switch (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey) {
        case VK_HOME:
          m_row = 0;
          break;
        case VK_END:
          m_row = n ? n - 1 : 0;
          break;
        case VK_UP:
          if (m_row > 0) --m_row;
          break;
        case VK_DOWN:
          if (m_row + 1 < n) ++m_row;
          break;
        default:
          m_row = m_list.GetSelectedRow();
          break;
      }
      ShowParameterHelp();
      return true;
    }
    default:
      return false;
  }
}

bool CConfiguration::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return false;
  if (msg->wParam == VK_RETURN) {
    m_list.SetFocus();  // an open editor applies through its focus loss
    return true;
  }
  // Escape closes only the open editor. With none open the message passes on and the dialog
  // handles it as usual.
  if (msg->wParam == VK_ESCAPE && m_editor != kn::EditNone) {
    // Taken before DropEditor, which resets m_editor.
    const bool edit = IsEditKind(m_editor);
    DropEditor();
    if (edit) m_list.Invalidate();
    m_list.SetFocus();
    return true;
  }
  return false;
}

void CConfiguration::OnTimer(UINT_PTR id) {
  // Makes each timer fire once. It is stopped first because the prompt and the device operation
  // below can run message loops in which it would fire again.
  KillTimer(id);
  switch (id) {
    case kn::kTimerOpen:
      if (m_opening) break;
      m_opening = true;
      if (g_console.CurFunc == kn::LinkOffline) {
        m_row = 0;
        // Without a file there is nothing to edit offline, so cancelling or a failed load closes
        // the editor.
        if (!LoadConfigFile()) EndDialog(IDCANCEL);
      } else if (g_console.CurFunc >= kn::LinkUart && g_console.CurFunc <= kn::LinkUdpServer) {
        // The dialog may already have ended while the read was running, for example on a lost
        // link; it is not ended twice.
        if (!kn::RunDeviceOperation(kOpRead) && !HasEnded()) EndDialog(IDCANCEL);
      }
      break;
    case kn::kTimerStatus:
      m_status.SetWindowText(L"");
      break;
    case kn::kTimerRefocus:
      // The editor may have been closed since the timer was set, by Escape for instance.
      if (IsEditKind(m_editor)) {
        m_edit.Invalidate();
        m_edit.SetFocus();
      }
      break;
    default:
      break;
  }
}

void CConfiguration::OnUserNotify(WPARAM code, LPARAM data) {
  if (code == kn::NotifyLinkGone) {
    if (m_closing) return;
    // Set before the message box, which lets messages in: a second notice returns at once.
    m_closing = true;
    // The box takes the focus: the editor goes unapplied, and no question about changes.
    DropEditor();
    fw::MessageBoxById(IDS_LINK_GONE, MB_ICONERROR, m_hWnd);
    EndDialog(IDCANCEL);
    return;
  }
  // An image for another link is ignored. The open editor is dropped unapplied, since its text
  // belongs to the values being replaced.
  if (code == kn::NotifyConfigReceived && m_session && LinkIdOf(data) == m_session->linkId) {
    DropEditor();
    m_session->imageValid = 1;
    TakeReadImage();
  }
}

void CConfiguration::OnDestroy() {
  kn::UnregisterWindow(this, IDD_CONFIG);
  CDialog::OnDestroy();
}

bool CConfiguration::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      RECT client;
      GetClientRect(&client);
      if (m_picture) {
        BITMAP bm{};
        GetObjectW(m_picture, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, m_picture);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back before the context is released.
        SelectObject(mem, old);
        DeleteDC(mem);
      } else {
        FillRect(dc, &client, m_white);
      }
      EndPaint(m_hWnd, &ps);
      *result = 0;
      return true;
    }
    // The reply is the background brush, which the dialog keeps owning. Only the status line gets
    // a text colour of its own.
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX)
        SetBkColor(HDC(wp), kn::kConfigWhite);  // typed text is drawn over its own background
      else
        SetBkMode(HDC(wp), TRANSPARENT);
      if (HWND(lp) == m_status.m_hWnd) SetTextColor(HDC(wp), m_statusColour);
      *result = LRESULT(m_white);
      return true;
    default:
      return false;
  }
}
