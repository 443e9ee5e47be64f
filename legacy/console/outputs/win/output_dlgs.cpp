/*
 * Runs four dialogs that read their controls, let the output rules build or refuse a record, and
 * send it through the bound library. The output test and expander dialogs stay open and register
 * their window in m_slot, so that later notifications reach OnUserNotify, where messages, timers
 * and control states are settled. The buzzer and pause dialogs send once and close. The expander
 * dialog also shares the masks in the unit state, which it touches only inside short
 * UnitStateGuard scopes that end before a command is sent or a message shown.
 */
#include "legacy/console/outputs/win/output_dlgs.h"

#include <cwchar>
#include <string>

#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/binding.h"
#include "legacy/console/outputs/output_rules.h"
#include "legacy/console/routing.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {

// Copies unit by unit, which keeps surrogate pairs intact because wchar_t on Windows is 16 bits
// wide like char16_t.
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// A command with a small argument record, sent outside the unit-state lock.
int32_t SendRecord(int32_t command, OutputRecord record) {
  // Without a bound send function nothing is sent and the not-open error is returned. The record
  // is taken by value, so the library gets a writable buffer that lives until the call returns.
  const ProtocolExports& e = BoundExports();
  if (!e.sendCommand) return qlp::LERR_NOT_OPEN;
  return e.sendCommand(command, record.data());
}

// The message comes first and the focus last, so the user lands in the field at fault once the box
// is closed.
void Refuse(CDialog& dlg, const FieldRefusal& r, UINT icon) {
  fw::MessageBoxById(r.message, icon, dlg.m_hWnd);
  ::SetFocus(dlg.GetDlgItem(r.control));
}

constexpr int kRadios[] = {IDC_OUTPUT_SET_RAD_TESTAR_SAIDA, IDC_OUTPUT_SET_RAD_CUSTOM_MACRO,
                           IDC_OUTPUT_SET_RAD_MACRO_PADRAO, IDC_OUTPUT_SET_RAD_ATIVAR_SAIDA_ESPECIFICA};
constexpr int kModeControls[] = {IDC_OUTPUT_SET_BTN_INICIAR, IDC_OUTPUT_SET_BTN_INICIAR2,  IDC_OUTPUT_SET_BTN_ENVIAR,
                                 IDC_OUTPUT_SET_EDIT1,       IDC_OUTPUT_SET_EDIT2,         IDC_OUTPUT_SET_COMBO1,
                                 IDC_OUTPUT_SET_BTN_ATIVAR,  IDC_OUTPUT_SET_BTN_DESATIVAR, IDC_OUTPUT_SET_CHK_AVANCADO};
constexpr int kAdvancedEdits[] = {IDC_OUTPUT_SET_EDIT3, IDC_OUTPUT_SET_EDIT4, IDC_OUTPUT_SET_EDIT5};
constexpr int kMaskChecks[] = {IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_1, IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_2,
                               IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_3, IDC_EXIO_OUTPUT_CHK_MASCARAR_ENTRADA_4};

}  // namespace

// ---- output tests (151) ----

COutputSet::COutputSet(CWnd* parent) : CDialog(IDD_OUTPUT_SET, parent) { SetNotifyDataOwned(false); }

BOOL COutputSet::OnInitDialog() {
  m_slot.Set(m_hWnd);
  Bind(m_outputs, IDC_OUTPUT_SET_COMBO1);
  const std::wstring format = fw::LoadResString(kStrOutputName);
  for (int i = 1; i <= int(kOutputCount); ++i) {
    wchar_t name[64];
    // The resource text is the format and takes the output number, 1 to 3; the size argument keeps
    // a long translation inside the buffer.
    std::swprintf(name, 64, format.c_str(), i);
    m_outputs.AddString(name);
  }
  m_outputs.SetCurSel(0);
  SetDlgItemText(IDC_OUTPUT_SET_EDIT1, L"20");
  SetDlgItemText(IDC_OUTPUT_SET_EDIT2, L"20");
  CheckRadio(IDC_OUTPUT_SET_RAD_TESTAR_SAIDA, IDC_OUTPUT_SET_RAD_ATIVAR_SAIDA_ESPECIFICA,
             IDC_OUTPUT_SET_RAD_TESTAR_SAIDA);
  Mode(IDC_OUTPUT_SET_RAD_TESTAR_SAIDA);
  return TRUE;
}

// Stops a pending test timer and clears the slot while the window handle is still valid, before
// the base class completes the teardown.
void COutputSet::OnDestroy() {
  ::KillTimer(m_hWnd, kTestTimer);
  m_slot.Clear();
  CDialog::OnDestroy();
}

