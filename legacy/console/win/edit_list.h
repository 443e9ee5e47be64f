#pragma once
// A report list with check boxes whose cells are edited in place by a text or a drop-down
// editor; each finished edit is reported to a window of the owner's choice.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/controls.h"

namespace konsol {

constexpr UINT kEditListMessage = 0x52C;
constexpr WPARAM kEditListDone = 0x52D;
constexpr int kEditItemId = 62004;
constexpr int kComboItemId = 4661;
constexpr int kComboCellHeights = 31;
// The item record as the notify window reads it.
constexpr size_t kReportedItemSize = 52;

enum CellKind { kCellText = 0, kCellChoice = 1 };

class CEditList : public CListCtrl {
 public:
  void SetOptionTexts(std::vector<std::wstring> texts) { m_options = std::move(texts); }
  const std::vector<std::wstring>& OptionTexts() const { return m_options; }
  // (row, column) -> kCellText, kCellChoice, or anything else for no editor.
  void SetCellKind(std::function<int(int row, int column)> kind) { m_kind = std::move(kind); }
  void SetNotifyWindow(HWND window) { m_notify = window; }
  // The last reported item: its text points at the list's own copy.
  const uint8_t* ReportedItem() const { return m_item; }

 protected:
  void PreSubclassWindow() override;
  bool OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void OnClick(int row, int column);
  void OnEndEdit(const NMLVDISPINFOW& info);
  RECT CellRect(int row, int column, bool scrollIntoView);

  std::vector<std::wstring> m_options;
  std::function<int(int, int)> m_kind;
  HWND m_notify = nullptr;
  uint8_t m_item[kReportedItemSize] = {};
  std::wstring m_itemText;
};

// The editors: children of the list, made by a click, gone (window and object) when they
// lose the focus.
class CEditItem : public CEdit {
 public:
  CEditItem(int row, int column, std::wstring text) : m_row(row), m_column(column), m_text(std::move(text)) {}
  bool Start(HWND list, const RECT& rect, DWORD align);

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  bool PreTranslateMessage(MSG* msg) override;

 private:
  void Finish();
  void Widen();
  int m_row, m_column;
  std::wstring m_text;
  bool m_cancelled = false;
  bool m_done = false;
};

class CComboItem : public CComboBox {
 public:
  CComboItem(int row, int column, std::vector<std::wstring> options)
      : m_row(row), m_column(column), m_options(std::move(options)) {}
  bool Start(HWND list, const RECT& rect, const std::wstring& current);

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  bool PreTranslateMessage(MSG* msg) override;

 private:
  void Finish();
  int m_row, m_column;
  std::vector<std::wstring> m_options;
  bool m_cancelled = false;
  bool m_done = false;
};

}  // namespace konsol
