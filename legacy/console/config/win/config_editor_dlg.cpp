/*
 * Connects the configuration window's controls to an EditorSession and the row rules. Clicks, keys
 * and tab changes first finish the open in-place editor through FinishEditing, then act on the
 * session, and the results go to the painted grid. Edits collect in m_image, and Publish copies it
 * to the shared unit state after each change. Online, OK sends the difference between m_opened and
 * m_image; offline, the image is saved to the configuration file.
 */
#include "legacy/console/config/win/config_editor_dlg.h"

#include <commctrl.h>
#include <windowsx.h>

#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/config/config_file.h"
#include "legacy/console/config/page_write.h"
#include "legacy/console/config/win/config_page.h"
#include "legacy/console/config/win/row_dialogs.h"
#include "legacy/console/main_rules.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/param_grid_win.h"

namespace konsol {
namespace {

constexpr uint16_t kInfoGroupOffset = 906;

// Copies unit by unit, which loses nothing because wchar_t is also 16 bits wide on Windows.
std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::u16string Text16(UINT id) {
  const std::wstring w = fw::LoadResString(id);
  return std::u16string(w.begin(), w.end());
}
std::u16string Shown(const ShownValue& v) { return v.stringId ? Text16(v.stringId) : v.text; }
std::u16string WindowText16(const CWnd& w) {
  const std::wstring t = w.GetWindowText();
  return std::u16string(t.begin(), t.end());
}
// The extra height is for the combo box, whose window height includes its drop-down list.
void Place(HWND control, const GridRect& r, int extraHeight = 0) {
  MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top + extraHeight, TRUE);
}

}  // namespace

CConfigurationEditor::CConfigurationEditor(int startTab, CWnd* parent)
    : CDialog(IDD_CONFIG_EDITOR, parent), m_startTab(startTab), m_grid(std::make_unique<ParamGrid>()) {
  InitParamGrid(*m_grid);
}

// Defined here, where ParamGrid is complete, because unique_ptr needs the full type to delete it.
CConfigurationEditor::~CConfigurationEditor() = default;

BOOL CConfigurationEditor::OnInitDialog() {
  CDialog::OnInitDialog();
  Bind(m_tab, IDC_CONFIG_EDITOR_TAB1);
  Bind(m_edit, IDC_CONFIG_EDITOR_EDIT1);
  Bind(m_combo, IDC_CONFIG_EDITOR_COMBO1);
  m_ctx = CurrentConfigContext();
  {
    UnitStateGuard s;
    m_image = s->workingConfigImage;
  }
  // The baseline for an online write. It is taken before FillParameterGrid, so a value the fill
  // repairs counts as a difference and is sent too.
  m_opened = m_image;
  // Corrected before the session and the tab control take it, so both start on the same tab.
  if (m_startTab < 0 || size_t(m_startTab) >= kConfigTabCount) m_startTab = 0;
  // The session works directly on m_image, so whatever it commits is at once in the image that
  // gets published, saved or sent.
  m_session = std::make_unique<EditorSession>(m_ctx, m_image, m_startTab);
  // Inserted in table order, which lets the tab control's index serve as the table index.
  for (size_t t = 0; t < kConfigTabCount; ++t) m_tab.InsertItem(int(t), fw::LoadResString(ConfigTabTable()[t].name));
  m_tab.SetCurSel(m_startTab);
  m_grid->owner = m_hWnd;
  ShowItem(IDC_CONFIG_EDITOR_EDIT1, false);
  ShowItem(IDC_CONFIG_EDITOR_COMBO1, false);
  if (!m_ctx.online) ShowItem(IDC_CONFIG_EDITOR_BTN_OK, false);
  Layout();
  FillParameterGrid();
  return TRUE;
}