// Greys everything first and then enables only what the chosen radio needs, so no control of the
// previous mode stays usable. A new control of any mode must therefore also be listed in
// kModeControls or kAdvancedEdits.
void COutputSet::Mode(int radio) {
  for (int r : kRadios) CheckItem(r, r == radio);
  for (int id : kModeControls) EnableItem(id, false);
  // The advanced option is cleared on each mode change, which keeps it in step with its three
  // greyed edits.
  CheckItem(IDC_OUTPUT_SET_CHK_AVANCADO, false);
  for (int id : kAdvancedEdits) EnableItem(id, false);
  switch (radio) {
    case IDC_OUTPUT_SET_RAD_TESTAR_SAIDA:
      EnableItem(IDC_OUTPUT_SET_BTN_INICIAR);
      break;
    case IDC_OUTPUT_SET_RAD_CUSTOM_MACRO:
      EnableItem(IDC_OUTPUT_SET_BTN_INICIAR2);
      break;
    case IDC_OUTPUT_SET_RAD_MACRO_PADRAO:
      for (int id : {IDC_OUTPUT_SET_BTN_ENVIAR, IDC_OUTPUT_SET_EDIT1, IDC_OUTPUT_SET_EDIT2}) EnableItem(id);
      break;
    case IDC_OUTPUT_SET_RAD_ATIVAR_SAIDA_ESPECIFICA:
      for (int id : {IDC_OUTPUT_SET_COMBO1, IDC_OUTPUT_SET_BTN_ATIVAR, IDC_OUTPUT_SET_BTN_DESATIVAR,
                     IDC_OUTPUT_SET_CHK_AVANCADO})
        EnableItem(id);
      break;
    default:
      break;
  }
}

void COutputSet::Advanced() {
  const bool on = IsItemChecked(IDC_OUTPUT_SET_CHK_AVANCADO);
  for (int id : kAdvancedEdits) EnableItem(id, on);
  if (on) ::SetFocus(GetDlgItem(IDC_OUTPUT_SET_EDIT3));
}

// Locks the mode while a test or macro runs: choosing another radio would call Mode, which greys
// the button needed to stop.
void COutputSet::EnableRadios(bool enable) {
  for (int r : kRadios) EnableItem(r, enable);
}

// The flag flips first because the caption and the radios follow its new value. The record is the
// same for start and stop, so only this flag tells the two apart on the dialog's side.
void COutputSet::ToggleTest() {
  m_testRunning = !m_testRunning;
  SetDlgItemText(IDC_OUTPUT_SET_BTN_INICIAR, fw::LoadResString(m_testRunning ? kStrOutputStop : kStrOutputStart));
  EnableRadios(!m_testRunning);
  SendRecord(kCmdOutputSet, OutputTestRecord());
}

void COutputSet::ToggleMacro() {
  m_macroRunning = !m_macroRunning;
  SetDlgItemText(IDC_OUTPUT_SET_BTN_INICIAR2, fw::LoadResString(m_macroRunning ? kStrOutputStop : kStrOutputStart));
  EnableRadios(!m_macroRunning);
  // The new flag picks the record: {254, 1, 0} when starting, {1, 0, 0} when stopping.
  SendRecord(kCmdOutputSet, CustomMacroRecord(m_macroRunning));
}

void COutputSet::DefaultMacro() {
  DefaultMacroResult r = DefaultMacroRecord(U(GetDlgItemText(IDC_OUTPUT_SET_EDIT1)), IDC_OUTPUT_SET_EDIT1,
                                            U(GetDlgItemText(IDC_OUTPUT_SET_EDIT2)), IDC_OUTPUT_SET_EDIT2);
  if (!r.record) return Refuse(*this, r.refusal, MB_ICONERROR);
  SendRecord(kCmdOutputSet, *r.record);
}

// Combo rows count from 0 and the unit's outputs from 1, so row 2 is output 3. No selection falls
// back to output 1.
uint8_t COutputSet::Output() const {
  const int sel = m_outputs.GetCurSel();
  return uint8_t(sel < 0 ? 1 : sel + 1);
}

