#pragma once
// The wireless transmission test (dialog 169): the unit's last text report in ASCII or HEX,
// and a raw text sent to the unit.
#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/unit_state.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CAccTransSend : public CDialog {
 public:
  CAccTransSend();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;

 private:
  void ShowReport();
  void Send();
  DialogSlotBinder m_slot{kSlotAccTransSend};
};

}  // namespace konsol
