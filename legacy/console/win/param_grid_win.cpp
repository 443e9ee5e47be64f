/*
 * Draws the parameter grid with GDI: border, backgrounds, ruled rows of names and values, and the
 * help text below them. Positions and colours come from the ParamGrid, which is only read. Later
 * drawing covers earlier drawing, so backgrounds come before row lines, and the selection before
 * the text.
 */
#include "legacy/console/win/param_grid_win.h"

namespace konsol {
namespace {
void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  if (r <= l || b <= t) return;
  const RECT rect{l, t, r, b};
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}
void Frame(HDC dc, int l, int t, int r, int b, COLORREF c) {
  const RECT rect{l, t, r, b};
  HBRUSH brush = CreateSolidBrush(c);
  FrameRect(dc, &rect, brush);
  DeleteObject(brush);
}
void Text(HDC dc, const std::u16string& text, int l, int t, int r, int b, COLORREF c) {
  RECT rect{l, t, r, b};
  SetTextColor(dc, c);
  DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.c_str()), int(text.size()), &rect,
            DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}
}  // namespace

void PaintParamGrid(HDC dc, const ParamGrid& g) {
  const int right = g.left + g.width, bottom = g.top + g.height;
  Frame(dc, g.left, g.top, right, bottom, g.border);
  Fill(dc, g.left, g.helpTop - 6, right, g.helpTop, g.border);
  Fill(dc, g.left + 1, g.top + 1, right - 1, g.helpTop - 6, g.background);
  Fill(dc, g.left + 1, g.helpTop + 1, right - 1, bottom - 1, g.background);

  HPEN pen = CreatePen(PS_SOLID, 1, g.line);
  LOGFONTW lf{};
  // A negative height asks for character height, not cell height. At 96 dpi, fontSize 12 gives 12
  // * 30 / 4 = 90, and 90 * 96 / 720 = 12 pixels.
  lf.lfHeight = -MulDiv(g.fontSize * 30 / 4, GetDeviceCaps(dc, LOGPIXELSY), 720);
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, L"MS Shell Dlg", LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldFont = SelectObject(dc, font);
  // Transparent mode keeps the text from painting a background box over the selection colour.
  const int oldMode = SetBkMode(dc, TRANSPARENT);

  for (int m = 0; m < g.rowCount && m < kParamRows; ++m) {
    const int rowTop = g.top + m * g.rowHeight, rowBottom = rowTop + g.rowHeight;
    MoveToEx(dc, g.left + 1, rowBottom, nullptr);
    LineTo(dc, right - 1, rowBottom);
    MoveToEx(dc, g.split, rowTop, nullptr);
    LineTo(dc, g.split, rowBottom);
    COLORREF nameColour = g.enabled[m] ? g.text : g.disabledText;
    if (m == g.selectedRow) {
      // The right and bottom edges are exclusive, so the split line and the row line drawn above
      // survive. The selection colour replaces the disabled colour for the name only; the value
      // keeps its own.
      Fill(dc, g.left + 1, rowTop + 1, g.split - 1, rowTop + g.rowHeight, g.selection);
      nameColour = g.selectedText;
    }
    const int textTop = rowTop + g.textTop + 1, textBottom = textTop + g.fontSize + 3;
    Text(dc, g.names[m], g.left + g.textLeft + 1, textTop, g.split - 1, textBottom, nameColour);
    Text(dc, g.values[m], g.split + g.textLeft + 1, textTop, right - 1, textBottom,
         g.enabled[m] ? g.text : g.disabledText);
  }
  if (g.showHelp)
    Text(dc, g.help, g.left + g.textLeft + 1, g.helpTop + g.textTop + 1, right - g.textLeft - 1, bottom - 1, g.text);

  SetBkMode(dc, oldMode);
  // GDI objects must not be deleted while selected, so the old ones go back first.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  DeleteObject(font);
  DeleteObject(pen);
}

}  // namespace konsol
