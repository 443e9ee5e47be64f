#pragma once
// The small dialogs that collect the values some operations send.
#include <windows.h>

#include <cstdint>

#include "console/sessions/sessions.h"
#include "framework/controls.h"
#include "framework/dialog.h"

// New password for the configuration editor (not registered: it receives nothing).
class CPwdInput : public CDialog {
 public:
  CPwdInput(int32_t mode, uint8_t* output);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  int32_t m_mode;
  uint8_t* m_output;
};

// The unit's password, checked by the unit; 10 attempts.
class CPwdVerify : public CDialog {
 public:
  explicit CPwdVerify(kn::DeviceSession* session);
  ~CPwdVerify() override;
  static constexpr int kAttempts = 10;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;

 private:
  void Ready();
  kn::SessionRef m_session;
  int m_attemptsLeft = kAttempts;
  bool m_waiting = false;
  bool m_registered = false;
};

// Hour meter (147) and odometer (150): one number.
class CValueDialog : public CDialog {
 public:
  CValueDialog(UINT templateId, uint32_t* output);
  ~CValueDialog() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;

 private:
  uint32_t* m_output;
  bool m_registered = false;
};

class CSetHourmeter : public CValueDialog {
 public:
  explicit CSetHourmeter(uint32_t* output);
};
class CSetOdometer : public CValueDialog {
 public:
  explicit CSetOdometer(uint32_t* output);
};
