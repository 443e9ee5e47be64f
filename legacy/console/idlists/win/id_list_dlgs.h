#pragma once
// The accessory id lists (dialog 135) and the 2.4 GHz alert (dialog 162).
#include <memory>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/unit_state.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CZigDevIDEditor : public CDialog {
 public:
  CZigDevIDEditor();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;
  void OnTimer(UINT_PTR id) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;
  bool PreTranslateMessage(MSG* msg) override;
  // Enter and Esc end the in-place edit, never the dialog, while it is open.
  void OnOK() override;
  void OnCancel() override;

 private:
  uint8_t Type() const;
  void EnableControls(bool enable);
  void ShowList();
  void StartRead();
  void StartWrite();
  bool SendBlock(int32_t command, uint8_t type, uint16_t first, uint16_t count);
  void NewEntry();
  void DeleteEntry();
  void StartModify();
  void EndModify(bool store);
  void OpenFile();
  void SaveFile();

  CComboBox m_types;
  CListCtrl m_ids;
  CEdit m_edit;
  int m_selected = -1;
  bool m_editing = false;
  bool m_reads = false;
  // The lists as they were before a read or a write the library refused at once.
  std::unique_ptr<AccessoryIdLists> m_before;
  DialogSlotBinder m_slot{kSlotZigDevIdEditor};
};

class CZigbeeAlert : public CDialog {
 public:
  CZigbeeAlert() : CDialog(IDD_ZIGBEE_ALERT) {}

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;

 private:
  void ShowInterval(bool show);
  void Send();
};

}  // namespace konsol