void COutputSet::Switch(bool on) {
  // Only switching on can be pulsed. Switching off sends the plain record even with the advanced
  // box checked, so it does not depend on the pulse edits.
  if (on && IsItemChecked(IDC_OUTPUT_SET_CHK_AVANCADO)) {
    const PulseFields f{U(GetDlgItemText(IDC_OUTPUT_SET_EDIT3)),
                        U(GetDlgItemText(IDC_OUTPUT_SET_EDIT4)),
                        U(GetDlgItemText(IDC_OUTPUT_SET_EDIT5)),
                        IDC_OUTPUT_SET_EDIT3,
                        IDC_OUTPUT_SET_EDIT4,
                        IDC_OUTPUT_SET_EDIT5};
    PulseResult r = OutputPulseRecord(Output(), f);
    if (!r.record) return Refuse(*this, r.refusal, MB_ICONERROR);
    SendRecord(kCmdOutputPulse, *r.record);
    return;
  }
  SendRecord(kCmdOutputSet, OutputSwitchRecord(Output(), on));
}

bool COutputSet::OnCommand(UINT id, UINT code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_OUTPUT_SET_RAD_TESTAR_SAIDA:
      case IDC_OUTPUT_SET_RAD_CUSTOM_MACRO:
      case IDC_OUTPUT_SET_RAD_MACRO_PADRAO:
      case IDC_OUTPUT_SET_RAD_ATIVAR_SAIDA_ESPECIFICA:
        Mode(int(id));
        return true;
      case IDC_OUTPUT_SET_CHK_AVANCADO:
        Advanced();
        return true;
      case IDC_OUTPUT_SET_BTN_INICIAR:
        ToggleTest();
        return true;
      case IDC_OUTPUT_SET_BTN_INICIAR2:
        ToggleMacro();
        return true;
      case IDC_OUTPUT_SET_BTN_ENVIAR:
        DefaultMacro();
        return true;
      case IDC_OUTPUT_SET_BTN_ATIVAR:
        Switch(true);
        return true;
      case IDC_OUTPUT_SET_BTN_DESATIVAR:
        Switch(false);
        return true;
      default:
        break;
    }
  }
  return CDialog::OnCommand(id, code, control);
}

// Returns the dialog to its idle look when the test time is over. It sends no record; it only
// resets the caption, the flag and the radios.
void COutputSet::OnTimer(UINT_PTR id) {
  if (id != kTestTimer) return;
  ::KillTimer(m_hWnd, kTestTimer);
  // The user may have stopped the test before the timer fired, in which case ToggleTest already
  // restored the controls.
  if (!m_testRunning) return;
  SetDlgItemText(IDC_OUTPUT_SET_BTN_INICIAR, fw::LoadResString(kStrOutputStart));
  m_testRunning = false;
  EnableRadios(true);
}

void COutputSet::OnUserNotify(WPARAM code, LPARAM) {
  if (code == kNotifySendFailed) {
    fw::MessageBoxById(kStrOutputFailed, MB_ICONWARNING, m_hWnd);
  } else if (code == kNotifyOutputSet) {
    fw::MessageBoxById(kStrOutputSet, MB_ICONINFORMATION, m_hWnd);
    // The same notification also answers macros and single switches, so the flag decides whether a
    // test needs its timer. After a stop the flag is already false and no timer starts.
    if (m_testRunning) ::SetTimer(m_hWnd, kTestTimer, kTestTimerMs, nullptr);
  }
}

// ---- output expanders (170) ----

CExioOutput::CExioOutput(CWnd* parent) : CDialog(IDD_EXIO_OUTPUT, parent) { SetNotifyDataOwned(false); }

// Copies the device ids out of the unit state once, so list row, index in m_ids and the device
// byte of the commands are the same number for the life of the dialog.
BOOL CExioOutput::OnInitDialog() {
  m_slot.Set(m_hWnd);
  Bind(m_devices, IDC_EXIO_OUTPUT_LIST1);
  Bind(m_outputs, IDC_EXIO_OUTPUT_COMBO1);
  bool read;
  {
    UnitStateGuard s;
    const AccessoryIdLists& l = s->accessoryIdLists;
    read = l.readType > 2;
    // The count is limited to the list's capacity, so a larger total reported by the unit cannot
    // make the copy read past this list's part of ids.
    m_count = read ? std::min<size_t>(l.totals[2], kAccessoryListCapacity[2]) : 0;
    for (size_t i = 0; i < m_count; ++i) m_ids[i] = l.ids[kAccessoryListStart[2] + i];
  }
  // The two empty cases get different messages: lists not read yet, or read but without devices.
  // Either way the dialog ends before any command is sent.
  if (!read || m_count == 0) {
    fw::MessageBoxById(read ? kStrExioListEmpty : kStrExioListsNotRead, MB_ICONWARNING, m_hWnd);
    EndDialog(IDCANCEL);
    return TRUE;
  }
  for (size_t i = 0; i < m_count; ++i) m_devices.AddString(std::to_wstring(m_ids[i]));
  m_devices.SetCurSel(0);
  for (UINT s = kStrExioOutput1; s < kStrExioOutput1 + kOutputCount; ++s) m_outputs.AddString(fw::LoadResString(s));
  m_outputs.SetCurSel(0);
  ShowMask();
  // Starts the chain of mask reads: each mask-read notification shows the result and calls
  // AskNextMask again until no unknown mask is left to ask for.
  AskNextMask();
  return TRUE;
}

