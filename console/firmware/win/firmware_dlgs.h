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

class CFirmwareUpgrade : public CDialog {
 public:
  CFirmwareUpgrade();
  ~CFirmwareUpgrade() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;

 private:
  void ChoosePackage();
  bool VerifyFirmwarePackage();
  void ShowFirmwareVersions();
  void Apply(const kn::UploadStep& step);
  void FinishUpload();
  void ResetUpload();

  int32_t m_link = -1;
  uint8_t m_info[276] = {};
  double m_currentApp = 0, m_currentModem = 0, m_newApp = 0, m_newModem = 0;
  std::wstring m_packagePath;
  std::string m_folder, m_appPath, m_modemPath;
  bool m_done = false, m_registered = false, m_verified = false;
  kn::FirmwareUpload m_upload;
  CStaticEx m_appLine, m_modemLine, m_status;
  CProgressCtrl m_progress;
};

class CFileUpload : public CDialog {
 public:
  CFileUpload();
  ~CFileUpload() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;

 private:
  void ChooseFile();
  void Apply(const kn::UploadStep& step);
  void FinishUpload();
  void ResetUpload();

  int32_t m_link = -1;
  std::wstring m_path;
  std::string m_ansiPath, m_extension;
  bool m_done = false, m_registered = false;
  kn::CanUpload m_upload;
  CStaticEx m_note, m_status;
  CProgressCtrl m_progress;
};

namespace kn {
// The runners of the main window's menu entries: true when the upload completed.
bool RunFirmwareUpgrade();
bool RunCanFileUpload();
}  // namespace kn
