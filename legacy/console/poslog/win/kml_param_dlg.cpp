/*
 * Asks for the first and last record of a KML export and returns them in m_first and m_last, which
 * change only once OnOK has accepted both texts.
 */
#include "legacy/console/poslog/win/kml_param_dlg.h"

#include <string>

#include "framework/prompter.h"
#include "legacy/console/poslog/poslog_rules.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {
constexpr UINT kBadRange = 596;
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
}  // namespace

CKmlParam::CKmlParam(int32_t first, int32_t last, CWnd* parent)
    : CDialog(IDD_KML_PARAM, parent), m_first(first), m_last(last) {}

BOOL CKmlParam::OnInitDialog() {
  // The initial last record is also the upper limit: opened with 1 and 40, the dialog refuses 41.
  m_highest = m_last;
  for (int id : {IDC_KML_PARAM_EDIT1, IDC_KML_PARAM_EDIT2}) {
    HWND edit = GetDlgItem(id);
    SetWindowLongW(edit, GWL_STYLE, GetWindowLongW(edit, GWL_STYLE) | ES_NUMBER);
  }
  SetDlgItemText(IDC_KML_PARAM_EDIT1, std::to_wstring(m_first));
  SetDlgItemText(IDC_KML_PARAM_EDIT2, std::to_wstring(m_last));
  ::SetFocus(GetDlgItem(IDC_KML_PARAM_EDIT1));
  // FALSE keeps the focus set above; TRUE would let Windows choose the control.
  return FALSE;
}

void CKmlParam::OnOK() {
  const auto range =
      CheckKmlRange(U(GetDlgItemText(IDC_KML_PARAM_EDIT1)), U(GetDlgItemText(IDC_KML_PARAM_EDIT2)), m_highest);
  if (!range) {
    fw::MessageBoxById(kBadRange, MB_ICONERROR, m_hWnd);
    // Leaves the dialog open with the typed texts.
    return;
  }
  m_first = range->first;
  m_last = range->last;
  CDialog::OnOK();
}

}  // namespace konsol
