/*
 * Drives the recorder through command 48 and edits its settings in a painted grid with one shared
 * text box and one shared drop-down. Run asks the rules whether an action is open, moves to the
 * waiting state and sends; the reply arrives in OnUserNotify and goes through Answer, which sets
 * the next state, warns or loads settings. Edits go into the held settings cell by cell and reach
 * the unit only when Save sends a copy of them.
 */
#include "legacy/console/dvr/win/dvr_ctrl_dlg.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/binding.h"
#include "legacy/console/routing.h"
#include "legacy/console/win/param_grid_win.h"
#include "legacy/qlp_protocol/win/system_code_page.h"

namespace konsol {
namespace {

DvrSettings g_held{};
DvrSettings g_sent{};

std::u16string Text16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }
std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// The list index is what Run hands to the rules as the camera: "4 IN 1" is 0, LOOP is 5.
constexpr const wchar_t* kCameras[] = {L"4 IN 1", L"1", L"2", L"3", L"4", L"LOOP"};

void Warn(UINT id, HWND owner) { fw::MessageBoxById(id, MB_OK | MB_ICONWARNING, owner); }

}  // namespace

DvrSettings& HeldDvrSettings() { return g_held; }
const DvrSettings& SentDvrSettings() { return g_sent; }

CDvrCtrl::CDvrCtrl(CWnd* parent) : CDialog(IDD_DVR_CTRL, parent) {
  // The settings data's address is the unit state's own.
  SetNotifyDataOwned(false);
  InitParamGrid(m_grid);
}

// Start is sent last because its answer may fill cells and switch buttons, which needs the
// controls bound, the rows added and the state reset.
BOOL CDvrCtrl::OnInitDialog() {
  m_slot.Set(m_hWnd);
  Bind(m_edit, IDC_DVR_CTRL_EDIT1);
  Bind(m_choice, IDC_DVR_CTRL_COMBO2);
  Bind(m_camera, IDC_DVR_CTRL_COMBO1);
  m_grid.owner = m_hWnd;
  m_grid.left = 30;
  m_grid.split = 260;
  m_grid.top = 200;
  m_grid.width = 400;
  m_grid.height = 360;
  m_grid.showHelp = 0;
  m_grid.helpTop = m_grid.top + m_grid.height;
  for (const wchar_t* c : kCameras) m_camera.AddString(c);
  m_camera.SetCurSel(0);
  for (const DvrGridRow& r : kDvrGridRows) AddParamRow(m_grid, Text16(fw::LoadResString(r.label)));
  g_held = DvrSettings{};
  m_state = m_before = kDvrOpened;
  m_editRow = m_editState = 0;
  UpdateDvrControls();
  SelectRow(0);
  Run(DvrAction::Start);
  return TRUE;
}

// Run calls this before sending and Answer after a state change, so either one drops an edit still
// in progress without storing it.
void CDvrCtrl::UpdateDvrControls() {
  const DvrControls c = DvrControlsFor(m_state);
  EnableItem(IDC_DVR_CTRL_BTN_ENABLE_DVR, c.enableDvr);
  if (c.enableDvrText) SetDlgItemText(IDC_DVR_CTRL_BTN_ENABLE_DVR, fw::LoadResString(c.enableDvrText));
  EnableItem(IDC_DVR_CTRL_BTN_SAVE, c.save);
  EnableItem(IDC_DVR_CTRL_BTN_STOP, c.stop);
  EnableItem(IDC_DVR_CTRL_BTN_SWITCH, c.switchCamera);
  EnableItem(IDC_DVR_CTRL_BTN_CAPTURE, c.capture);
  EnableItem(IDC_DVR_CTRL_BTN_RECORD, c.record);
  EnableItem(IDC_DVR_CTRL_BTN_DISPLAY, c.display);
  EnableItem(IDC_DVR_CTRL_COMBO1, c.camera);
  ShowItem(IDC_DVR_CTRL_EDIT1, false);
  ShowItem(IDC_DVR_CTRL_COMBO2, false);
  // A hidden editor is no longer open: nothing of it is stored later.
  m_editState = 0;
}

