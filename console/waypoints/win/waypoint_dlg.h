#pragma once
// CWaypoint: the unit's waypoint list, read once per session, edited, kept in .nwp files
// and sent back.
#include <windows.h>

#include "console/sessions/sessions.h"
#include "console/waypoints/waypoint_rules.h"
#include "framework/controls.h"
#include "framework/dialog.h"

class CWaypoint : public CDialog {
 public:
  CWaypoint();
  ~CWaypoint() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;  // Enter: nothing (it would pass over the unsent-changes question)
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  bool PreTranslateMessage(MSG* msg) override;

 private:
  kn::DeviceSession* S() const { return m_session.get(); }
  bool Connected() const;
  void SetState(int32_t state);
  void ApplyControls();
  void FillList();
  void FillGroups(bool selectActive);
  void ShowRecord();
  void ClearFields();
  void ShowStatus();
  kn::WaypointForm ReadForm() const;
  void WriteForm(const kn::WaypointForm& form);
  void Apply();       // 1009
  void CancelEdit();  // 1011 in states 2 and 3
  void Delete();
  void Clear();
  void OpenFile();
  void SaveFile();
  void GroupButton();
  bool Send();

  kn::SessionRef m_session;
  bool m_registered = false;
  CListBox m_list;
  CComboBox m_direction, m_speedMode, m_groups;
  CComboBox m_actions[kn::kWaypointActionCombos];
};
