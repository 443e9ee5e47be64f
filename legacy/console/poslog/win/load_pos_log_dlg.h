#pragma once
// The log download (140): names the file the library appends the unit's log to, starts and
// cancels the download and counts its parts.
#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/poslog/poslog_rules.h"
#include "legacy/console/unit_state.h"

namespace konsol {

class CLoadPosLog : public CDialog {
 public:
  explicit CLoadPosLog(CWnd* parent = nullptr);
  bool Loading() const { return m_download.loading; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;

 private:
  void ChooseFile();
  void Toggle();
  void Stopped(UINT message);
  LogDownload m_download;
  uint8_t m_model = 0;
  CProgressCtrl m_progress;
  DialogSlotBinder m_slot{kSlotLoadPosLog};
};

}  // namespace konsol
