/*
 * Runs two dialogs that change secrets in the working image and send them to the unit. On opening,
 * each resets its part of the working image from the unit's image, which drops edits that were
 * never confirmed. CDevPassword acts on a radio click: it runs the shared prompt once to switch
 * off or twice to switch on, then closes on success or puts the old button back. CPinCode acts on
 * OK, and stores and sends the texts only after CheckPinCode passes them.
 */
#include "legacy/console/prompts/win/secret_dlgs.h"

#include "framework/prompter.h"
#include "legacy/console/binding.h"
#include "legacy/console/prompts/prompt_rules.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {

std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

constexpr int32_t kSetPasswordCommand = 12;

}  // namespace

BOOL CDevPassword::OnInitDialog() {
  {
    UnitStateGuard s;
    s->workingConfigImage.bytes[kPasswordFlagAt] = s->unitConfigImage.bytes[kPasswordFlagAt];
    // Flag and text are reset together because the unit's confirmation of a password copies both
    // back as a pair.
    SetImageSecret(s->workingConfigImage, kModulePasswordAt, ImageSecret(s->unitConfigImage, kModulePasswordAt));
    m_flag = s->workingConfigImage.bytes[kPasswordFlagAt] != 0;
  }
  CheckRadio(IDC_DEV_PASSWORD_RAD_DESABILITADO, IDC_DEV_PASSWORD_RAD_HABILITADO,
             m_flag ? IDC_DEV_PASSWORD_RAD_HABILITADO : IDC_DEV_PASSWORD_RAD_DESABILITADO);
  return TRUE;
}

bool CDevPassword::OnCommand(UINT id, UINT code, HWND control) {
  if (code != BN_CLICKED) return CDialog::OnCommand(id, code, control);
  // m_flag holds the state found on opening, not the button now marked. A click on the state
  // already in force falls through to the base class, and no prompt opens.
  if (id == IDC_DEV_PASSWORD_RAD_DESABILITADO && m_flag) {
    Disable();
    return true;
  }
  if (id == IDC_DEV_PASSWORD_RAD_HABILITADO && !m_flag) {
    Enable();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CDevPassword::Disable() {
  m_prompt.m_mode = kPromptCheckPassword;
  // IDOK here means the password matched the unit's image or the unit itself accepted it.
  if (m_prompt.DoModal() != IDOK) {
    // The click has already moved the mark, so a cancelled prompt has to put it back.
    CheckRadio(IDC_DEV_PASSWORD_RAD_DESABILITADO, IDC_DEV_PASSWORD_RAD_HABILITADO, IDC_DEV_PASSWORD_RAD_HABILITADO);
    return;
  }
  {
    UnitStateGuard s;
    // Flag 0 and an empty text zero all 18 bytes of the field. This comes before the command,
    // because the confirmation copies these bytes into the unit's image.
    s->workingConfigImage.bytes[kPasswordFlagAt] = 0;
    SetImageSecret(s->workingConfigImage, kModulePasswordAt, u"");
  }
  // Switching off uses the same command as setting a password, with no text in place of one.
  if (BoundExports().sendCommand) BoundExports().sendCommand(kSetPasswordCommand, nullptr);
  EndDialog(IDOK);
}

void CDevPassword::Enable() {
  m_prompt.m_mode = kPromptNewPassword;
  bool done = m_prompt.DoModal() == IDOK;
  if (done) {
    // The prompt still holds the first text, and this run compares with it. Cancelling either run
    // leaves the working image untouched and sends nothing.
    m_prompt.m_mode = kPromptRepeatPassword;  // sends the new password
    done = m_prompt.DoModal() == IDOK;
  }
  if (done)
    EndDialog(IDOK);
  else
    CheckRadio(IDC_DEV_PASSWORD_RAD_DESABILITADO, IDC_DEV_PASSWORD_RAD_HABILITADO, IDC_DEV_PASSWORD_RAD_DESABILITADO);
}

BOOL CPinCode::OnInitDialog() {
  Bind(m_pin, IDC_PIN_CODE_EDIT1);
  Bind(m_puk, IDC_PIN_CODE_EDIT2);
  // The SIM's secrets are not shown in the clear.
  m_pin.SendMessage(EM_SETPASSWORDCHAR, L'*');
  m_puk.SendMessage(EM_SETPASSWORDCHAR, L'*');
  std::u16string pin, puk;
  {
    UnitStateGuard s;
    pin = ImageSecret(s->unitConfigImage, kPinAt);
    puk = ImageSecret(s->unitConfigImage, kPukAt);
    // Both texts are written back even when empty, so the working image matches the unit before
    // any edit.
    SetImageSecret(s->workingConfigImage, kPinAt, pin);
    SetImageSecret(s->workingConfigImage, kPukAt, puk);
  }
  // There is no separate flag for the PIN in the image: a PIN that is not empty counts as switched
  // on. Without one, a stored PUK is not shown.
  if (!pin.empty()) {
    CheckItem(IDC_PIN_CODE_CHK_HABILITAR_PIN);
    SetDlgItemText(IDC_PIN_CODE_EDIT1, W(pin));
    SetDlgItemText(IDC_PIN_CODE_EDIT2, W(puk));
  }
  EnableEdits(!pin.empty());
  return TRUE;
}

void CPinCode::EnableEdits(bool enable) {
  EnableItem(IDC_PIN_CODE_EDIT1, enable);
  EnableItem(IDC_PIN_CODE_EDIT2, enable);
}

bool CPinCode::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_PIN_CODE_CHK_HABILITAR_PIN && code == BN_CLICKED) {
    // Clearing the box only disables the edits. Their texts stay and come back into use if the box
    // is ticked again.
    EnableEdits(IsItemChecked(IDC_PIN_CODE_CHK_HABILITAR_PIN));
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CPinCode::OnOK() {
  const bool enabled = IsItemChecked(IDC_PIN_CODE_CHK_HABILITAR_PIN);
  // With the box cleared both texts are taken as empty whatever the edits hold, which zeroes both
  // fields below.
  std::u16string pin = enabled ? U(GetDlgItemText(IDC_PIN_CODE_EDIT1)) : u"";
  std::u16string puk = enabled ? U(GetDlgItemText(IDC_PIN_CODE_EDIT2)) : u"";
  PinVerdict v = CheckPinCode(enabled, pin, puk);
  if (!v.ok) {
    fw::MessageBoxById(v.message, MB_ICONWARNING, m_hWnd);
    int id = v.field == PinField::Pin ? IDC_PIN_CODE_EDIT1 : IDC_PIN_CODE_EDIT2;
    // Only the field at fault is emptied; the other keeps its text.
    SetDlgItemText(id, L"");
    (v.field == PinField::Pin ? m_pin : m_puk).SetFocus();
    return;
  }
  {
    // The texts go into the working image before they are sent, because the unit's confirmation
    // copies them from there.
    UnitStateGuard s;
    SetImageSecret(s->workingConfigImage, kPinAt, pin);
    SetImageSecret(s->workingConfigImage, kPukAt, puk);
  }
  // Cleared: flag 0 and both texts empty, the zeroed record.
  SendPinCode(pin.c_str(), puk.c_str(), enabled ? 1 : 0);
  CDialog::OnOK();
}

}  // namespace konsol
