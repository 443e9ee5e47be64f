#pragma once
// A static text with its own colours and an optional fixed-pitch font. Subclass the
// template's static (SubclassDlgItem) so that its parent's colour message reaches it.
#include <windows.h>

#include "framework/controls.h"

class CStaticEx : public CStatic {
 public:
  CStaticEx();
  ~CStaticEx() override;

  void SetBackground(COLORREF colour);
  // "Consolas" of that size, in tenths of a point; replaces the previous own font.
  void SetFixedFont(int tenthsOfPoint);

  COLORREF m_textColour = 0;
  COLORREF Background() const { return m_background; }
  HBRUSH Brush() const { return m_brush; }
  HFONT OwnFont() const { return m_font; }

 protected:
  bool OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  COLORREF m_background;
  HBRUSH m_brush;
  HFONT m_font = nullptr;
};
