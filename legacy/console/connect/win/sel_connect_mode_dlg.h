#pragma once
// The connect dialog (132): opens the link saved in ksq.ini on its own, reads the unit's
// identity and closes; the link list's OK path opens a chosen link. RunConnectSequence adds
// the password prompt of a protected serial unit.
#include <windows.h>

#include <string>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/connect/adb_runner.h"
#include "legacy/console/connect/connect_rules.h"
#include "legacy/console/startup_rules.h"
#include "legacy/console/unit_state.h"

namespace konsol {

class CSelConnectMode : public CDialog {
 public:
  // programFolder ends with a backslash: ksq.ini, adb.bat and adb.exe are read from it.
  explicit CSelConnectMode(std::wstring programFolder, CWnd* parent = nullptr);
  static constexpr UINT_PTR kConnectTimer = 1;
  static constexpr UINT kConnectDelayMs = 100;
  // The phone bridge's system calls; null: the real ones.
  BridgeSystem* m_bridge = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnTimer(UINT_PTR id) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;

 private:
  void ConnectSaved();
  // Opens the plan's link (its attempts); true on the first success.
  bool Open(const ConnectPlan& plan);
  bool OpenPhoneBridge();
  void GoOffline();
  void ShowControlsFor(int32_t position);
  void FillPorts(int32_t position);
  // (LinkChoice is also a function of the start-up rules.)
  struct LinkChoice ReadChoice() const;

  std::wstring m_folder;
  LinkSettings m_link;
  bool m_linkOpen = false;  // opened, waiting for the identity
  CComboBox m_links, m_ports, m_speeds;
  DialogSlotBinder m_slot{kSlotSelConnectMode};
};

// The connect flow: the connect dialog, then for a protected unit on UART or USB the password
// prompt. False when either was cancelled.
bool RunConnectSequence(HWND mainWindow, const std::wstring& programFolder);

}  // namespace konsol
