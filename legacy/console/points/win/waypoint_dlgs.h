/*
 * Declares the point list dialog and the small dialogs it opens. CWayPoint joins the PointList
 * rules, the file being loaded and the list control; the two prompts hand their values back
 * through public members, which the caller sets before DoModal and reads after IDOK. CWp_saveFile
 * takes its points from the shared unit state instead.
 */
#pragma once
// The 68-byte point list (dialog 145 with its menu), the priority and group prompts (147,
// 148) and the .wp writer (164).
#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/points/point_list.h"
#include "legacy/console/points/wp_file.h"
#include "legacy/console/unit_state.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CWayPoint : public CDialog {
 public:
  CWayPoint();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;

 private:
  bool Send(const PointCommand& command);
  void Apply(const PointReplyOutcome& outcome);
  void FillList();
  void AppendLastRow();
  void UpdateMenu();
  void RunEditor(bool edit);
  void NextFilePoint();
  void OpenFile();
  void AskAndSend(UINT question, std::optional<PointCommand> (PointList::*make)(const WaypointTable&));
  void Priority();
  void Group();

  PointList m_list;
  // Open from OpenFile until the load ends, fails or the dialog is destroyed.
  WpFileLoad m_file;
  CListCtrl m_rows;
  // True while code, not the user, changes the rows, so that selection notifications are ignored.
  bool m_filling = false;
  DialogSlotBinder m_slot{kSlotWayPoint};
};

class CWpMoveTo : public CDialog {
 public:
  CWpMoveTo() : CDialog(IDD_WP_MOVE_TO) {}
  // The caller raises m_highest to the point count; m_value holds the result.
  int32_t m_lowest = 1, m_highest = 1, m_value = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

class CWpFilter : public CDialog {
 public:
  CWpFilter() : CDialog(IDD_WP_FILTER) {}
  // The current group going in, the chosen one coming out.
  uint16_t m_group = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

class CWp_saveFile : public CDialog {
 public:
  CWp_saveFile() : CDialog(IDD_WP_SAVE_FILE) {}

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;

 private:
  void Save();
  CListCtrl m_rows;
};

}  // namespace konsol
