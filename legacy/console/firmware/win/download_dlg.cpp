#include "legacy/console/firmware/win/download_dlg.h"

#include "framework/prompter.h"
#include "framework/strings.h"
#include "legacy/console/binding.h"
#include "legacy/console/text_format.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {

constexpr int32_t kFileDownloadCommand = 3;
constexpr size_t kIniKeyChars = 260;

std::u16string U16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }
std::wstring W(const std::u16string& u) { return std::wstring(u.begin(), u.end()); }

// The package's [FIRMWARE] section through the private-profile functions.
class IniPackage : public FirmwarePackageSource {
 public:
  explicit IniPackage(const std::wstring& path) : m_path(path) {}
  int32_t ReadInt(const char16_t* key) override {
    return int32_t(GetPrivateProfileIntW(L"FIRMWARE", W(key).c_str(), 0, m_path.c_str()));
  }
  std::u16string ReadText(const char16_t* key) override {
    wchar_t buffer[kIniKeyChars] = {};
    GetPrivateProfileStringW(L"FIRMWARE", W(key).c_str(), L"", buffer, DWORD(kIniKeyChars), m_path.c_str());
    return U16(buffer);
  }
  bool CanRead(const std::u16string& path) override {
    HANDLE h = CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }

 private:
  std::wstring m_path;
};

}  // namespace

CDownload::CDownload(CWnd* parent) : CDialog(IDD_DOWNLOAD, parent) { SetNotifyDataOwned(false); }

BOOL CDownload::OnInitDialog() {
  m_upload = FirmwareUpload();
  Bind(m_progress, IDC_DOWNLOAD_PROGRESS1);
  m_slot.Set(m_hWnd);
  return TRUE;
}

int32_t CDownload::LinkKind() const { return UnitStateGuard()->currentLinkKind; }

bool CDownload::CheckLegacyFirmwarePackage(const std::wstring& path) {
  FirmwareUnit unit;
  {
    UnitStateGuard s;
    unit = FirmwareUnitOf(s->unitInfoCopy, s->modelIndex);
  }
  IniPackage package(path);
  m_check = konsol::CheckLegacyFirmwarePackage(U16(path), unit, package);
  if (m_check.ok) return true;
  if (m_check.message == kStrOtherModule) {
    const std::u16string text = FormatText(U16(fw::LoadResString(kStrOtherModule)), {m_check.deviceName});
    fw::MessageBoxText(W(text), MB_OK | MB_ICONSTOP, m_hWnd);
  } else {
    fw::MessageBoxById(m_check.message, MB_OK | MB_ICONSTOP, m_hWnd);
  }
  return false;
}

void CDownload::OnOK() {
  if (m_upload.running()) return;
  std::wstring path = GetDlgItemText(IDC_DOWNLOAD_EDIT1);
  // Longer than a path can be: refused as a package, never cut to another file's name.
  if (path.size() > kPathChars) {
    fw::MessageBoxById(kStrInvalidPackage, MB_OK | MB_ICONSTOP, m_hWnd);
    return;
  }
  if (!CheckLegacyFirmwarePackage(path)) return;
  EnableItem(IDC_DOWNLOAD_BTN_LOCALIZAR, false);
  EnableItem(IDOK, false);
  Apply(m_upload.Start(m_check, LinkKind()));
}

void CDownload::OnCancel() { Apply(m_upload.OnCancelButton()); }

bool CDownload::OnCommand(UINT id, UINT code, HWND control) {
  if (id == IDC_DOWNLOAD_BTN_LOCALIZAR && code == BN_CLICKED) {
    fw::FileRequest request;
    request.owner = m_hWnd;
    request.kind = fw::FileKind::Open;
    request.filter = L"INI Files (*.ini)|*.ini||";
    std::wstring path;
    if (fw::PromptFile(request, &path)) SetDlgItemText(IDC_DOWNLOAD_EDIT1, path);
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CDownload::OnUserNotify(WPARAM code, LPARAM data) {
  Apply(m_upload.OnNotify(uint32_t(code), intptr_t(data), LinkKind()));
}

bool CDownload::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg == WM_CLOSE) {
    // The close box always closes, a cancel going out first when a part is on its way.
    Apply(m_upload.OnCloseBox());
    *result = 0;
    return true;
  }
  return CDialog::OnMessage(msg, wp, lp, result);
}

void CDownload::OnDestroy() {
  m_slot.Clear();
  CDialog::OnDestroy();
}

void CDownload::Apply(UploadActions a) {
  for (;;) {
    if (a.sendCancel && BoundExports().sendCommand) BoundExports().sendCommand(kFileDownloadCommand, nullptr);
    if (a.setRange) m_progress.SetRange(0, int(a.range));
    if (a.setPosition) m_progress.SetPos(int(a.position));
    if (a.setStatus) SetDlgItemText(IDC_DOWNLOAD_TEXT1, a.status ? fw::LoadResString(a.status) : std::wstring());
    if (!a.sendType) break;
    const std::u16string& path = m_check.paths[FirmwarePartIndex(a.sendType)];
    if (SendFirmwarePart(a.sendType, a.flag, path.c_str()) >= 0) return;
    // Refused before anything went out (file gone, no link): no event will follow.
    a = m_upload.PartRefused(LinkKind());
  }
  if (a.enableStart) {
    EnableItem(IDC_DOWNLOAD_BTN_LOCALIZAR, true);
    EnableItem(IDOK, true);
  }
  // Not under the unit-state lock: the library's close waits for its receive thread.
  if (a.closeLink && BoundExports().close) BoundExports().close();
  if (a.message) fw::MessageBoxById(a.message, MB_OK | a.icon, m_hWnd);
  if (a.end == UploadActions::kEndOk) EndDialog(IDOK);
  if (a.end == UploadActions::kEndCancel) EndDialog(IDCANCEL);
}

INT_PTR RunFirmwareDownload(CWnd* mainWindow) {
  CDownload dialog(mainWindow);
  return dialog.DoModal();
}

}  // namespace konsol
