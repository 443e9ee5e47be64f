#pragma once
// The remote-unit dialog (131): lists the units a coordinator finds and connects to one,
// optionally straight into the wireless transmission test.
#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/unit_state.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CScanDevice : public CDialog {
 public:
  CScanDevice();
  static constexpr UINT_PTR kConnectTimer = 1;
  static constexpr UINT kConnectTimeoutMs = 10000;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnTimer(UINT_PTR id) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;

 private:
  void ShowNewIds();
  void Connect();
  void EnableButtons(bool enable);
  CListBox m_ids;
  uint32_t m_shown = 0;
  DialogSlotBinder m_slot{kSlotScanDevice};
};

}  // namespace konsol
