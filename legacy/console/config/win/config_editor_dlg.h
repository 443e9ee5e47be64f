#pragma once
// The configuration editor (dialog 134): one tab of rows at a time, each value edited in
// place by a text edit, an option list or a small dialog. Online its OK writes the page's
// changes to the unit; offline it loads and saves .cfg files.
#include <windows.h>

#include <memory>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/config/editor_session.h"
#include "legacy/console/param_grid.h"
#include "legacy/qlp_protocol/config_image.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CConfigurationEditor : public CDialog {
 public:
  explicit CConfigurationEditor(int startTab, CWnd* parent = nullptr);
  ~CConfigurationEditor() override;

  const ParamGrid& Grid() const { return *m_grid; }
  const EditorSession& Session() const { return *m_session; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  bool PreTranslateMessage(MSG* msg) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Layout();
  void FillParameterGrid();
  bool FinishEditing(bool discard);
  void ButtonUp(int x, int y);
  void OpenTextEditor(const ConfigRowSpec& row);
  void OpenListEditor(const ConfigRowSpec& row);
  void OpenDialogRow(const ConfigRowSpec& row);
  void SelectRow(bool newHelp, int row);
  void OkAction();
  void SaveAction();
  void OpenAction();
  void SaveOnline();
  void Publish();
  void FocusOpenEdit();

  int m_startTab;
  ConfigContext m_ctx;
  qlp::ConfigImage m_image{};   // the page's working copy, published to WorkingConfigImage
  qlp::ConfigImage m_opened{};  // online: what the page opened with
  std::unique_ptr<ParamGrid> m_grid;
  std::unique_ptr<EditorSession> m_session;
  CTabCtrl m_tab;
  CEdit m_edit;
  CComboBox m_combo;
  bool m_edited = false;  // typed into the open edit
  bool m_picked = false;  // chose an entry of the open list
  bool m_settingText = false;
};

}  // namespace konsol
