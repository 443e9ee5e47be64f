#pragma once
// The firmware upgrade and CAN library file dialogs. Both keep the link id of the unit
// they opened for and look its session up for every command, so that a unit that left
// ends the upload as a lost link.
#include <windows.h>

#include <string>

#include "console/controls/win/static_ex.h"
#include "console/firmware/firmware_rules.h"
#include "framework/controls.h"
#include "framework/dialog.h"

// What both upload dialogs share: the steps of an upload, its end and the unit's answers.
class CUploadDialog : public CDialog {
 protected:
  CUploadDialog(UINT templateId, UINT doneMessage) : CDialog(templateId), m_doneMessage(doneMessage) {}

  void OnCancel() override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void Apply(const kn::UploadStep& step);
  void ResetUpload();

  virtual int32_t UploadPhase() const = 0;
  virtual void ResetUploadState() = 0;
  virtual kn::UploadStep UploadAccepted() = 0;
  virtual void ShowRunning() = 0;

  int32_t m_link = -1;
  bool m_done = false;
  CStaticEx m_status;
  CProgressCtrl m_progress;

 private:
  void FinishUpload();
  UINT m_doneMessage;
};

class CFirmwareUpgrade : public CUploadDialog {
 public:
  CFirmwareUpgrade();
  ~CFirmwareUpgrade() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  int32_t UploadPhase() const override { return m_upload.phase(); }
  void ResetUploadState() override { m_upload.Reset(); }
  kn::UploadStep UploadAccepted() override { return m_upload.OnAccepted(); }
  void ShowRunning() override;

 private:
  void ChoosePackage();
  bool VerifyFirmwarePackage();
  void ShowFirmwareVersions();

  uint8_t m_info[276] = {};
  double m_currentApp = 0, m_currentModem = 0, m_newApp = 0, m_newModem = 0;
  std::wstring m_packagePath;
  std::string m_folder, m_appPath, m_modemPath;
  bool m_registered = false, m_verified = false;
  kn::FirmwareUpload m_upload;
  CStaticEx m_appLine, m_modemLine;
};

class CFileUpload : public CUploadDialog {
 public:
  CFileUpload();
  ~CFileUpload() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  int32_t UploadPhase() const override { return m_upload.phase(); }
  void ResetUploadState() override { m_upload.Reset(); }
  kn::UploadStep UploadAccepted() override { return m_upload.OnAccepted(); }
  void ShowRunning() override;

 private:
  void ChooseFile();

  std::wstring m_path;
  std::string m_ansiPath, m_extension;
  bool m_registered = false;
  kn::CanUpload m_upload;
  CStaticEx m_note;
};

namespace kn {
// The runners of the main window's menu entries: true when the upload completed.
bool RunFirmwareUpgrade();
bool RunCanFileUpload();
}  // namespace kn
