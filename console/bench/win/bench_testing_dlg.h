#pragma once
// The self-test runner: one row per step, the plug-in's test thread started at opening, its
// reports and questions shown as they come. It stays until its window is closed or the
// unit's link goes; either stops the run.
#include <windows.h>

#include "console/controls/win/ksq_list.h"
#include "console/controls/win/static_ex.h"
#include "framework/dialog.h"

class CBenchTesting : public CDialog {
 public:
  CBenchTesting();
  ~CBenchTesting() override;
  int CurrentRow() const { return m_row; }
  bool Started() const { return m_started; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;  // the close command; Escape never reaches it
  void OnTimer(UINT_PTR id) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  bool PreTranslateMessage(MSG* msg) override;

 private:
  void Start();
  void StepEnded(uint32_t code, const std::wstring& text);
  void Stop();

  int m_row = 0, m_dots = 0, m_rows = 0;
  int32_t m_link = -1;
  bool m_registered = false, m_started = false;
  CKSQ_ListCtrl m_list;
  CStaticEx m_model, m_device, m_verdict;
};

namespace kn {
// The main window's runner for the unit in CurrentSession.
void RunBenchTesting();
}  // namespace kn
