#pragma once
// Menus from the current resource module and popup menus the test driver can answer.
#include <windows.h>

class CMenu {
 public:
  CMenu() = default;
  ~CMenu() { DestroyMenu(); }
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }

  // Loads a menu template of the current resource module; false when it has none.
  bool LoadMenu(UINT id);
  bool CreatePopupMenu();
  void Attach(HMENU menu) {
    m_hMenu = menu;
    m_owned = false;
  }
  // Hands the menu to a window (SetMenu), which then owns it.
  HMENU Detach();
  void DestroyMenu();

  HMENU GetSubMenu(int position) const { return ::GetSubMenu(m_hMenu, position); }
  bool AppendMenu(UINT flags, UINT_PTR id, const wchar_t* text) const {
    return ::AppendMenuW(m_hMenu, flags, id, text);
  }
  bool DeleteMenu(UINT item, UINT flags = MF_BYCOMMAND) const { return ::DeleteMenu(m_hMenu, item, flags); }
  // MF_ENABLED / MF_GRAYED; by command id.
  void EnableItem(UINT id, bool enable) const;
  void CheckItem(UINT id, bool check) const;
  // MF_* state bits of a command, or (UINT)-1 when the menu has no such command.
  UINT GetItemState(UINT id) const { return ::GetMenuState(m_hMenu, id, MF_BYCOMMAND); }
  int GetItemCount() const { return ::GetMenuItemCount(m_hMenu); }

  // Shows a popup menu at a screen point; the chosen command id, or 0. Tests answer it
  // through the modal hook instead of a real menu loop.
  static UINT TrackPopup(HMENU popup, HWND owner, POINT screen);

 private:
  bool m_owned = false;
};