void CConfigurationEditor::Layout() {
  // Buttons on top, the tab strip right above the grid, so no control covers the rows.
  const ParamGrid& g = *m_grid;
  const int buttons[] = {IDC_CONFIG_EDITOR_BTN_OK, IDC_CONFIG_EDITOR_BTN_ABRIR_CONFIG,
                         IDC_CONFIG_EDITOR_BTN_SALVAR_CONFIG};
  // Three buttons with two gaps of 8: a grid 316 wide gives buttons of 100 at offsets 0, 108 and
  // 216.
  const int w = (g.width - 16) / 3;
  for (int i = 0; i < 3; ++i) MoveWindow(GetDlgItem(buttons[i]), g.left + i * (w + 8), 8, w, 24, TRUE);
  MoveWindow(GetDlgItem(IDC_CONFIG_EDITOR_TAB1), g.left, 38, g.width, g.top - 38, TRUE);
  RECT client;
  GetClientRect(&client);
  RECT window;
  GetWindowRect(&window);
  const int needW = g.left * 2 + g.width, needH = g.top + g.height + 10;
  // The window only grows. The missing client size is added to the outer size, so the frame keeps
  // its share: a client 400 wide that needs 460 makes the window 60 wider.
  const int growW = needW > client.right ? needW - client.right : 0;
  const int growH = needH > client.bottom ? needH - client.bottom : 0;
  if (growW || growH)
    SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left + growW, window.bottom - window.top + growH,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Callers must not already be inside a UnitStateGuard scope of their own; the guard here covers
// just the copy.
void CConfigurationEditor::Publish() {
  UnitStateGuard s;
  s->workingConfigImage = m_image;
}

void CConfigurationEditor::FillParameterGrid() {
  const int tab = m_tab.GetCurSel();
  ClearParamRows(*m_grid);
  const std::vector<FilledRow> rows = FillParameterRows(tab, m_ctx, m_image);
  Publish();  // the fill may have put an unshowable value back
  for (size_t i = 0; i < rows.size(); ++i) {
    AddParamRow(*m_grid, Text16(rows[i].name));
    // The enabled array has kParamRows places, so rows beyond them must not be written to it.
    if (i < size_t(kParamRows)) m_grid->enabled[i] = rows[i].enabled ? 1 : 0;
    SetParamValue(*m_grid, int(i), Shown(rows[i].value));
  }
  SelectRow(true, 0);
  InvalidateRect(m_hWnd, nullptr, FALSE);
}

// The help text is looked up by the session's tab, so after a tab change the session must be
// switched before this is called.
void CConfigurationEditor::SelectRow(bool newHelp, int row) {
  const ConfigRowSpec* spec = FindConfigRow(m_session->tab(), row);
  if (newHelp && spec) {
    const std::u16string help = Text16(RowHelp(*spec, m_ctx));
    SelectParamRow(*m_grid, help.c_str(), row);
  } else {
    SelectParamRow(*m_grid, nullptr, row);
  }
  InvalidateParamGrid(*m_grid);
}

// Passes the content of both controls to the session, which uses the one belonging to the active
// editor. False means the value was refused and the editor is still open, so callers have to drop
// what they were about to do.
bool CConfigurationEditor::FinishEditing(bool discard) {
  const ActiveEditor was = m_session->active();
  if (was == ActiveEditor::kNone) return true;
  const std::u16string text = WindowText16(m_edit);
  const int position = m_combo.GetCurSel();
  // The two flags tell a user's change from the value the editor was opened with; without one the
  // session stores nothing.
  const bool edited = was == ActiveEditor::kText ? m_edited : m_picked;
  uint32_t message = 0;
  if (!m_session->FinishEditing(discard, text, position, edited, &message)) {
    fw::MessageBoxById(message, MB_OK | MB_ICONWARNING, m_hWnd);
    // Only a text value can be refused, so the focus always belongs back in the edit box.
    m_edit.SetFocus();
    return false;
  }
  // After a discard the grid still has the right text, while shown() may belong to another row.
  if (!discard) SetParamValue(*m_grid, m_session->row(), Shown(m_session->shown()));
  m_edit.ShowWindow(SW_HIDE);
  m_combo.ShowWindow(SW_HIDE);
  Publish();
  InvalidateParamGrid(*m_grid);
  return true;
}

// The open editor is finished here first, so that a refusal can be reported and the controls
// hidden. ClickRow then finds no editor open, and its empty text and -1 are never used.
void CConfigurationEditor::ButtonUp(int x, int y) {
  const int hit = ParamGridHitTest(*m_grid, x, y);
  if (hit < 0) {
    if (FinishEditing(false)) SelectRow(false, m_session->row());
    return;
  }
  // Repeats the session's own test, because FinishEditing below would otherwise close the editor
  // the user clicked into.
  if (hit == m_session->row() && m_session->active() != ActiveEditor::kNone) return;
  if (!FinishEditing(false)) return;
  const EditorSession::Click click = m_session->ClickRow(hit, u"", -1, false);
  const ConfigRowSpec* spec = m_session->spec();
  if (!spec || click.opened == EditorSession::Opened::kNothing || click.opened == EditorSession::Opened::kRefused)
    return;
  switch (click.opened) {
    case EditorSession::Opened::kText:
      OpenTextEditor(*spec);
      break;
    case EditorSession::Opened::kList:
      OpenListEditor(*spec);
      break;
    default:
      OpenDialogRow(*spec);
      break;
  }
  // For a dialog row this runs only after the modal dialog has closed.
  SelectRow(true, hit);
}

void CConfigurationEditor::OpenTextEditor(const ConfigRowSpec& row) {
  // One edit control serves all text rows, so the number style, the password character and the
  // limit must be set or removed each time it opens.
  if (row.digitsOnly)
    m_edit.ModifyStyle(0, ES_NUMBER);
  else
    m_edit.ModifyStyle(ES_NUMBER, 0);
  m_edit.SendMessage(EM_SETPASSWORDCHAR, row.masked ? WPARAM(L'*') : 0);
  m_edit.SetLimitText(EditTextLimit(row));
  Place(m_edit, ParamGridEditRect(*m_grid, m_session->row()));
  // Setting the text raises EN_CHANGE at once. The flag keeps OnCommand from taking that for
  // typing, which would make an untouched masked row commit its blank text.
  m_settingText = true;
  m_edit.SetWindowText(Wide(EditStartText(row, m_ctx, m_image)));
  m_settingText = false;
  m_edited = false;
  m_edit.ShowWindow(SW_SHOW);
  m_edit.Invalidate();
  m_edit.SetFocus();
  // Selects everything, so the first key typed replaces the old value.
  m_edit.SetSel(0, -1);
}

void CConfigurationEditor::OpenListEditor(const ConfigRowSpec& row) {
  m_combo.ResetContent();
  for (uint32_t id : OfferedStrings(row, m_ctx)) m_combo.AddString(fw::LoadResString(id));
  Place(m_combo, ParamGridEditRect(*m_grid, m_session->row()), 200);
  // Selecting by program sends no CBN_SELCHANGE, so no guard flag is needed as in the text editor.
  // A preselection of -1 leaves the list without a selection.
  m_combo.SetCurSel(ListPreselection(row, m_ctx, m_image));
  m_picked = false;
  m_combo.ShowWindow(SW_SHOW);
  m_combo.SetFocus();
}

void CConfigurationEditor::OpenDialogRow(const ConfigRowSpec& row) {
  // Read straight from the image, since a dialog row's field is a single byte.
  const uint8_t value = m_image.bytes[row.offset];
  INT_PTR result;
  uint8_t chosen;
  if (row.offset == kInfoGroupOffset) {
    CInfoGroupSelect dialog(value, m_ctx, this);
    result = dialog.DoModal();
    chosen = dialog.Value();
  } else {
    CEngineCondition dialog(value, this);
    result = dialog.DoModal();
    chosen = dialog.Value();
  }
  if (result == IDCANCEL) return;
  ShownValue shown;
  // False for a byte equal to the stored one: then the grid, the shared image and the changed flag
  // stay as they are.
  if (m_session->DialogResult(chosen, &shown)) {
    SetParamValue(*m_grid, m_session->row(), Shown(shown));
    Publish();
  }
}

bool CConfigurationEditor::PreTranslateMessage(MSG* msg) {
  // Other keys go on to normal handling. Enter and Escape are swallowed even when no editor is
  // open, so the dialog never turns them into OK or Cancel.
  if (msg->message != WM_KEYDOWN || (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE)) return false;
  // Neither key ever closes the editor: they finish the open in-place editor.
  if (m_session && m_session->active() != ActiveEditor::kNone) {
    if (msg->wParam == VK_RETURN) {
      if (FinishEditing(false)) SelectRow(false, m_session->row());
    } else {
      // A discard cannot be refused, so the result needs no test.
      FinishEditing(true);
      SelectRow(false, m_session->row());
    }
  }
  return true;
}

bool CConfigurationEditor::OnCommand(UINT id, UINT code, HWND control) {
  switch (id) {
    case IDC_CONFIG_EDITOR_EDIT1:
      if (code == EN_CHANGE && !m_settingText) m_edited = true;
      return true;
    case IDC_CONFIG_EDITOR_COMBO1:
      if (code == CBN_SELCHANGE) m_picked = true;
      return true;
    case IDC_CONFIG_EDITOR_BTN_OK:
      if (code == BN_CLICKED) OkAction();
      return true;
    case IDC_CONFIG_EDITOR_BTN_ABRIR_CONFIG:
      if (code == BN_CLICKED) OpenAction();
      return true;
    case IDC_CONFIG_EDITOR_BTN_SALVAR_CONFIG:
      if (code == BN_CLICKED) {
        // The same button saves to a file the user picks when online and to the fixed
        // configuration path when offline.
        if (m_ctx.online)
          SaveOnline();
        else
          SaveAction();
      }
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

bool CConfigurationEditor::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (id == IDC_CONFIG_EDITOR_TAB1 && header->code == TCN_SELCHANGE) {
    const int tab = m_tab.GetCurSel();
    // The tab control has already moved when this notification comes, so a refused value has to
    // set it back to the session's tab. Setting it by program sends no new TCN_SELCHANGE.
    if (!FinishEditing(false)) {
      m_tab.SetCurSel(m_session->tab());
    } else {
      // No editor is open any more, so this cannot be refused and needs no message. It must come
      // before the fill, which selects row 0 by the session's tab.
      m_session->ChangeTab(tab, u"", -1, false, nullptr);
      FillParameterGrid();
    }
    *result = 0;
    return true;
  }
  return CDialog::OnNotify(id, header, result);
}

bool CConfigurationEditor::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      SetBkMode(dc, TRANSPARENT);
      PaintParamGrid(dc, *m_grid);
      EndPaint(m_hWnd, &ps);
      *result = 0;
      return true;
    }
    case WM_LBUTTONUP:
      ButtonUp(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return false;
    default:
      (void)wp;
      return false;
  }
}

