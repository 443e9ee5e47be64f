/*
 * Runs the start dialog on top of g_console. Choosing a group refills the language and link lists,
 * and the link then decides which port and speed controls are usable, so OnGroup ends in
 * OnLinkType. The link type is written to g_console as soon as it changes, while group, ports and
 * speed wait for OnOK. OK and a change of language both end the dialog with IDOK; ShowStartAgain
 * tells the caller which it was.
 */
#include "console/start/win/login_dlg.h"

#include <string>

#include "common/win/serial_comm_win.h"
#include "console/app/program_ids.h"
#include "console/core/console_state.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/settings_files.h"
#include "console/start/start_rules.h"
#include "console/start/win/link_dialogs.h"
#include "framework/app.h"
#include "framework/prompter.h"
#include "framework/strings.h"

using kn::g_console;

namespace {
void FillOffers(const CComboBox& combo, const std::vector<kn::Offer>& offers, int32_t current) {
  combo.ResetContent();
  for (const kn::Offer& o : offers) combo.AddItem(fw::LoadResString(o.stringId), DWORD_PTR(o.value));
  combo.SetCurSel(kn::PickOffer(offers, current));
}
}  // namespace

// The brush lives as long as the object because the colour messages hand it out again and again.
CLogin::CLogin() : CDialog(IDD_LOGIN), m_white(CreateSolidBrush(RGB(255, 255, 255))) {}

CLogin::~CLogin() { DeleteObject(m_white); }

BOOL CLogin::OnInitDialog() {
  HICON icon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDI_PROGRAM));
  if (icon) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(icon));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(icon));
  }
  m_picture = LoadBitmapW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDB_LOGIN));
  SetWindowText(g_console.WindowTitle);
  Bind(m_link, IDC_LINK_LIST);
  Bind(m_com, IDC_COM_PORT);
  Bind(m_baud, IDC_BAUD_RATE);
  Bind(m_language, IDC_LANGUAGE);
  // Set once only: OnLinkType merely shows or hides the box, so typed text survives a change of
  // link.
  SetDlgItemText(IDC_SERVER_PORT, std::to_wstring(g_console.SvrPort));
  // Comes after the binds, since it fills the bound boxes. Any stored group other than the current
  // one opens as legacy.
  OnGroup(g_console.Group == kn::GroupCurrent ? kn::GroupCurrent : kn::GroupLegacy);
  return TRUE;
}

void CLogin::OnDestroy() {
  if (m_picture) DeleteObject(m_picture);
  // Cleared so that a later paint skips the picture instead of using a deleted handle.
  m_picture = nullptr;
}

// Asks the radio button, because g_console.Group changes only in OnOK.
int CLogin::SelectedGroup() const { return IsItemChecked(IDC_GROUP_LEGACY) ? kn::GroupLegacy : kn::GroupCurrent; }

void CLogin::OnGroup(int group) {
  // Has to come first: OnLinkType reads the group back from the radio buttons.
  CheckRadio(IDC_GROUP_LEGACY, IDC_GROUP_CURRENT, group == kn::GroupLegacy ? IDC_GROUP_LEGACY : IDC_GROUP_CURRENT);
  FillOffers(m_language, kn::LanguageOffers(group, g_console), g_console.CurLanguage);
  FillOffers(m_link, kn::LinkOffers(group, g_console), g_console.CurFunc);
  // Selecting a row by program sends no CBN_SELCHANGE, so the controls are updated by hand.
  OnLinkType();
}

void CLogin::OnLinkType() {
  int sel = m_link.GetCurSel();
  // Nothing offered: no link type is chosen.
  g_console.CurFunc = sel >= 0 ? int32_t(m_link.GetItemData(sel)) : kn::LinkNone;
  kn::LinkControls c = kn::LinkControlsFor(SelectedGroup(), g_console.CurFunc);
  ShowItem(IDC_SERVER_PORT, c.serverPortShown);
  EnableItem(IDC_SERVER_PORT, c.serverPortEnabled);
  ShowItem(IDC_COM_PORT, c.comPortShown);
  EnableItem(IDC_COM_PORT, c.comPortEnabled);
  // With PortFill::None the list keeps its earlier rows and selection.
  if (c.comPortFill != kn::PortFill::None) FillComPortList();
  EnableItem(IDC_BAUD_RATE, c.baudEnabled);
  if (c.baudFill) FillBaudList(m_baud);
}

