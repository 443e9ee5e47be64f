#pragma once
// The two position viewers: the list of records with chosen columns, and the view that
// decodes one record completely.
#include <windows.h>

#include "console/controls/win/ksq_list.h"
#include "console/controls/win/static_ex.h"
#include "console/positions/win/positions_win.h"
#include "framework/controls.h"

namespace kn {

class CPosition : public CPositionViewer {
 public:
  CPosition();
  // Lays the lists out in the client area (also after the size mode changes).
  void Layout();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

  std::vector<MenuItemState> Menu() const override { return ListViewerMenu(StateNow()); }
  void Refill() override { Fill(); }
  void ClearViews() override;
  void AddLive(PositionEntry* e) override;
  void FocusLatest(PositionEntry* e) override;
  void OnOpenLog() override;

 private:
  void Fill();
  void InsertRow(PositionEntry* e);
  void ShowRecord(PositionEntry* e);
  void ShowSelected(int row);
  void HidePopup() { m_popup.ShowWindow(SW_HIDE); }
  void SaveFullScreen(int value);

  CKSQ_ListCtrl m_list, m_detail;
  CEdit m_popup;
  std::vector<int> m_columns;  // field ids of the list's columns
};

class CPositionNor : public CPositionViewer {
 public:
  CPositionNor();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;

  std::vector<MenuItemState> Menu() const override { return DetailViewMenu(StateNow()); }
  void Refill() override { Fill(); }
  void ClearViews() override;
  void AddLive(PositionEntry* e) override;
  void FocusLatest(PositionEntry* e) override;
  void OnOpenLog() override;

 private:
  void Fill();
  void ShowPositionDetail(PositionEntry* e);
  void EmptyDetail();

  CListBox m_records;
  CKSQ_ListCtrl m_lists[13];
  CStaticEx m_label;
};

}  // namespace kn
