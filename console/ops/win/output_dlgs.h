/*
 * Declares two dialogs that each keep a session reference of their own, so the session object
 * stays alive for as long as the dialog does.
 */
#pragma once
// The output test (134) and the accessory-port data dialog (162).
#include <windows.h>

#include "console/sessions/sessions.h"
#include "framework/controls.h"
#include "framework/dialog.h"

class COutput : public CDialog {
 public:
  COutput();
  ~COutput() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;

 private:
  void OnTimedToggle();
  void OnSwitchOn();
  void Run(int32_t op);
  // Empty when no listed session was current at construction; OnInitDialog then ends the dialog.
  kn::SessionRef m_session;
  CComboBox m_outputs;
  CButton m_timed;
  bool m_registered = false;
};

class CRs232Data : public CDialog {
 public:
  CRs232Data();
  ~CRs232Data() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;

 private:
  void ShowReceived();
  void OnSend();
  bool Hex() const;
  kn::SessionRef m_session;
  // Set only by a successful registration, and read by the destructor to decide whether to
  // unregister.
  bool m_registered = false;
};
