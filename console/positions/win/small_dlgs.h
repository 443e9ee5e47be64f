/*
 * Declares four small dialogs around a session's positions. Three keep a raw DeviceSession pointer
 * and write to the session, while the cell tower dialog shows one record and changes nothing. Only
 * CLoadOldPos holds a counted reference; the session passed to the column and filter dialogs has
 * to outlive them.
 */
#pragma once
// The viewers' small dialogs: column chooser, filter editor, cell towers of a record and
// the stored-position range of a download.
#include <windows.h>

#include "console/controls/win/ksq_list.h"
#include "console/controls/win/static_ex.h"
#include "console/positions/viewer_rules.h"
#include "console/sessions/sessions.h"
#include "framework/controls.h"
#include "framework/dialog.h"

namespace kn {
struct DeviceSession;

class CCustomCol : public CDialog {
 public:
  explicit CCustomCol(DeviceSession* session);
  ~CCustomCol() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;

 private:
  void Show(int chosenSel, int otherSel);
  bool Finish(bool asDefault);
  DeviceSession* m_session;
  // Working copy of the column lists; the session changes only in Finish.
  ColumnChoice m_choice;
  CListBox m_chosen, m_other;
};

class CPosFilter : public CDialog {
 public:
  CPosFilter(DeviceSession* session, int tableRow);
  ~CPosFilter() override;
  COLORREF Colour() const { return m_colour; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;

 private:
  void FillFields();
  void OnFieldChange();
  DeviceSession* m_session;
  // Row of PositionColumnTable, not an index into the field box.
  int m_row;
  // Laid out as 0x00BBGGRR, so 255 is red; it reaches the session only on OK.
  COLORREF m_colour = 255;
  CComboBox m_field, m_op, m_names;
  CEdit m_value;
  CStaticEx m_swatch;
};

class CLbsInfor : public CDialog {
 public:
  explicit CLbsInfor(const uint8_t* record);
  ~CLbsInfor() override;

 protected:
  BOOL OnInitDialog() override;
  void OnUserNotify(WPARAM code, LPARAM data) override;

 private:
  // Not owned; null gives an empty table.
  const uint8_t* m_record;
  CKSQ_ListCtrl m_cells;
};

class CLoadOldPos : public CDialog {
 public:
  explicit CLoadOldPos(DeviceSession* session);
  ~CLoadOldPos() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnUserNotify(WPARAM code, LPARAM data) override;

 private:
  SessionRef m_ref;  // the main window may drop the session while the dialog is open
  DeviceSession* m_session;
};

}  // namespace kn
