/*
 * Declares the two export dialogs. Each keeps the session pointer it is given without retaining or
 * freeing it, so the caller must keep the session alive until the dialog has closed.
 */
#pragma once
// The CSV and KML export dialogs of both viewers.
#include <windows.h>

#include <vector>

#include "console/controls/win/static_ex.h"
#include "console/positions/kml_writer.h"
#include "framework/controls.h"
#include "framework/dialog.h"

namespace kn {
struct DeviceSession;
}

class CCsvExport : public CDialog {
 public:
  explicit CCsvExport(kn::DeviceSession* session);
  ~CCsvExport() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;

 private:
  kn::DeviceSession* m_session;
  // A row's number is its index in PositionColumnTable.
  CListCtrl m_rows;
  CEdit m_path;
};

class CKmlExport : public CDialog {
 public:
  explicit CKmlExport(kn::DeviceSession* session);
  ~CKmlExport() override;
  COLORREF Colour() const { return m_colour; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;

 private:
  void FreePoints();
  kn::DeviceSession* m_session;
  // Filled once when the dialog opens and emptied on OK, Cancel or loss of the link.
  std::vector<kn::KmlPoint> m_points;
  COLORREF m_colour = 255;
  CStaticEx m_swatch;
  CComboBox m_style;
};
