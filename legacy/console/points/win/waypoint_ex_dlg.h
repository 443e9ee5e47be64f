#pragma once
// The 28-byte point list kept in the console (dialog 172).
#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/points/point_ex.h"
#include "legacy/console/unit_state.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CWayPointEx : public CDialog {
 public:
  CWayPointEx();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;
  bool PreTranslateMessage(MSG* msg) override;
  // No button ends the dialog with Enter; Cancel is the close box and Esc.
  void OnOK() override {}
  void OnCancel() override;

 private:
  int32_t State() const;
  void SetState(int32_t state);
  bool Online() const;
  void UpdateControls();
  void ShowStatus();
  void ShowList();
  void ShowPoint();
  void ClearFields();
  PointExFields ReadFields() const;
  bool Build(int32_t excluded, kn::WaypointRecord* record);
  void StartWrite();
  void OnNew();
  void OnEdit();
  void OnDelete();
  void OnDeleteAll();
  void OnSelectGroup();
  void OpenFile();
  void SaveFile();
  void Escape();

  CListBox m_list;
  CComboBox m_groups;
  PointExTemplates m_templates;
  DialogSlotBinder m_slot{kSlotWayPointEx};
};

}  // namespace konsol
