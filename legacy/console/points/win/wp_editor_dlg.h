#pragma once
// The 68-byte point editor (dialog 163): two parameter grids edited in place.
#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/param_grid.h"
#include "legacy/console/points/point_editor.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CWP_editor : public CDialog {
 public:
  CWP_editor();
  // In: 3 new, 4 edit, and the point edited. Out (IDOK): the point to send.
  uint16_t m_mode = 3;
  qlp::WaypointEntry m_point{};

  // Where the grids lie (client pixels), for clicks.
  const ParamGrid& Grid(int n) const { return n == 1 ? m_grid1 : m_grid2; }
  int EditState() const { return m_state; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  bool PreTranslateMessage(MSG* msg) override;

 private:
  bool Editing() const { return m_mode == 3 || m_mode == 4; }
  void OnRelease(int x, int y);
  void OpenText(int row);
  void OpenChoice(int row);
  bool Commit();
  void CloseEditors();
  void Save();
  PointCells Cells() const;

  PointChoiceTexts m_texts;
  ParamGrid m_grid1, m_grid2;
  CEdit m_edit;
  CComboBox m_choice;
  int m_row1 = -1, m_row2 = -1;
  int m_state = 0;  // 0 none, 1 text editor on grid 1, 2 drop-down on grid 2
};

}  // namespace konsol
