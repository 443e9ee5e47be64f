#pragma once
// The console's owner-drawn report list and its header. A dialog subclasses the template's
// list-view in OnInitDialog (m_list.SubclassDlgItem(id, this)); the styles follow the rules
// of list_style.h and the drawing is done here.
#include <windows.h>

#include <string>

#include "console/controls/list_style.h"
#include "framework/controls.h"

class CKSQ_HeaderCtrl : public CHeaderCtrl {
 public:
  CKSQ_HeaderCtrl() = default;
  ~CKSQ_HeaderCtrl() override = default;

  kn::ColumnStyleStore& Styles() { return m_styles; }

  std::wstring m_faceName = L"MS Shell Dlg";
  int m_fontHeight = 12;
  int m_headerHeight = 18;
  COLORREF m_textColour = 0;
  int m_weight = 400;
  BYTE m_italic = 0;
  COLORREF m_background = 14215660;
  int32_t m_endColour = -1;  // right end of a gradient; -1 plain fill

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void Paint(HDC dc);
  // The column styles live as long as the header object (the list's rows outlive redraws).
  kn::ColumnStyleStore m_styles;
};

class CKSQ_ListCtrl : public CListCtrl {
 public:
  CKSQ_ListCtrl();
  ~CKSQ_ListCtrl() override = default;

  // Alignment 0 left, 1 right, 2 centre.
  void InsertColumnText(int column, const std::wstring& text, int alignment, int width);
  void InsertColumnString(UINT stringId, int column, int alignment, int width);
  void DeleteFirstColumn();
  void InsertRowText(int row, const std::wstring& text);
  void InsertRowString(UINT stringId, int row);
  void DeleteRow(int row);
  void DeleteAllRows();
  // Font height (and face, when given) of the cells; the row height follows.
  void SetListFont(int height, const wchar_t* faceName = nullptr);
  void SetRowBackground(int row, COLORREF colour);
  void SetCellBackground(int column, int row, COLORREF colour);

  CKSQ_HeaderCtrl& Header() { return m_header; }
  kn::ListLook Look() const;
  // Draws one row as the list-view asks for it (public for drawing into a test bitmap).
  virtual void DrawItem(const DRAWITEMSTRUCT* item);
  bool PreTranslateMessage(MSG* msg) override;

  std::wstring m_faceName = L"MS Shell Dlg";
  int m_fontHeight = 12;
  int m_rowHeight = 18;
  COLORREF m_textColour = 0;
  int m_weight = 400;
  BYTE m_italic = 0;
  COLORREF m_background = 16777215;
  COLORREF m_selectedText;
  COLORREF m_selectedBackground;
  bool m_grid = false;
  COLORREF m_gridColour = 0;

 protected:
  void PreSubclassWindow() override;
  bool OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  CKSQ_HeaderCtrl m_header;
};
