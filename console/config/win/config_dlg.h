#pragma once
// The configuration editor: CurrentSession's parameters on their tabs, edited in place, written
// to the unit, restored to defaults, and loaded from and saved to configuration files.
#include <windows.h>

#include <string>

#include "console/config/config_rules.h"
#include "console/controls/win/ksq_list.h"
#include "console/controls/win/static_ex.h"
#include "console/sessions/sessions.h"
#include "framework/controls.h"
#include "framework/dialog.h"

namespace kn {
// The main window's entry: basic list (0) or every parameter (1); true when it ended with OK.
bool RunConfigEditor(int allParameters);
// Row and status colours.
constexpr COLORREF kConfigChanged = 0x8CF0, kConfigWhite = 0xFFFFFF, kConfigOk = 0xFF00, kConfigError = 0xFF;
enum ConfigTimer : UINT_PTR { kTimerOpen = 1, kTimerStatus = 2, kTimerRefocus = 7 };
}  // namespace kn

class CConfiguration : public CDialog {
 public:
  explicit CConfiguration(bool basicMode);
  ~CConfiguration() override;

  // State the tests read.
  uint32_t OpenEditor() const { return m_editor; }
  bool UnsavedChanges() const { return m_unsaved; }
  COLORREF StatusColour() const { return m_statusColour; }
  int CurrentRow() const { return m_row; }
  CKSQ_ListCtrl& List() { return m_list; }

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;
  void OnTimer(UINT_PTR id) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  bool PreTranslateMessage(MSG* msg) override;

 private:
  kn::ConfigImages Images();
  void BuildTabs();
  void FillList();
  void RefreshRow(int tableRow);
  void ShowParameterHelp();
  void ShowBitsLine();
  int ApplyEditText(int tableRow);
  void OpenEditorAt(int listRow);
  void ApplyEdit();
  void ApplyCombo();
  // Applies both editors; true when none stays open.
  bool ApplyEditors();
  // Closes the open editor without storing anything.
  void DropEditor();
  void SetStatus(COLORREF colour, UINT stringId);
  void Write();
  void RestoreDefaults();
  bool LoadConfigFile();
  void SaveConfigFile();
  void TakeReadImage();
  int SelectedTab() const;

  bool m_basic;
  int m_row = 0;
  uint32_t m_editor = kn::EditNone;
  int m_editorRow = -1;         // table row of the open editor
  std::wstring m_openingText;   // the edit editor's text when it opened
  int m_openingSelection = -1;  // the drop-down's selection when it opened
  bool m_unsaved = false;
  bool m_opening = false;  // the opening step runs once, even if its timer message comes twice
  COLORREF m_statusColour = kn::kConfigChanged;
  int32_t m_fileModel = 0, m_fileVariant = 0;
  HBRUSH m_white;
  HBITMAP m_picture = nullptr;
  kn::SessionRef m_session;
  bool m_closing = false;

  CKSQ_ListCtrl m_list;
  CTabCtrl m_tabs;
  CEdit m_help, m_edit;
  CComboBox m_combo;
  CStaticEx m_status;
};
