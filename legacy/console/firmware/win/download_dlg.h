#pragma once
// The firmware upload (dialog 142): a package checked against the connected unit, its parts
// sent one after the other as the link library reports them done.
#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/firmware/firmware_rules.h"
#include "legacy/console/unit_state.h"

namespace konsol {

class CDownload : public CDialog {
 public:
  explicit CDownload(CWnd* parent = nullptr);

  // Checks the package at path against the connected unit (refusals shown); the parts'
  // paths and the pending parts kept for the upload.
  bool CheckLegacyFirmwarePackage(const std::wstring& path);
  const FirmwareUpload& Upload() const { return m_upload; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  void OnDestroy() override;

 private:
  void Apply(UploadActions actions);
  int32_t LinkKind() const;

  CProgressCtrl m_progress;
  FirmwareUpload m_upload;
  PackageCheck m_check;
  DialogSlotBinder m_slot{kSlotDownload};
};

// Opens the dialog modally (main-window command 32785).
INT_PTR RunFirmwareDownload(CWnd* mainWindow);

}  // namespace konsol
