#pragma once
// The console's main window for the current units: the linked units, the selected unit's
// identity, the link, language and device menus, and the receiver of the link notifications.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "console/controls/win/ksq_list.h"
#include "console/sessions/sessions.h"
#include "framework/dialog.h"

class CVekKonsolDlg : public CDialog {
 public:
  CVekKonsolDlg();
  ~CVekKonsolDlg() override;

  void ShowDeviceInfo();
  void UpdateDeviceMenus(int row);
  int SwitchLinkType(int32_t linkType, bool reopen);
  void SessionReady(kn::DeviceSession* session);
  static void PostNetLinkLost(int32_t linkId);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;
  void OnTimer(UINT_PTR id) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  void SetUpMenus();
  void ListSurvivingSessions();
  int FindRow(int32_t linkId) const;
  int SelectedRow() const;
  // The row's session; on self-test links always the first session.
  kn::SessionRef RowSession(int row) const;
  void AddRow(int32_t linkId);
  void SetRowIdentity(int row, const kn::DeviceSession* s);
  void OnSessionOpened(int32_t linkId);
  void OnLinkLost(int32_t linkId, bool benchCase);
  void OnDeviceInfo(int32_t linkId);
  void OnDeviceInfoTimedOut(int32_t linkId);
  void PasswordStep(int32_t linkId);
  void OnBluetoothLost();
  void SwitchTo(int32_t linkType);
  // OpenTransport, with the bounded retry of a Bluetooth watcher that was still busy.
  void OpenLink(int32_t linkType);
  void RetryBluetooth();
  void OnLinkCommand(UINT id);
  void OnFeatureCommand(UINT id);
  bool EnsureVerified(kn::DeviceSession* s);
  void SaveInfo();
  void Paint();
  // Whether the command's dialog has a runner.
  static bool Available(UINT command);

  CKSQ_ListCtrl m_devices;
  CKSQ_ListCtrl m_info;
  HBRUSH m_white = nullptr;
  HBITMAP m_picture = nullptr;
  HICON m_icon = nullptr;
  bool m_registered = false;
  bool m_passwordBusy = false;
  int m_bluetoothRetries = -1;             // retries made while the watcher was busy; -1 when none is due
  std::vector<int32_t> m_passwordWaiting;  // units whose password step waits for the current one
};

namespace kn {
// Sets the main window as the program's main window runner.
void InstallMainWindow();
INT_PTR RunVekKonsolDlg();
}  // namespace kn
