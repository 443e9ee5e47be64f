#pragma once
// The small link dialogs the main window opens, and the baud-rate list they share with the
// start dialog.
#include <windows.h>

#include "console/lang/ids_start.h"
#include "framework/controls.h"
#include "framework/dialog.h"

// The five rates; the one equal to UartSpeed selected (the first when none is).
void FillBaudList(const CComboBox& combo);

class CInputServerPort : public CDialog {
 public:
  CInputServerPort() : CDialog(IDD_SERVER_PORT) {}

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

class CPortSelect : public CDialog {
 public:
  CPortSelect() : CDialog(IDD_PORT_SELECT) {}

 protected:
  BOOL OnInitDialog() override;

 private:
  CComboBox m_ports;
};

class CSelectBaudrate : public CDialog {
 public:
  CSelectBaudrate() : CDialog(IDD_BAUD_RATE) {}

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CComboBox m_rates;
};
