/*
 * Lets the user fill in one point through two grids of label and value cells. A single text box is
 * laid over the clicked row of grid 1 and a single drop-down over that of grid 2, with m_state
 * telling which of them is open. What is typed or picked reaches a grid only through Commit, so
 * opening another cell and saving both commit first and stop if that fails. Save then reads both
 * grids back, has the point built from them and ends the dialog with IDOK only if that succeeds.
 */
#include "legacy/console/points/win/wp_editor_dlg.h"

#include <windowsx.h>

#include "framework/prompter.h"
#include "legacy/console/points/point_rules.h"
#include "legacy/console/points/win/point_files_win.h"
#include "legacy/console/win/param_grid_win.h"

namespace konsol {
namespace {

// Position in these arrays is the grid row, and the same row number indexes PointCells, so labels
// and cells must stay in the same order.
constexpr UINT kGrid1Labels[kGrid1Rows] = {IDS_POINT_LABEL_ID, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262};
constexpr UINT kGrid2Labels[kGrid2Rows] = {
    IDS_POINT_LABEL_PANIC, 264, 265, IDS_POINT_LABEL_OUTPUT3, 268, 269, 270, 271, 272};
static_assert(IDS_POINT_LABEL_GROUP == 253 && IDS_POINT_LABEL_PANIC == 263);
constexpr int kDropHeight = 120;

void PlaceGrid(ParamGrid& g, HWND owner, int left, int split) {
  InitParamGrid(g);
  g.owner = owner;
  g.left = left;
  g.split = split;
  g.top = 60;
  g.width = 300;
  g.height = 320;
  g.showHelp = 0;
}

}  // namespace

CWP_editor::CWP_editor() : CDialog(IDD_WP_EDITOR) {}

BOOL CWP_editor::OnInitDialog() {
  Bind(m_edit, IDC_WP_EDITOR_EDIT1);
  Bind(m_choice, IDC_WP_EDITOR_COMBO1);
  m_edit.ShowWindow(SW_HIDE);
  m_choice.ShowWindow(SW_HIDE);
  m_texts = {ResText(IDS_POINT_CHOICE_NONE), ResText(IDS_POINT_CHOICE_TRUE), ResText(IDS_POINT_CHOICE_FALSE),
             ResText(IDS_POINT_CHOICE_ON),   ResText(IDS_POINT_CHOICE_OFF),  ResText(IDS_POINT_CHOICE_MODE)};
  PlaceGrid(m_grid1, m_hWnd, 20, 220);
  PlaceGrid(m_grid2, m_hWnd, 360, 540);
  for (UINT id : kGrid1Labels) AddParamRow(m_grid1, ResText(id));
  for (UINT id : kGrid2Labels) AddParamRow(m_grid2, ResText(id));
  // Mode 4 fills the grids from the caller's point; otherwise they start with the values for a new
  // one.
  const PointCells cells = m_mode == 4 ? PointCellsOf(m_point, m_texts) : NewPointCells(m_texts);
  for (int r = 0; r < kGrid1Rows; ++r) SetParamValue(m_grid1, r, cells.grid1[r]);
  for (int r = 0; r < kGrid2Rows; ++r) SetParamValue(m_grid2, r, cells.grid2[r]);
  return TRUE;
}

PointCells CWP_editor::Cells() const {
  PointCells c;
  for (int r = 0; r < kGrid1Rows; ++r) c.grid1[r] = GetParamValue(m_grid1, r);
  for (int r = 0; r < kGrid2Rows; ++r) c.grid2[r] = GetParamValue(m_grid2, r);
  return c;
}

// Hides both editors without storing anything. Commit calls it after writing the cell, while Esc
// calls it directly and so drops the typed text.
void CWP_editor::CloseEditors() {
  m_state = 0;
  m_edit.ShowWindow(SW_HIDE);
  m_choice.ShowWindow(SW_HIDE);
  InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Returns false only when grid 1 text is rejected. The text box then stays open with the focus and
// m_state stays 1, so callers must give up what they were about to do.
bool CWP_editor::Commit() {
  if (m_state == 1) {
    const std::u16string text = U(m_edit.GetWindowText());
    int32_t value = 0;
    // An emptied cell reads 0, as Salvar reads it; only the id must be given.
    const uint32_t message = (text.empty() && m_row1 != 0) ? 0 : CheckPointCell(m_row1, text, &value);
    if (message) {
      fw::MessageBoxById(message, MB_OK | MB_ICONWARNING, m_hWnd);
      ::SetFocus(m_edit.m_hWnd);
      return false;
    }
    SetParamValue(m_grid1, m_row1, text);
  } else if (m_state == 2) {
    // With nothing selected the index is negative and the cell keeps its old value.
    const int sel = m_choice.GetCurSel();
    if (sel >= 0) SetParamValue(m_grid2, m_row2, U(m_choice.GetLBText(sel)));
  }
  CloseEditors();
  return true;
}

void CWP_editor::OpenText(int row) {
  // A click on the row already being edited must not reload the cell, or the text typed so far
  // would be lost.
  if (m_state == 1 && m_row1 == row) return;
  // This has to come before m_row1 changes, because Commit writes the open text to the row that
  // m_row1 names.
  if (m_state && !Commit()) return;
  m_row1 = row;
  const GridRect r = ParamGridEditRect(m_grid1, row);
  const LONG style = GetWindowLongW(m_edit.m_hWnd, GWL_STYLE);
  // The one text box serves all rows, so the digits-only style left by the previous row must be
  // cleared as well as set.
  SetWindowLongW(m_edit.m_hWnd, GWL_STYLE, DigitsOnlyRow(row) ? (style | ES_NUMBER) : (style & ~LONG(ES_NUMBER)));
  m_edit.SetWindowText(W(GetParamValue(m_grid1, row)));
  SetWindowPos(m_edit.m_hWnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
  ::SetFocus(m_edit.m_hWnd);
  m_edit.SetSel(0, -1);
  SelectParamRow(m_grid1, nullptr, row);
  m_state = 1;
  InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CWP_editor::OpenChoice(int row) {
  if (m_state == 2 && m_row2 == row) return;
  if (m_state && !Commit()) return;
  m_row2 = row;
  m_choice.ResetContent();
  const std::wstring current = W(GetParamValue(m_grid2, row));
  // Stays -1 when the cell's text matches no choice; the drop-down then opens with no selection,
  // and committing it leaves the cell alone.
  int pick = -1;
  for (const std::u16string& c : Grid2Choices(row, m_texts)) {
    const int at = m_choice.AddString(W(c));
    if (W(c) == current) pick = at;
  }
  m_choice.SetCurSel(pick);
  const GridRect r = ParamGridEditRect(m_grid2, row);
  // For a drop-down the window height includes the opened list, hence kDropHeight and not the
  // height of the cell.
  SetWindowPos(m_choice.m_hWnd, HWND_TOP, r.left, r.top, r.right - r.left, kDropHeight, SWP_SHOWWINDOW);
  ::SetFocus(m_choice.m_hWnd);
  SelectParamRow(m_grid2, nullptr, row);
  m_state = 2;
  InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CWP_editor::OnRelease(int x, int y) {
  const int row1 = ParamGridHitTest(m_grid1, x, y);
  if (row1 >= 0) {
    OpenText(row1);
    return;
  }
  const int row2 = ParamGridHitTest(m_grid2, x, y);
  if (row2 >= 0) {
    OpenChoice(row2);
    return;
  }
  // A click outside both grids stores the open cell, just as moving to another cell does.
  if (m_state) Commit();
}

void CWP_editor::Save() {
  if (m_state && !Commit()) return;
  // The point being edited goes along in mode 4 only. m_point is replaced after a successful
  // build, so a refused save leaves it as it was.
  const PointBuildResult b = BuildPoint(Cells(), m_texts, m_mode == 4 ? &m_point : nullptr);
  if (!b.point) {
    fw::MessageBoxById(b.message, MB_OK | MB_ICONWARNING, m_hWnd);
    return;
  }
  m_point = *b.point;
  EndDialog(IDOK);
}

bool CWP_editor::OnCommand(UINT id, UINT code, HWND control) {
  if (code == BN_CLICKED && id == IDC_WP_EDITOR_BTN_SALVAR) {
    Save();
    return true;
  }
  if (code == BN_CLICKED && id == IDC_WP_EDITOR_BTN_CANCELAR) {
    EndDialog(IDCANCEL);
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

bool CWP_editor::PreTranslateMessage(MSG* msg) {
  // Enter and Esc are taken here before the controls or the dialog see them, even with no cell
  // open, so neither key closes the dialog while Editing() holds.
  if (Editing() && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    if (msg->wParam == VK_RETURN) {
      if (m_state == 1 && Commit())
        SelectParamRow(m_grid1, nullptr, m_row1);
      else if (m_state == 2 && Commit())
        SelectParamRow(m_grid2, nullptr, m_row2);
    } else {
      CloseEditors();
    }
    return true;
  }
  return CDialog::PreTranslateMessage(msg);
}

bool CWP_editor::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg == WM_LBUTTONUP) {
    OnRelease(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    *result = 0;
    return true;
  }
  if (msg == WM_PAINT && Editing()) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    SetBkMode(dc, TRANSPARENT);
    PaintParamGrid(dc, m_grid1);
    PaintParamGrid(dc, m_grid2);
    EndPaint(m_hWnd, &ps);
    *result = 0;
    return true;
  }
  return CDialog::OnMessage(msg, wp, lp, result);
}

}  // namespace konsol