void CDvrCtrl::Run(DvrAction action) {
  // With nothing selected GetCurSel gives -1, which becomes 0, the first camera.
  const int camera = std::max(0, m_camera.GetCurSel());
  const DvrCommand c = DvrActionCommand(action, m_state, m_before, uint8_t(camera & 0xFF));
  if (!c.send) return;
  // This byte lives only until Run returns, unlike the settings copy, which stays in place for the
  // library to read later.
  uint8_t byte = c.byte;
  DvrCommandArgument arg{c.kind, nullptr};
  if (c.pointer == DvrPointer::Byte) {
    arg.pointer = &byte;
  } else if (c.pointer == DvrPointer::Settings) {
    g_sent = g_held;
    arg.pointer = &g_sent;
  }
  // The waiting state is set before the send, so that the refusal below, or any answer, is judged
  // against the new state and not the old one.
  m_state = c.state;
  m_before = c.before;
  UpdateDvrControls();
  const ProtocolExports& e = BoundExports();
  // Without a bound send function the result is the library's own "not open" error.
  const int32_t r = e.sendCommand ? e.sendCommand(kDvrCommand, &arg) : qlp::LERR_NOT_OPEN;
  // A command the library refused gets no answer: the wait ends as a failure would.
  if (r < 0 && m_state >= kDvrSwitchSent) Answer(kDvrNotifyFailed);
}

// When the rules ask for the settings, Run sets the state itself and the rest of the answer is not
// applied.
void CDvrCtrl::Answer(uint16_t notify) {
  const DvrAnswer a = DvrAnswerFor(m_state, m_before, notify);
  if (a.readSettings) {
    Run(DvrAction::ReadSettings);
    return;
  }
  // Settings data that the current state does not take changes nothing, not even the buttons.
  if (notify == kDvrNotifyData && !a.takeData) return;
  if (a.message) Warn(a.message, m_hWnd);
  m_state = a.state;
  if (a.takeData) ReadSettings();
  UpdateDvrControls();
}

// The data is copied inside the guard's scope and parsed after it, so the guard is not held while
// texts convert and cells change.
void CDvrCtrl::ReadSettings() {
  std::vector<uint8_t> data(kDvrDataSize);
  {
    UnitStateGuard s;
    std::memcpy(data.data(), s->dvrData, data.size());
  }
  const uint32_t rows = ParseDvrSettings(data.data(), data.size(), qlp::SystemCodePage(), &g_held);
  // Only rows that were read are redrawn: bits 0x3 update width and height and leave the other
  // cells as they are.
  for (int row = 0; row < kDvrRowCount; ++row)
    if (rows & (1u << row)) ShowCell(row, DvrCellValue(g_held, row));
  InvalidateParamGrid(m_grid);
}

void CDvrCtrl::ShowCell(int row, const DvrCellText& value) {
  SetParamValue(m_grid, row, value.stringId ? Text16(fw::LoadResString(value.stringId)) : value.text);
  InvalidateParamGrid(m_grid);
}

void CDvrCtrl::SelectRow(int row) { SelectParamRow(m_grid, nullptr, row); }

// A click outside the rows stores and closes the open editor; a click on the row being edited
// leaves it open. On another row the old editor must close first, and if its text is refused the
// click has no further effect.
void CDvrCtrl::ReleasedAt(int x, int y) {
  const int row = ParamGridHitTest(m_grid, x, y);
  if (row < 0) {
    if (!CloseEditor(true)) return;
    SelectRow(m_editRow);
    return;
  }
  if (row == m_editRow && m_editState != 0) return;
  if (!CloseEditor(true)) return;
  // Changed only after CloseEditor, which stores into the row this still names.
  m_editRow = row;
  OpenEditor(row);
  SelectRow(row);
}

// A refused text keeps its editor open, focused and in state 1, so the user can correct it. A
// refused choice does not hold the editor: it is hidden and the cell keeps its old text.
bool CDvrCtrl::CloseEditor(bool store) {
  if (m_editState == 1) {
    if (store) {
      const DvrStoreResult r = StoreDvrCell(m_editRow, Text16(m_edit.GetWindowText()), &g_held);
      if (!r.stored) {
        Warn(r.message, m_hWnd);
        ::SetFocus(m_edit.m_hWnd);
        return false;
      }
      ShowCell(m_editRow, r.shown);
    }
    ShowItem(IDC_DVR_CTRL_EDIT1, false);
  } else if (m_editState == 2) {
    if (store) {
      const DvrStoreResult r = StoreDvrChoice(m_editRow, m_choice.GetCurSel(), &g_held);
      if (r.stored) ShowCell(m_editRow, r.shown);
    }
    ShowItem(IDC_DVR_CTRL_COMBO2, false);
  }
  m_editState = 0;
  return true;
}

