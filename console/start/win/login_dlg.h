#pragma once
// The start dialog: group, link type, language and, as the link type needs, the COM port,
// the UART speed or the server port.
#include <windows.h>

#include "framework/controls.h"
#include "framework/dialog.h"

namespace kn {
enum StartIds : int {
  kLoginTemplate = 166,
  kLoginBitmap = 168,  // of the program's own resources
  kIdGroupLegacy = 1039,
  kIdGroupCurrent = 1040,
  kIdLinkType = 1005,
  kIdServerPort = 1004,
  kIdComPort = 1012,
  kIdBaudRate = 1013,
  kIdLanguage = 1019,
  kProgramIcon = 128,
};
}  // namespace kn

class CLogin : public CDialog {
 public:
  CLogin();
  ~CLogin() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  void OnGroup(int group);
  void OnLinkType();
  void OnLanguage();
  void FillComPortList();
  int SelectedGroup() const;

  CButton m_legacy, m_current;
  CComboBox m_link, m_com, m_baud, m_language;
  CEdit m_serverPort;
  HBRUSH m_white;
  HBITMAP m_picture = nullptr;
};
