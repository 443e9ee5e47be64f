#pragma once
// Switching the module password on or off (dialog 136) and setting the SIM's PIN and PUK
// (dialog 137). Both start from the unit's values in the working image; the unit's
// confirmation later copies them into the unit's image.
#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/prompts/win/input_password_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CDevPassword : public CDialog {
 public:
  CDevPassword() : CDialog(IDD_DEV_PASSWORD) {}

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;

 private:
  void Disable();
  void Enable();
  bool m_flag = false;
  CInputPassword m_prompt;  // one object for the new password and its repeat
};

class CPinCode : public CDialog {
 public:
  CPinCode() : CDialog(IDD_PIN_CODE) {}

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnOK() override;

 private:
  void EnableEdits(bool enable);
  CEdit m_pin, m_puk;
};

}  // namespace konsol
