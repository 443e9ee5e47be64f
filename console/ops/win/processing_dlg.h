#pragma once
// The progress dialog of one device operation: queues its commands one at a time and ends
// on the unit's answers. The user cannot cancel it; a chain that stalls ends by itself.
#include <windows.h>

#include "console/ops/op_rules.h"
#include "console/sessions/sessions.h"
#include "framework/controls.h"
#include "framework/dialog.h"

class CProcessing : public CDialog {
 public:
  explicit CProcessing(int32_t op);
  ~CProcessing() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnUserNotify(WPARAM code, LPARAM data) override;

 private:
  void Apply(const kn::OpStep& step);

  int32_t m_op;
  kn::SessionRef m_session;  // held from opening, so that a late notification finds it
  kn::OpMachine m_machine;
  CProgressCtrl m_progress;
  bool m_registered = false;
};
