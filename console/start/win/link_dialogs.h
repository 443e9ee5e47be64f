#pragma once
// The small link dialogs the main window opens, and the baud-rate list they share with the
// start dialog.
#include <windows.h>

#include "framework/controls.h"
#include "framework/dialog.h"

namespace kn {
enum LinkDialogIds : int {
  kServerPortTemplate = 145,
  kPortSelectTemplate = 129,
  kBaudRateTemplate = 163,
  kIdServerPortEdit = 1004,
  kIdLinkCombo = 1005,
};
}  // namespace kn

// The five rates; the one equal to UartSpeed selected (the first when none is).
void FillBaudList(const CComboBox& combo);

class CInputServerPort : public CDialog {
 public:
  CInputServerPort() : CDialog(kn::kServerPortTemplate) {}

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

class CPortSelect : public CDialog {
 public:
  CPortSelect() : CDialog(kn::kPortSelectTemplate) {}

 protected:
  BOOL OnInitDialog() override;

 private:
  CComboBox m_ports;
};

class CSelectBaudrate : public CDialog {
 public:
  CSelectBaudrate() : CDialog(kn::kBaudRateTemplate) {}

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CComboBox m_rates;
};