void CExioOutput::OnDestroy() {
  m_slot.Clear();
  CDialog::OnDestroy();
}

// Returns a row that is valid as an index into m_ids, or -1 for no selection.
int CExioOutput::Selected() const {
  const int sel = m_devices.GetCurSel();
  return sel >= 0 && size_t(sel) < m_count ? sel : -1;
}

void CExioOutput::ShowMask() {
  const int sel = Selected();
  bool known = false;
  uint8_t mask = kMaskUnknown;
  // There may be more devices than stored masks, so the row is checked against both limits before
  // either array is indexed.
  if (sel >= 0 && size_t(sel) < kExpanderCount && size_t(sel) < m_count) {
    {
      UnitStateGuard s;
      mask = s->expanderMasks[sel];
    }
    // The controls open only for an expander whose mask has been read, so a mask is not written
    // over an unknown one. Otherwise they are greyed and unchecked.
    known = IsExpanderId(m_ids[sel]) && mask != kMaskUnknown;
  }
  EnableItem(IDC_EXIO_OUTPUT_BTN_MASCARAR, known);
  for (int i = 0; i < 4; ++i) {
    EnableItem(kMaskChecks[i], known);
    // Bit i belongs to input i + 1, so mask 0x05 checks inputs 1 and 3.
    CheckItem(kMaskChecks[i], known && (mask >> i) & 1);
  }
}

void CExioOutput::AskNextMask() {
  uint8_t masks[kExpanderCount];
  {
    UnitStateGuard s;
    // Works on a copy so the lock is released before the search and the send.
    std::copy(std::begin(s->expanderMasks), std::end(s->expanderMasks), masks);
  }
  const int next = NextUnknownMask(m_ids, m_count, masks, kExpanderCount, m_asked);
  if (next < 0) return;
  // Marked before the answer is known, so a device whose mask stays 0xFF is asked once per dialog
  // and the chain comes to an end.
  m_asked[next] = true;
  m_state = kExioMaskRead;
  // Mask byte 0 makes this a read; written masks always have bit 0 set.
  SendRecord(kCmdExioMask, ExioMaskRecord(uint8_t(next), 0));
}

// Locks the dialog while a request is pending. Unlocking leaves the mask controls to ShowMask,
// because they may only return if the selected device's mask is known.
void CExioOutput::SetBusy(bool busy) {
  for (int id : {IDC_EXIO_OUTPUT_BTN_ATIVAR, IDC_EXIO_OUTPUT_BTN_DESATIVAR, IDC_EXIO_OUTPUT_LIST1})
    EnableItem(id, !busy);
  if (busy) {
    EnableItem(IDC_EXIO_OUTPUT_BTN_MASCARAR, false);
    for (int id : kMaskChecks) EnableItem(id, false);
  } else {
    ShowMask();
  }
}

void CExioOutput::Switch(bool on) {
  const int sel = Selected();
  if (sel < 0) return;
  if (!IsExpanderId(m_ids[sel])) {
    fw::MessageBoxById(kStrExioNotExpander, MB_ICONWARNING, m_hWnd);
    return;
  }
  const int output = m_outputs.GetCurSel();
  SetBusy(true);
  // The output is sent as the zero-based combo row, unlike the 1 to 3 of the output test dialog;
  // no selection gives 0.
  SendRecord(kCmdExioOutput, ExioOutputRecord(uint8_t(sel), uint8_t(output < 0 ? 0 : output), on));
}

void CExioOutput::WriteMask() {
  const int sel = Selected();
  if (sel < 0) return;
  bool checked[4];
  for (int i = 0; i < 4; ++i) checked[i] = IsItemChecked(kMaskChecks[i]);
  // Kept in a member because the stored-mask notification is handled without its data, and the new
  // mask is derived from this byte.
  m_written = ExpanderMaskByte(checked);
  // Greying the list also holds the selection, so when the answer arrives Selected() still names
  // the device that was written.
  SetBusy(true);
  // Set before the send so that a refusal is recognised as a failed write and gets its message.
  m_state = kExioMaskWrite;
  SendRecord(kCmdExioMask, ExioMaskRecord(uint8_t(sel), m_written));
}

