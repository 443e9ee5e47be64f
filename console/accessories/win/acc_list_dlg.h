#pragma once
// CAccListEditor: the unit's accessory ids, read once per session, edited in place, kept
// in text files and written back.
#include <windows.h>

#include "console/controls/win/ksq_list.h"
#include "console/sessions/sessions.h"
#include "framework/controls.h"
#include "framework/dialog.h"

class CAccListEditor : public CDialog {
 public:
  CAccListEditor();
  ~CAccListEditor() override;

  enum EntryMode { EntryNone = 0, EntryNew = 1, EntryChange = 2 };

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;  // Enter never closes the dialog
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;
  void OnTimer(UINT_PTR id) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  bool PreTranslateMessage(MSG* msg) override;

 private:
  kn::DeviceSession* S() const { return m_session.get(); }
  void FillAccessoryList();
  void UpdateAccessoryButtons();
  void OpenIdEntry();
  void CloseIdEntry(bool apply);
  void AddRow();
  void DeleteRow();
  void Import();
  void Export();
  void ClearAll();
  void Write();
  void SelectRow(int row);

  kn::SessionRef m_session;
  bool m_registered = false;
  CKSQ_ListCtrl m_list;
  CComboBox m_type;
  CEdit m_entry;
  bool m_modified = false;
  int m_current = 0;
  int m_mode = EntryNone;
  bool m_closingEntry = false;
  bool m_opened = false;  // the opening step ran
};