void CDvrCtrl::OpenEditor(int row) {
  const GridRect rc = ParamGridEditRect(m_grid, row);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const std::wstring value = Wide(GetParamValue(m_grid, row));
  if (kDvrGridRows[row].editor == DvrEditor::Text) {
    LONG style = GetWindowLongW(m_edit.m_hWnd, GWL_STYLE);
    // The text box serves all text rows, so the digits-only style must be cleared as well as set.
    // It limits typing but not pasting, so StoreDvrCell can still meet other characters.
    style = kDvrGridRows[row].digitsOnly ? (style | ES_NUMBER) : (style & ~LONG(ES_NUMBER));
    SetWindowLongW(m_edit.m_hWnd, GWL_STYLE, style);
    SetWindowPos(m_edit.m_hWnd, HWND_TOP, rc.left, rc.top, w, h, SWP_SHOWWINDOW);
    m_edit.SetWindowText(value);
    ::SetFocus(m_edit.m_hWnd);
    m_edit.SetSel(0, -1);
    m_editState = 1;
  } else {
    m_choice.ResetContent();
    // List positions double as the stored index, so off is added before on.
    m_choice.AddString(fw::LoadResString(kDvrSwitchOff));
    m_choice.AddString(fw::LoadResString(kDvrSwitchOn));
    // A drop-down's height includes its list: a 20-pixel row gives 80.
    SetWindowPos(m_choice.m_hWnd, HWND_TOP, rc.left, rc.top, w, h * 4, SWP_SHOWWINDOW);
    // Finds the cell's current text in the whole list; no match gives -1, which leaves nothing
    // selected.
    m_choice.SetCurSel(int(m_choice.SendMessage(CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(value.c_str()))));
    m_editState = 2;
  }
}

// Buttons need no state check here, since Run sends nothing for an action the rules do not open.
bool CDvrCtrl::OnCommand(UINT id, UINT code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_DVR_CTRL_BTN_ENABLE_DVR:
        Run(DvrAction::EnableDvr);
        return true;
      case IDC_DVR_CTRL_BTN_RECORD:
        Run(DvrAction::Record);
        return true;
      case IDC_DVR_CTRL_BTN_DISPLAY:
        Run(DvrAction::Display);
        return true;
      case IDC_DVR_CTRL_BTN_STOP:
        Run(DvrAction::Stop);
        return true;
      case IDC_DVR_CTRL_BTN_CAPTURE:
        Run(DvrAction::Capture);
        return true;
      case IDC_DVR_CTRL_BTN_SWITCH:
        Run(DvrAction::Switch);
        return true;
      case IDC_DVR_CTRL_BTN_SAVE:
        Run(DvrAction::Save);
        return true;
      default:
        break;
    }
  }
  // Enter reaching the dialog by another way than the keyboard hook never closes it.
  if (id == IDOK) return true;
  return CDialog::OnCommand(id, code, control);
}

void CDvrCtrl::OnUserNotify(WPARAM code, LPARAM) {
  switch (code) {
    case kNotifyDvrOk:
    case kNotifyDvrFailed:
    case kNotifyDvrData:
      Answer(uint16_t(code));
      break;
    case kNotifyTimeout:
    case kNotifySendFailed:
      // A recorder action the unit never answered ends as a failure, not a wait forever.
      if (m_state >= kDvrSwitchSent) Answer(kDvrNotifyFailed);
      break;
    default:
      break;
  }
}

bool CDvrCtrl::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    PaintParamGrid(dc, m_grid);
    EndPaint(m_hWnd, &ps);
    *result = 0;
    return true;
  }
  if (msg == WM_LBUTTONUP) {
    // Cells can be edited only while idle; in other states the click is swallowed.
    if (m_state == kDvrIdle) ReleasedAt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    *result = 0;
    return true;
  }
  return CDialog::OnMessage(msg, wp, lp, result);
}

// Both keys are swallowed even with no editor open, so neither closes the dialog. Enter stores the
// cell, and a refused text stays open; Escape hides the editor and drops its content.
bool CDvrCtrl::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE)) return false;
  if (m_editState != 0) {
    if (msg->wParam == VK_RETURN) {
      if (CloseEditor(true)) SelectRow(m_editRow);
    } else {
      CloseEditor(false);
      SelectRow(m_editRow);
    }
  }
  return true;
}

void CDvrCtrl::OnDestroy() {
  // Undoes the Set made in OnInitDialog, so the slot does not keep the handle of a destroyed
  // window.
  m_slot.Clear();
  CDialog::OnDestroy();
}

}  // namespace konsol
