#pragma once
// The start dialog: group, link type, language and, as the link type needs, the COM port,
// the UART speed or the server port.
#include <windows.h>

#include "console/lang/ids_start.h"
#include "framework/controls.h"
#include "framework/dialog.h"

class CLogin : public CDialog {
 public:
  CLogin();
  ~CLogin() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  void OnDestroy() override;

 private:
  void OnGroup(int group);
  void OnLinkType();
  void OnLanguage();
  void FillComPortList();
  int SelectedGroup() const;

  CComboBox m_link, m_com, m_baud, m_language;
  HBRUSH m_white;
  HBITMAP m_picture = nullptr;
};
