#pragma once
// The accessory configuration (dialog 154): target, the record the accessory sends through
// the unit, its fields and address lists, sending it back; and the settings list of type-36
// accessories (dialog 157).
#include <windows.h>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/accessory/accessory_rules.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/edit_list.h"

namespace konsol {

// Texts of the system code page (or another, for tests), refusing what it cannot hold.
AccCodePage WindowsAccCodePage(UINT codePage = CP_ACP);

class CAccConfigureSpec : public CDialog {
 public:
  explicit CAccConfigureSpec(const AccessoryRecord& record, CWnd* parent = nullptr);
  const AccessoryRecord& Record() const { return m_record; }
  UINT m_codePage = CP_ACP;

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  void ShowValue(int row);
  AccessoryRecord m_record;
  uint8_t m_type;
  CEditList m_list;
};

class CAccConfigureInfo : public CDialog {
 public:
  explicit CAccConfigureInfo(CWnd* parent = nullptr);
  int32_t State() const { return m_state; }
  const AccessoryRecord& Record() const { return m_record; }
  // The code page of the settings list's module text.
  UINT m_codePage = CP_ACP;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}  // Enter sends nothing: OK is button 1129
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;

 private:
  void ApplyRules();
  void Send();
  void Ok();
  void RecordArrived();
  void ShowFields();
  void FillLists();
  void ListMenu(int listId);
  void Refuse(int control, uint32_t message);

  int32_t m_state = kAccIdle;
  AccessoryRecord m_record{};
  AccLists m_lists;
  uint8_t m_length = 0;  // received with the record, sent back with it
  uint32_t m_target = 0;
  uint8_t m_type = 0;
  CListCtrl m_broadcast, m_sync;
  DialogSlotBinder m_slot{kSlotAccConfigureInfo};
};

}  // namespace konsol