void CConfigurationEditor::OkAction() {
  // Commits the open editor first, so the value just typed is part of what is sent.
  if (!FinishEditing(false)) return;
  if (m_ctx.online) {
    const PageWriteResult r = WriteConfigurationPage(m_opened, m_image);
    // Refused() also covers the event mask. If only the mask was refused, the message appears and
    // the dialog still closes, because the page itself was sent.
    if (r.Refused()) fw::MessageBoxById(IDS_CONFIG_FAILED, MB_OK | MB_ICONERROR, m_hWnd);
    // Not sent: the edits stay on screen to send again.
    if (IsCommandRefused(r.config)) return;
  }
  EndDialog(IDOK);
}

void CConfigurationEditor::OnOK() {}  // Enter is the key filter's

// Answering yes online goes through OkAction, which keeps the window open if the page is refused.
// Offline it saves and leaves the window open; once the file is written, the next close asks
// nothing.
void CConfigurationEditor::OnCancel() {
  if (!m_session->NeedsCloseQuestion()) {
    EndDialog(IDCANCEL);
    return;
  }
  switch (fw::MessageBoxById(IDS_SAVE_CHANGES, MB_YESNOCANCEL | MB_ICONQUESTION, m_hWnd)) {
    case IDYES:
      if (m_ctx.online)
        OkAction();
      else
        SaveAction();
      break;
    case IDNO:
      EndDialog(IDCANCEL);
      break;
    default:
      break;
  }
}

