#pragma once
// The Bluetooth scan dialog: the remembered devices, a search, pairing, forgetting, and a
// device added by its typed address. The plug-in's threads reach it by notifications only.
#include <windows.h>

#include "common/locked_list.h"
#include "console/controls/win/ksq_list.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "plugins/bl/bluelink.h"

class CBlScan : public CDialog {
 public:
  CBlScan();
  ~CBlScan() override;
  int ScanMode() const { return m_scanMode; }
  int32_t Records() const { return m_devices.count; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}      // button 1 is the search; Enter is swallowed
  void OnCancel() override {}  // Escape is swallowed; button 2 ends with Cancel
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnTimer(UINT_PTR id) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  bool PreTranslateMessage(MSG* msg) override;

 private:
  void Busy(bool busy);
  void Search();
  void Connect();
  void Forget();
  void ForgetAll();
  void AddByAddress();
  void EntryDone();
  void DropEntry();
  void AddRecord(const kn::BluetoothDeviceRecord& record);
  kn::BluetoothDeviceRecord* RecordAt(int row);
  void Finish(INT_PTR result);

  kn::LockedList m_devices;
  int m_scanMode = 0;
  int m_entryRow = -1;
  bool m_registered = false;
  CKSQ_ListCtrl m_list;
  CEdit m_entry;
};

namespace kn {
// True when the dialog ended with OK (a unit was paired or already has its session).
bool RunBluetoothScan();
}  // namespace kn
