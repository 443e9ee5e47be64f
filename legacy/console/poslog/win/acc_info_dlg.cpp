/*
 * Lists the accessory entries of one position record and shows the details of the chosen one in a
 * table that is rebuilt at each selection. The record is read once, in OnInitDialog, into a
 * private copy, and the later steps work on that copy. The accessory id lists are the exception:
 * they come from the shared unit state each time details are shown.
 */
#include "legacy/console/poslog/win/acc_info_dlg.h"

#include <string>

#include "framework/strings.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::wstring CellText(const DetailCell& c) { return c.stringId ? fw::LoadResString(c.stringId) : W(c.text); }
}  // namespace

CAccessoriesInfo::CAccessoriesInfo(const kn::PositionRow* row, CWnd* parent)
    : CDialog(IDD_ACC_INFO, parent), m_row(row), m_copy(std::make_unique<AccessoryCopy>()) {}

BOOL CAccessoriesInfo::OnInitDialog() {
  Bind(m_list, IDC_ACC_INFO_LIST1);
  Bind(m_details, IDC_ACC_INFO_LIST2);
  if (m_row) *m_copy = CopyAccessories(*m_row);
  for (uint32_t i = 0; i < m_copy->count; ++i) {
    const AccessoryName name = AccessoryListName(m_copy->entries[i]);
    m_list.AddString(name.stringId ? fw::LoadResString(name.stringId) : W(name.text));
  }
  // Selecting by code sends no LBN_SELCHANGE, so the details are filled by a direct call. With no
  // entries the selection stays at -1 and that call leaves the table empty.
  m_list.SetCurSel(0);
  ShowAccessoryDetails();
  return TRUE;
}

bool CAccessoriesInfo::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_ACC_INFO_LIST1 && code == LBN_SELCHANGE) {
    ShowAccessoryDetails();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CAccessoriesInfo::ShowAccessoryDetails() {
  // Columns depend on the entry's type, so they go along with the rows.
  m_details.DeleteAllItems();
  while (m_details.GetColumnCount() > 0) m_details.DeleteColumn(0);
  const int sel = m_list.GetCurSel();
  if (sel < 0 || uint32_t(sel) >= m_copy->count) return;
  const uint8_t* entry = m_copy->entries[sel];
  int column = 0;
  for (const DetailColumn& c : AccessoryColumns(AccessoryType(entry)))
    m_details.InsertColumn(column++, c.title ? fw::LoadResString(c.title) : std::wstring(), LVCFMT_LEFT, c.width);
  m_details.SetExtendedStyle(m_details.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // The guard is held just for this copy, not while the table is filled.
  AccessoryIdView ids;
  {
    UnitStateGuard s;
    ids = ViewAccessoryIds(s->accessoryIdLists);
  }
  int row = 0;
  for (const DetailRow& r : AccessoryDetails(entry, m_copy->tagMask, ids)) {
    if (r.empty()) continue;
    m_details.InsertItem(row, CellText(r[0]));
    for (size_t i = 1; i < r.size(); ++i) m_details.SetItemText(row, int(i), CellText(r[i]));
    ++row;
  }
}

}  // namespace konsol
