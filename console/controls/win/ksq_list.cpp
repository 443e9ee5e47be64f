/*
 * Paints a report list-view and its header from stored styles, and keeps those styles in step with
 * the control's columns and rows. The list object contains the header object, which holds the one
 * ColumnStyleStore both draw from: the header takes its alignment from the columns, DrawItem its
 * colours and weights from columns and cells. The insert and delete methods here change the store
 * first and the control second; going to the base control directly would leave styles at the wrong
 * index. Row measuring and drawing requests arrive through OnChildNotify.
 */
#include "console/controls/win/ksq_list.h"

#include <algorithm>
#include <vector>

#include "framework/strings.h"

namespace {

void FillSolid(HDC dc, int x, int y, int cx, int cy, COLORREF colour) {
  RECT r{x, y, x + cx, y + cy};
  // Negative sizes are turned round: x = 10 with cx = -4 fills from 6 to 10.
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  COLORREF old = SetBkColor(dc, colour);
  // With ETO_OPAQUE and no text, this call just fills the rectangle with the background colour, so
  // no brush has to be created and deleted.
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
  FillSolid(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, colour);
}

// Top and left edges in one colour, bottom and right in the other.
void Draw3dRect(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  int x = r.left, y = r.top, cx = r.right - r.left, cy = r.bottom - r.top;
  // The top and left strips stop one pixel short, so the top right and bottom left corners belong
  // to the other colour.
  FillSolid(dc, x, y, cx - 1, 1, topLeft);
  FillSolid(dc, x, y, 1, cy - 1, topLeft);
  FillSolid(dc, x + cx - 1, y, 1, cy, bottomRight);
  FillSolid(dc, x, y + cy - 1, cx, 1, bottomRight);
}

RECT ToRect(const kn::StyleRect& s) { return RECT{s.left, s.top, s.right, s.bottom}; }
kn::StyleRect ToStyle(const RECT& r) { return kn::StyleRect{r.left, r.top, r.right, r.bottom}; }

void DrawCellText(HDC dc, const std::wstring& text, RECT r, int height, int weight, BYTE italic,
                  const std::wstring& face, COLORREF colour, UINT align) {
  // A font per drawn text, deleted right after use.
  HFONT font = CreateFontW(height, 0, 0, 0, weight, italic, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  HGDIOBJ old = SelectObject(dc, font);
  COLORREF oldColour = SetTextColor(dc, colour);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // The stored alignment values 0, 1 and 2 equal DT_LEFT, DT_CENTER and DT_RIGHT and are passed on
  // unchanged. DT_NOPREFIX draws an ampersand as itself instead of underlining the next character.
  DrawTextW(dc, text.c_str(), int(text.size()), &r, align | DT_NOPREFIX);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
  // The font must be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

LRESULT CKSQ_HeaderCtrl::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case HDM_LAYOUT: {
      // The default handling fills in the layout first; then the height is replaced and the rows'
      // area moved down to match. With y = 0 and a height of 18, the rows start at 18.
      LRESULT r = Default(msg, wp, lp);
      auto* layout = reinterpret_cast<HDLAYOUT*>(lp);
      if (layout && layout->prc && layout->pwpos) {
        layout->pwpos->cy = m_headerHeight;
        layout->prc->top = layout->pwpos->y + m_headerHeight;
      }
      return r;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also validates the update region; without it Windows would keep sending
      // WM_PAINT.
      HDC dc = BeginPaint(m_hWnd, &ps);
      Paint(dc);
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    default:
      return Default(msg, wp, lp);
  }
}

void CKSQ_HeaderCtrl::Paint(HDC dc) {
  RECT client;
  GetClientRect(&client);
  int w = client.right - client.left;
  if (m_endColour == -1) {
    FillSolid(dc, client, m_background);
  } else {
    // One strip per pixel across the whole client width, so the gradient runs on from item to item
    // instead of starting again in each.
    for (int x = 0; x < w; ++x)
      FillSolid(dc, client.left + x, client.top, 1, client.bottom - client.top,
                COLORREF(kn::GradientColour(int32_t(m_background), m_endColour, x, w)));
  }
  auto frame = [&](RECT r) {
    Draw3dRect(dc, r, kn::kHeaderFrameOuterLight, kn::kHeaderFrameOuterDark);
    // The rectangle is the lambda's own copy, so shrinking it for the inner frame leaves the
    // caller's unchanged.
    InflateRect(&r, -1, -1);
    Draw3dRect(dc, r, kn::kHeaderFrameInnerLight, kn::kHeaderFrameInnerDark);
  };
  int n = GetItemCount();
  int lastRight = client.left;
  for (int i = 0; i < n; ++i) {
    RECT r;
    if (!GetItemRect(i, &r)) continue;
    frame(r);
    lastRight = r.right;
    std::wstring text = GetItemText(i);
    if (text.size() > 256) text.resize(256);
    // The header item index is also the style index; an item without a style is drawn
    // left-aligned.
    kn::ColumnStyle* style = m_styles.Column(i);
    RECT t = ToRect(kn::HeaderTextRect(ToStyle(r), m_headerHeight));
    DrawCellText(dc, text, t, m_fontHeight, m_weight, m_italic, m_faceName, m_textColour,
                 UINT(style ? style->align : 0));
  }
  // Frames the space after the last item, or the whole header when there are no items. The extra 2
  // pixels push the right edges of both the outer and the inner frame outside the client area,
  // where they are clipped.
  frame(RECT{lastRight, client.top, client.right + 2, client.bottom});
}

CKSQ_ListCtrl::CKSQ_ListCtrl()
    : m_selectedText(GetSysColor(COLOR_HIGHLIGHTTEXT)), m_selectedBackground(GetSysColor(COLOR_HIGHLIGHT)) {}

kn::ListLook CKSQ_ListCtrl::Look() const {
  kn::ListLook l;
  l.textColour = int32_t(m_textColour);
  l.background = int32_t(m_background);
  l.weight = m_weight;
  l.italic = m_italic;
  l.selectedText = int32_t(m_selectedText);
  l.selectedBackground = int32_t(m_selectedBackground);
  l.grid = m_grid;
  l.gridColour = int32_t(m_gridColour);
  return l;
}

void CKSQ_ListCtrl::PreSubclassWindow() {
  // The header belongs to report view, so the type is switched before GetHeaderCtrl is used.
  ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_OWNERDRAWFIXED);
  m_header.SubclassWindow(GetHeaderCtrl());
}

bool CKSQ_ListCtrl::OnChildNotify(UINT msg, WPARAM, LPARAM lp, LRESULT* result) {
  if (msg == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
    // A row height of zero or less leaves the height the system proposed.
    if (m_rowHeight > 0) mis->itemHeight = UINT(m_rowHeight);
    *result = TRUE;
    return true;
  }
  if (msg == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
    *result = TRUE;
    return true;
  }
  return false;
}

bool CKSQ_ListCtrl::PreTranslateMessage(MSG* msg) {
  // These lists do not page.
  return msg->message == WM_KEYDOWN && (msg->wParam == VK_PRIOR || msg->wParam == VK_NEXT);
}

void CKSQ_ListCtrl::InsertColumnText(int column, const std::wstring& text, int alignment, int width) {
  // The column copies the list's defaults as they are now, so colours, weight and italic meant for
  // it have to be set before this call; changing them later leaves existing columns as they were.
  m_header.Styles().InsertColumn(column, alignment, Look());
  InsertColumn(column, text, alignment, width);
}

void CKSQ_ListCtrl::InsertColumnString(UINT stringId, int column, int alignment, int width) {
  InsertColumnText(column, fw::LoadResString(stringId), alignment, width);
}

void CKSQ_ListCtrl::DeleteFirstColumn() {
  m_header.Styles().DeleteFirstColumn();
  DeleteColumn(0);
}

void CKSQ_ListCtrl::InsertRowText(int row, const std::wstring& text) {
  m_header.Styles().InsertRow(row);
  InsertItem(row, text);
}

void CKSQ_ListCtrl::InsertRowString(UINT stringId, int row) { InsertRowText(row, fw::LoadResString(stringId)); }

void CKSQ_ListCtrl::DeleteRow(int row) {
  m_header.Styles().DeleteRow(row);
  DeleteItem(row);
}

void CKSQ_ListCtrl::DeleteAllRows() {
  m_header.Styles().DeleteAllRows();
  DeleteAllItems();
}

void CKSQ_ListCtrl::SetListFont(int height, const wchar_t* faceName) {
  m_fontHeight = height;
  m_rowHeight = kn::RowHeightForFont(height);
  // Colour, weight and italic go back to their defaults too, so a caller that wants others sets
  // them after this call. Columns already inserted keep their own copies.
  m_textColour = 0;
  m_weight = 400;
  m_italic = 0;
  if (faceName) m_faceName = faceName;
  // Before the window exists only the fields are set, and the first measuring picks up the row
  // height.
  if (!m_hWnd) return;
  // The list-view measures its rows again on a position change.
  RECT r;
  GetWindowRect(&r);
  WINDOWPOS pos{};
  pos.hwnd = m_hWnd;
  pos.cx = r.right - r.left;
  pos.cy = r.bottom - r.top;
  pos.flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  // The message is sent directly with the current size, so nothing moves. The WM_MEASUREITEM that
  // follows reaches OnChildNotify, which answers with the new row height.
  SendMessage(WM_WINDOWPOSCHANGED, 0, LPARAM(&pos));
}

// This changes the stored style only; the colour shows when the row is next drawn.
void CKSQ_ListCtrl::SetRowBackground(int row, COLORREF colour) {
  m_header.Styles().SetRowBackground(row, int32_t(colour));
}

void CKSQ_ListCtrl::SetCellBackground(int column, int row, COLORREF colour) {
  m_header.Styles().SetCellBackground(column, row, int32_t(colour));
}

void CKSQ_ListCtrl::DrawItem(const DRAWITEMSTRUCT* item) {
  if (!item) return;
  HDC dc = item->hDC;
  int row = int(item->itemID);
  bool selected = (item->itemState & ODS_SELECTED) != 0;
  bool fullRow = (GetExtendedStyle() & LVS_EX_FULLROWSELECT) != 0;
  kn::ListLook look = Look();
  kn::ColumnStyleStore& styles = m_header.Styles();
  for (int col = 0;; ++col) {
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_WIDTH;
    // There is no column count to rely on: the loop ends at the first index for which the control
    // returns no column.
    if (!SendMessage(LVM_GETCOLUMNW, WPARAM(col), LPARAM(&lvc))) break;
    kn::ColumnStyle* cs = styles.Column(col);
    kn::CellStyle* cell = cs && cs->cells ? static_cast<kn::CellStyle*>(kn::ListGetAt(cs->cells, row)) : nullptr;
    RECT r{};
    GetSubItemRect(row, col, LVIR_BOUNDS, &r);
    if (col == 0) r.right = r.left + lvc.cx;  // column 0's bounds are the whole row
    std::wstring text = GetItemText(row, col);
    if (text.size() > 512) text.resize(512);
    kn::CellLook l = kn::ResolveCellLook(look, cs, cell, selected, col, fullRow);
    // The order matters: the fill covers the whole cell, the frame goes over its edges, and the
    // text is drawn last with a transparent background.
    FillSolid(dc, r, COLORREF(l.fill));
    if (l.frame) Draw3dRect(dc, r, COLORREF(l.frameTopLeft), COLORREF(l.frameBottomRight));
    RECT t = ToRect(kn::CellTextRect(ToStyle(r)));
    DrawCellText(dc, text, t, m_fontHeight, l.weight, l.italic, m_faceName, COLORREF(l.text), UINT(cs ? cs->align : 0));
  }
}
