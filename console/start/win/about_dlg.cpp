/*
 * Fills the about box once, as it opens, with the window title and one row for each loaded
 * plug-in: the name in the first column, the formatted version in the second.
 */
#include "console/start/win/about_dlg.h"

#include "console/core/console_state.h"
#include "console/start/start_rules.h"

using kn::g_console;

BOOL CAboutDlg::OnInitDialog() {
  SetDlgItemText(IDC_ABOUT_TITLE, g_console.WindowTitle);
  BindSubclassed(m_list, IDC_ABOUT_PLUGINS);
  m_list.SetListFont(12);
  m_list.InsertColumnString(IDS_ABOUT_PLUGIN, 0, 0, 140);
  m_list.InsertColumnString(IDS_ABOUT_VERSION, 1, 0, 100);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  int n = g_console.LoadedPluginCount;
  // The count is capped so that the loop cannot index past the end of the table.
  if (n > kn::kMaxLoadedPlugins) n = kn::kMaxLoadedPlugins;
  for (int i = 0; i < n; ++i) {
    const kn::LoadedPlugin& p = g_console.LoadedPluginTable[i];
    size_t len = 0;
    while (len < 32 && p.name[len]) ++len;  // bounded by the field
    m_list.InsertRowText(i, std::wstring(p.name, len));
    std::u16string v = kn::FormatPluginVersion(p.version);
    m_list.SetItemText(i, 1, std::wstring(v.begin(), v.end()));
  }
  return TRUE;
}
