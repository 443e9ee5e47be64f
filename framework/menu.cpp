/*
 * Loads, builds and shows menus, while m_owned records whether DestroyMenu may free the handle.
 * Loading or creating first lets go of the previous menu, so one object can be reused.
 */
#include "framework/menu.h"

#include "framework/app.h"
#include "framework/dialog.h"

bool CMenu::LoadMenu(UINT id) {
  DestroyMenu();
  m_hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
  m_owned = m_hMenu != nullptr;
  return m_hMenu != nullptr;
}

bool CMenu::CreatePopupMenu() {
  DestroyMenu();
  m_hMenu = ::CreatePopupMenu();
  m_owned = m_hMenu != nullptr;
  return m_hMenu != nullptr;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  m_hMenu = nullptr;
  // Cleared so that the destructor leaves the menu to its new owner.
  m_owned = false;
  return menu;
}

void CMenu::DestroyMenu() {
  if (m_hMenu && m_owned) ::DestroyMenu(m_hMenu);
  m_hMenu = nullptr;
  m_owned = false;
}

void CMenu::EnableItem(UINT id, bool enable) const {
  ::EnableMenuItem(m_hMenu, id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void CMenu::CheckItem(UINT id, bool check) const {
  ::CheckMenuItem(m_hMenu, id, MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED));
}

UINT CMenu::TrackPopup(HMENU popup, HWND owner, POINT screen) {
  // An installed hook answers in place of the user, and no menu is shown.
  if (fw::ModalHook* hook = fw::GetModalHook()) return hook->OnPopupMenu(popup);
  return UINT(
      ::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr));
}
