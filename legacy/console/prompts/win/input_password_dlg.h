#pragma once
// The one-line prompt for passwords and numbers (dialog 133). The caller sets the mode before
// each run; the first entry of a new password is kept by the object for the repeat run.
#include <string>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/unit_state.h"

namespace konsol {

class CInputPassword : public CDialog {
 public:
  CInputPassword();
  ~CInputPassword() override;

  int32_t m_mode = 0;
  uint32_t m_number = 0;        // number modes: the value entered
  uint32_t m_currentValue = 0;  // modes 11 and 12: shown at the start

 protected:
  BOOL OnInitDialog() override;
  // Enter's IDOK runs the same rules as the OK button: the template has no button 1.
  void OnOK() override { Accept(); }
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;

 private:
  void Accept();
  void Refuse(uint32_t message, bool errorIcon);

  CEdit m_entry;
  std::u16string m_kept;
  DialogSlotBinder m_slot{kSlotInputPassword};
};

}  // namespace konsol