// After a save or a file prompt the focus may be elsewhere; an editor that is still open gets it
// back.
void CConfigurationEditor::FocusOpenEdit() {
  if (m_session->active() == ActiveEditor::kText) m_edit.SetFocus();
}

void CConfigurationEditor::SaveAction() {
  FinishEditing(false);  // a refused value is not saved, the rest is
  // The result of the write goes to the session, so a failed save keeps the changes marked as
  // unsaved.
  m_session->Saved(SaveConfigFile(m_hWnd, ConfigFilePath(), m_image));
  FocusOpenEdit();
}

// Writes a copy of the image to a chosen file. The session is not told, because the unit has not
// received the edits and closing must still ask about them.
void CConfigurationEditor::SaveOnline() {
  std::u16string moduleId;
  {
    // The scope ends before the file prompt, so the lock is not held while the user chooses a
    // name.
    UnitStateGuard s;
    moduleId = WideField(s->unitInfoCopy + kModuleIdField.offset, kModuleIdField.chars);
  }
  SYSTEMTIME t;
  GetLocalTime(&t);
  fw::FileRequest request;
  request.owner = m_hWnd;
  request.kind = fw::FileKind::Save;
  request.filter = kConfigFileFilter;
  request.defaultExtension = L"cfg";
  request.initialName = Wide(ReportFileName(moduleId, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond));
  std::wstring path;
  if (fw::PromptFile(request, &path)) SaveConfigFile(m_hWnd, std::u16string(path.begin(), path.end()), m_image);
  FocusOpenEdit();
}

void CConfigurationEditor::OpenAction() {
  // Any open edit is dropped, since the loaded file is meant to replace the values; this happens
  // even if the prompt is then cancelled.
  FinishEditing(true);
  if (!m_ctx.online && m_session->changed()) {
    const int answer = fw::MessageBoxById(IDS_SAVE_CHANGES, MB_YESNOCANCEL | MB_ICONQUESTION, m_hWnd);
    // Cancel stops the loading; no goes on without saving.
    if (answer == IDCANCEL) return;
    if (answer == IDYES) SaveAction();
  }
  fw::FileRequest request;
  request.owner = m_hWnd;
  request.kind = fw::FileKind::Open;
  request.filter = kConfigFileFilter;
  std::wstring chosen;
  if (!fw::PromptFile(request, &chosen)) return;
  if (!ReadConfigImage(std::u16string(chosen.begin(), chosen.end()), m_ctx.online, &m_image)) {
    fw::MessageBoxById(IDS_BAD_CONFIG_FILE, MB_OK | MB_ICONWARNING, m_hWnd);
    return;
  }
  // m_opened is left alone, so a later online OK sends what differs between the page as it was
  // opened and the loaded file.
  Publish();
  FillParameterGrid();
  m_session->FileLoaded();
}

}  // namespace konsol