void CLogin::FillComPortList() {
  m_com.ResetContent();
  // Relies on CurFunc, which OnLinkType has already set to the new link.
  std::vector<kn::PortEntry> ports = kn::PortEntries(kn::ReadSerialComm(), g_console.CurFunc == kn::LinkUsb);
  for (const kn::PortEntry& p : ports) m_com.AddItem(std::wstring(p.text.begin(), p.text.end()), DWORD_PTR(p.number));
  int pick = kn::PickPort(ports, g_console.ComPort);
  // If the stored port is gone nothing is selected, and OnOK then asks for a port where one is
  // needed.
  if (pick >= 0) m_com.SetCurSel(pick);
}

void CLogin::OnLanguage() {
  int sel = m_language.GetCurSel();
  if (sel < 0) return;
  g_console.CurLanguage = int32_t(m_language.GetItemData(sel));
  kn::LoadLanguageLibrary();
  // Built again in the new language.
  g_console.ShowStartAgain = 1;
  // Only what is already in g_console, such as CurFunc, carries over to the rebuilt dialog.
  EndDialog(IDOK);
}

void CLogin::OnOK() {
  int language = m_language.GetCurSel();
  if (language < 0) {
    // Returning without EndDialog keeps the dialog open for another try.
    fw::MessageBoxById(IDS_NO_LANGUAGE, MB_ICONERROR, m_hWnd);
    return;
  }
  g_console.CurLanguage = int32_t(m_language.GetItemData(language));
  // Only the setting that the chosen link uses is taken over.
  if (g_console.CurFunc == kn::LinkUart) {
    int baud = m_baud.GetCurSel();
    if (baud >= 0) g_console.UartSpeed = int32_t(m_baud.GetItemData(baud));
  } else if (g_console.CurFunc == kn::LinkTcpServer || g_console.CurFunc == kn::LinkUdpServer) {
    std::wstring text = GetDlgItemText(IDC_SERVER_PORT);
    g_console.SvrPort = kn::ParseServerPort(std::u16string(text.begin(), text.end()));
  }
  if (SelectedGroup() == kn::GroupLegacy) {
    g_console.Group = kn::GroupLegacy;
    int port = m_com.GetCurSel();
    if ((g_console.CurFunc == kn::LinkUart || g_console.CurFunc == kn::LinkUsb) && port < 0) {
      fw::MessageBoxById(IDS_NO_COM_PORT, MB_ICONERROR, m_hWnd);
      return;
    }
    // Port numbers are stored from the item data; without a selection the old ComPort stays.
    if (port >= 0) g_console.ComPort = int32_t(m_com.GetItemData(port));
  } else {
    g_console.Group = kn::GroupCurrent;
  }
  g_console.ShowStartAgain = 0;
  // Runs after the choices have reached g_console.
  kn::WriteLinkSettings();
  EndDialog(IDOK);
}

bool CLogin::OnCommand(UINT id, UINT code, HWND control) {
  switch (id) {
    case IDC_GROUP_LEGACY:
    case IDC_GROUP_CURRENT:
      if (code == BN_CLICKED) OnGroup(id == IDC_GROUP_LEGACY ? kn::GroupLegacy : kn::GroupCurrent);
      return true;
    case IDC_LINK_LIST:
      if (code == CBN_SELCHANGE) OnLinkType();
      return true;
    case IDC_LANGUAGE:
      if (code == CBN_SELCHANGE) OnLanguage();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

bool CLogin::OnMessage(UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even without a picture; otherwise the area stays invalid and
      // WM_PAINT keeps coming.
      HDC dc = BeginPaint(m_hWnd, &ps);
      RECT client;
      GetClientRect(&client);
      if (m_picture) {
        BITMAP bm{};
        GetObjectW(m_picture, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, m_picture);
        SetStretchBltMode(dc, COLORONCOLOR);
        // Stretched over the whole client area, whatever the picture's proportions.
        StretchBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        // A bitmap cannot be deleted while selected into a device context, so the old one goes
        // back first.
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      EndPaint(m_hWnd, &ps);
      *result = 0;
      return true;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      // Text is drawn on the same white as the brush; the returned brush still belongs to this
      // object.
      SetBkColor(HDC(wp), RGB(255, 255, 255));
      *result = LRESULT(m_white);
      return true;
    default:
      return false;
  }
}
