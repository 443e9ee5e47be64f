#pragma once
// Konsol's main window: the unit list, the menu by link and model, the unit commands, the
// link's result messages and the unit report.
#include <windows.h>

#include <functional>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/main_rules.h"

namespace konsol {

// The connect flow the window runs when it opens and after a reset; false cancels the
// window. The default refuses; Konsol installs the connect flow (RunConnectSequence).
using ConnectSequence = std::function<bool(HWND mainWindow)>;
void SetConnectSequence(ConnectSequence sequence);

// A dialog command's runner: its dialog is opened modally from the main window.
using DialogCommand = std::function<INT_PTR(CWnd* mainWindow)>;
// Installs the runner of a menu command (by the issue that builds its dialog).
void SetDialogCommand(uint16_t menuCommand, DialogCommand runner);

// Writes bytes to a new file at path through write (WriteFile by default); a file not
// written whole is removed. False when it could not be made or written whole.
using FileWriter = BOOL (*)(HANDLE file, const void* data, DWORD size, DWORD* written);
bool WriteWholeFile(const std::wstring& path, const std::string& bytes, FileWriter write = nullptr);

// Runs the main window modally.
INT_PTR RunMainWindow();

}  // namespace konsol

class Cvek_KonsolDlg : public CDialog {
 public:
  explicit Cvek_KonsolDlg(CWnd* parent = nullptr);
  ~Cvek_KonsolDlg() override;

  void UpdateMenuState(bool enable);
  void ApplyPreset(konsol::MenuPreset preset);
  void ShowUnitIdentity();
  void RefreshStatusRow();
  // Writes the unit report to a path (no dialog); false when it could not be written whole.
  bool WriteReport(const std::wstring& path);

  static constexpr UINT_PTR kReconnectTimer = 2, kIdentityTimer = 4, kHeartbeatTimer = 5;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnTimer(UINT_PTR id) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  void ApplyStates(const std::vector<konsol::MenuItemState>& states);
  void ClearUnitRows();
  void CloseLink();
  void SendOneShot(const konsol::OneShotCommand& command);
  void SaveReport();
  void Paint();
  void EndWindow(INT_PTR result);

  CListCtrl m_units;
  HMENU m_menu = nullptr;
  HBRUSH m_brush = nullptr;
  HICON m_icon = nullptr;
  qlp::LinkPeerRecord m_peer{};
  bool m_identityAsked = false;
  int32_t m_heartbeats = 0;

 public:
  uint8_t m_askForConfigFile = 1;
};
