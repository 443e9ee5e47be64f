#pragma once
// The self-test settings: the plug-in's projects, the chosen project's items edited in
// place (text, options or a path), and the save through the plug-in.
#include <windows.h>

#include <vector>

#include "console/controls/win/ksq_list.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "plugins/bench/bench_items.h"

class CBenchSettings : public CDialog {
 public:
  CBenchSettings();
  int OpenEditor() const { return m_editor; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;  // Enter applies an open editor
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;
  bool PreTranslateMessage(MSG* msg) override;

 private:
  enum Editor { EditNone = 0, EditText = 1, EditOptions = 2, EditPath = 3 };
  void ListItems();
  void OpenRow(int row);
  void Place(HWND editor, int row);
  void Apply();
  void Hide();
  void Save();

  std::vector<kn::BenchProjectRow> m_projects;
  int m_editor = EditNone, m_lastEditor = EditNone, m_row = -1;
  CKSQ_ListCtrl m_list;
  CComboBox m_project, m_options;
  CEdit m_text;
};

namespace kn {
// True when the operator saved.
bool RunBenchSettings();
}  // namespace kn
