/*
 * Four dialogs that put controls over the record builders of the output rules. The output test and
 * the expander dialog each hold a slot binder and override OnUserNotify, so their work goes on
 * after a command is sent: replies arrive there and are read against the state kept in members.
 * The buzzer and pause dialogs keep no state between calls.
 */
#pragma once
// Output tests (dialog 151), output expanders (170), buzzer (159) and GPRS pause (144).
#include <windows.h>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/unit_state.h"

namespace konsol {

class COutputSet : public CDialog {
 public:
  explicit COutputSet(CWnd* parent = nullptr);
  static constexpr UINT_PTR kTestTimer = 100;
  static constexpr UINT kTestTimerMs = 40000;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}  // Enter presses the default button, never closes
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnTimer(UINT_PTR id) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;

 private:
  void Mode(int radio);
  void Advanced();
  void EnableRadios(bool enable);
  void ToggleTest();
  void ToggleMacro();
  void DefaultMacro();
  void Switch(bool on);
  uint8_t Output() const;

  // The test's start and stop records are the same bytes, {255, 1, 0}, so the record cannot tell
  // which is meant; this flag does.
  bool m_testRunning = false;
  bool m_macroRunning = false;
  CComboBox m_outputs;
  DialogSlotBinder m_slot{kSlotOutputSet};
};

class CExioOutput : public CDialog {
 public:
  explicit CExioOutput(CWnd* parent = nullptr);
  uint8_t State() const { return m_state; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;

 private:
  void ShowMask();
  void AskNextMask();
  void SetBusy(bool busy);
  void Switch(bool on);
  void WriteMask();
  int Selected() const;

  uint32_t m_ids[kAccessoryListCapacity[2]] = {};
  size_t m_count = 0;
  // An ExioState value, telling a notification whether it answers a mask read or a mask write.
  uint8_t m_state = 0;
  // The mask byte sent last. Once the unit has stored it, the mask to keep is its high four bits,
  // so 0x30 becomes 3.
  uint8_t m_written = 0;
  bool m_asked[kExpanderCount] = {};  // masks read since the dialog opened
  CListBox m_devices;
  CComboBox m_outputs;
  DialogSlotBinder m_slot{kSlotExioOutput};
};

class CBuzzerCtrl : public CDialog {
 public:
  explicit CBuzzerCtrl(CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
};

class CPauseGprs : public CDialog {
 public:
  explicit CPauseGprs(CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

}  // namespace konsol
