#pragma once
// Editing one accessory text or group name (dialog 167) and sending a free text (168).
#include <string>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CEditAccText : public CDialog {
 public:
  CEditAccText() : CDialog(IDD_EDIT_ACC_TEXT) {}
  bool m_nameMode = false;
  uint32_t m_maxChars = 0;  // text mode: the unit's m
  std::u16string m_text;    // in and out

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnOK() override;

 private:
  void ShowCounter();
  CEdit m_edit;
};

class CFreeTextSend : public CDialog {
 public:
  CFreeTextSend() : CDialog(IDD_FREE_TEXT_SEND) {}
  uint32_t m_maxChars = 0;  // the unit's f

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnOK() override;

 private:
  void ShowCounter();
  CEdit m_text;
};

}  // namespace konsol