bool CExioOutput::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_EXIO_OUTPUT_LIST1 && code == LBN_SELCHANGE) {
    ShowMask();
    return true;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_EXIO_OUTPUT_BTN_ATIVAR:
        Switch(true);
        return true;
      case IDC_EXIO_OUTPUT_BTN_DESATIVAR:
        Switch(false);
        return true;
      case IDC_EXIO_OUTPUT_BTN_MASCARAR:
        WriteMask();
        return true;
      default:
        break;
    }
  }
  return CDialog::OnCommand(id, code, control);
}

// Applies the reaction in a fixed order. The new mask is stored before SetBusy(false), whose
// ShowMask reads it back, and the state goes idle before AskNextMask, which sets it to reading
// again; the other way round the pending read would be lost.
void CExioOutput::OnUserNotify(WPARAM code, LPARAM) {
  const ExioReaction r = ExioNotification(uint32_t(code), m_state);
  if (r.message)
    fw::MessageBoxById(r.message,
                       r.message == kStrExioMasked || r.message == kStrOutputSet ? MB_ICONINFORMATION : MB_ICONWARNING,
                       m_hWnd);
  if (r.storeMask) {
    const int sel = Selected();
    if (sel >= 0 && size_t(sel) < kExpanderCount) {
      UnitStateGuard s;
      // Only the four input bits are kept, so a written 0xF1 becomes 0x0F and can never look like
      // the unknown value 0xFF.
      s->expanderMasks[sel] = StoredExpanderMask(m_written);
    }
  }
  if (r.toIdle) m_state = kExioIdle;
  if (r.reenable) SetBusy(false);
  if (r.showMask) ShowMask();
  if (r.askNext) AskNextMask();
}

// ---- buzzer (159) ----

CBuzzerCtrl::CBuzzerCtrl(CWnd* parent) : CDialog(IDD_BUZZER, parent) {}

BOOL CBuzzerCtrl::OnInitDialog() {
  ::SetFocus(GetDlgItem(IDC_BUZZER_EDIT1));
  // FALSE tells the dialog manager that the focus was already set; TRUE would move it to the
  // default control.
  return FALSE;
}

bool CBuzzerCtrl::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_BUZZER_BTN_INICIAR && code == BN_CLICKED) {
    BuzzerResult r =
        BuzzerRecord(U(GetDlgItemText(IDC_BUZZER_EDIT1)), IDC_BUZZER_EDIT1, U(GetDlgItemText(IDC_BUZZER_EDIT2)),
                     IDC_BUZZER_EDIT2, U(GetDlgItemText(IDC_BUZZER_EDIT3)), IDC_BUZZER_EDIT3);
    // A refused field leaves the dialog open for correction; an accepted record is sent and the
    // dialog closes without waiting for the unit's answer.
    if (!r.record) {
      Refuse(*this, r.refusal, MB_ICONWARNING);
      return true;
    }
    SendRecord(kCmdBuzzer, *r.record);
    EndDialog(IDOK);
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

// ---- GPRS pause (144) ----

CPauseGprs::CPauseGprs(CWnd* parent) : CDialog(IDD_PAUSE_GPRS, parent) {}

BOOL CPauseGprs::OnInitDialog() {
  ::SetFocus(GetDlgItem(IDC_PAUSE_GPRS_EDIT1));
  return FALSE;
}

// Replaces the default OK handling, so a refusal returns with the dialog still open. The number is
// held in a local because its characters must stay alive during the SendPauseGprs call; it may be
// empty.
void CPauseGprs::OnOK() {
  const std::u16string number = U(GetDlgItemText(IDC_PAUSE_GPRS_EDIT1));
  PauseResult r =
      ReadPauseGprs(number, IDC_PAUSE_GPRS_EDIT1, U(GetDlgItemText(IDC_PAUSE_GPRS_EDIT2)), IDC_PAUSE_GPRS_EDIT2);
  if (!r.minutes) return Refuse(*this, r.refusal, MB_ICONWARNING);
  SendPauseGprs(*r.minutes, IsItemChecked(IDC_PAUSE_GPRS_CHK_SPEAKER_ENABLE), number.c_str());
  EndDialog(IDOK);
}

}  // namespace konsol
