/*
 * Shows the event mask of a configuration image as a yes/no list and stores the choice on OK. The
 * text in the second column is the state while the dialog is open: a double-click swaps it and OK
 * turns it back into mask bits. The choice then goes to the unit when online or to the
 * configuration file when offline, and reaches the shared working image once that step has
 * succeeded.
 */
#include "legacy/console/config/win/select_events_dlg.h"

#include <commctrl.h>

#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/config/config_file.h"
#include "legacy/console/config/page_write.h"
#include "legacy/console/config/win/config_page.h"
#include "legacy/console/unit_state.h"

namespace konsol {
namespace {
std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::u16string Text16(UINT id) {
  const std::wstring w = fw::LoadResString(id);
  return std::u16string(w.begin(), w.end());
}
}  // namespace

BOOL CSelectEvents::OnInitDialog() {
  CDialog::OnInitDialog();
  Bind(m_list, IDC_SELECT_EVENTS_LIST1);
  m_list.InsertColumn(0, fw::LoadResString(IDS_EVENTS_COLUMN), LVCFMT_LEFT, 400);
  m_list.InsertColumn(1, fw::LoadResString(IDS_ENABLED_COLUMN), LVCFMT_LEFT, 100);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  {
    UnitStateGuard s;
    m_online = s->currentLinkKind != kLinkOffline;
    // Online the list starts from the unit's settings, replacing whatever the working image held.
    if (m_online) s->workingConfigImage = s->unitConfigImage;
    m_image = s->workingConfigImage;
  }
  const std::u16string events = Text16(IDS_EVENTS_COLUMN);
  const std::wstring yes = fw::LoadResString(IDS_TEXT_MODIFIED_MARK), no = fw::LoadResString(IDS_EVENT_OFF);
  for (size_t r = 0; r < kEventRowCount; ++r) {
    // List row and event table index are the same number, and OnOK relies on it; sorting the list
    // would assign choices to the wrong events.
    const int row = m_list.InsertItem(int(r), Wide(EventRowLabel(r, events, Text16(kEventSelectionTable[r].name))));
    m_list.SetItemText(row, 1, IsEventRowEnabled(m_image, r) ? yes : no);
  }
  return TRUE;
}

bool CSelectEvents::OnNotify(UINT id, NMHDR* header, LRESULT* result) {
  if (id == IDC_SELECT_EVENTS_LIST1 && header->code == NM_DBLCLK) {
    const int row = m_list.GetSelectedRow();
    // With no row selected there is nothing to toggle, but the notification still counts as
    // handled.
    if (row >= 0) {
      const std::wstring yes = fw::LoadResString(IDS_TEXT_MODIFIED_MARK);
      m_list.SetItemText(row, 1, m_list.GetItemText(row, 1) == yes ? fw::LoadResString(IDS_EVENT_OFF) : yes);
    }
    *result = 0;
    return true;
  }
  return CDialog::OnNotify(id, header, result);
}

void CSelectEvents::OnOK() {
  const std::wstring yes = fw::LoadResString(IDS_TEXT_MODIFIED_MARK);
  // The whole mask is rebuilt from the screen, so pressing OK again after a failed send or save
  // picks up later toggles.
  for (size_t r = 0; r < kEventRowCount; ++r) SetEventRowEnabled(m_image, r, m_list.GetItemText(int(r), 1) == yes);
  if (m_online) {
    // A refused command leaves the choice on screen to send again or cancel.
    if (IsCommandRefused(SendEventMask(m_image, true))) {
      fw::MessageBoxById(IDS_CONFIG_FAILED, MB_OK | MB_ICONERROR, m_hWnd);
      return;
    }
  } else {
    // The file gets the current working image with just the event mask replaced, so the other
    // settings are written as they stand.
    qlp::ConfigImage file;
    {
      UnitStateGuard s;
      file = s->workingConfigImage;
    }
    CopyEventMask(m_image, file);
    if (!SaveConfigFile(m_hWnd, ConfigFilePath(), file)) return;
  }
  {
    UnitStateGuard s;
    CopyEventMask(m_image, s->workingConfigImage);
  }
  EndDialog(IDOK);
}

}  // namespace konsol
