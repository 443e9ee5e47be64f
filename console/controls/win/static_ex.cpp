/*
 * Answers the parent's colour message for a static control with its own colours and brush, and can
 * give it a fixed-pitch font. The object owns both the brush and the font, replaces them in the
 * setters and deletes them in the destructor.
 */
#include "console/controls/win/static_ex.h"

#include <cstdlib>

CStaticEx::CStaticEx() : m_background(GetSysColor(COLOR_BTNFACE)), m_brush(CreateSolidBrush(m_background)) {}

CStaticEx::~CStaticEx() {
  // A window that still uses the font lets go of it before the font is deleted.
  if (m_hWnd && ::IsWindow(m_hWnd) && m_font && GetFont() == m_font) SetFont(nullptr, false);
  if (m_font) DeleteObject(m_font);
  if (m_brush) DeleteObject(m_brush);
}

void CStaticEx::SetBackground(COLORREF colour) {
  HBRUSH next = CreateSolidBrush(colour);
  if (m_brush) DeleteObject(m_brush);
  m_brush = next;
  m_background = colour;
  if (m_hWnd) Invalidate();
}

void CStaticEx::SetFixedFont(int tenthsOfPoint) {
  HFONT old = m_font;
  // A point size becomes a character height at the screen's resolution.
  HDC dc = GetDC(m_hWnd);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(m_hWnd, dc);
  LOGFONTW lf{};
  // A point is 1/72 inch, hence 720 for tenths: 90 tenths at 96 dpi gives 12 pixels. The minus
  // sign asks for character height rather than cell height.
  lf.lfHeight = -std::abs(MulDiv(dpi, tenthsOfPoint, 720));
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  lstrcpynW(lf.lfFaceName, L"Consolas", LF_FACESIZE);
  m_font = CreateFontIndirectW(&lf);
  if (m_hWnd) SetFont(m_font, true);
  // The old font goes only after the control has been given the new one.
  if (old) DeleteObject(old);
}

bool CStaticEx::OnChildNotify(UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
  if (msg != WM_CTLCOLORSTATIC) return false;
  HDC dc = HDC(wp);
  SetTextColor(dc, m_textColour);
  SetBkColor(dc, m_background);
  *result = LRESULT(m_brush);
  return true;
}
