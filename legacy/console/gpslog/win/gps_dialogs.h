#pragma once
// The GPS log list (149) and the fix or analysis view (150).
#include <cstddef>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/gpslog/gps_log.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

// The process's loaded log.
GpsLogState& ProcessGpsLog();

class CGpsDataList : public CDialog {
 public:
  explicit CGpsDataList(GpsLogState& log, CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;

 private:
  void Locate();
  void Analyse();
  void Send();
  void Save();
  void FillList();
  bool Loaded() const;

  GpsLogState& m_log;
  CListCtrl m_list;
};

enum GpsViewMode { kGpsViewFix = 1, kGpsViewAnalysis = 2 };

class CGpsView : public CDialog {
 public:
  CGpsView(int mode, size_t index, const GpsLogState& log, CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;

 private:
  int m_mode;
  size_t m_index;
  const GpsLogState& m_log;
  CTreeCtrl m_tree;
};

// The main window's command: the list on the process's log; any ending but OK frees it.
INT_PTR RunGpsDataList(CWnd* mainWindow);
// Command 32804: the list on UART and USB links only, whatever sends the command.
INT_PTR RunGpsEmulatorCommand(CWnd* mainWindow);

}  // namespace konsol
