/*
 * Declares the pages that gather the user's choices and show the license, the summary and the
 * result. Control wrappers are attached and fonts created in OnInitDialog, which is why the font
 * handles start as null. ActivatePage then brings the shown values in line with the shared
 * configuration.
 */
#pragma once
// The wizard's pages besides the install page.
#include <windows.h>

#include <string>

#include "framework/controls.h"
#include "installer/setup/win/wizard.h"

namespace kn::setup {

// Fonts of the pages: "MS Sans Serif" at a pixel height.
HFONT PageFont(int height, bool bold);

class CDlgWelcome : public CWizardPage {
 public:
  explicit CDlgWelcome(int mode);
  ~CDlgWelcome() override;
  void ActivatePage(CDlgManager& manager) override;

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  int m_mode;
  HBRUSH m_brush;
  HFONT m_title = nullptr, m_lines = nullptr;
};

class CDlgLicense : public CWizardPage {
 public:
  CDlgLicense();
  ~CDlgLicense() override;
  void ShowLicenseText();

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  CEdit m_text;
  // Made in the constructor and kept for the page's lifetime, because replies to colour messages
  // hand it out again and again.
  HBRUSH m_white;
  HFONT m_font = nullptr;
};

class CDlgLocation : public CWizardPage {
 public:
  CDlgLocation();
  ~CDlgLocation() override;
  void ActivatePage(CDlgManager& manager) override;
  const std::wstring& HomeRoot() const { return m_homeRoot; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  bool OnNotify(UINT id, NMHDR* header, LRESULT* result) override;

 private:
  void OnBrowse();
  void FillDrives();
  // Empty until OnInitDialog has run; after that it ends with a backslash.
  std::wstring m_homeRoot;
  HFONT m_font = nullptr;
};

class CDlgWinStart : public CWizardPage {
 public:
  CDlgWinStart();
  ~CDlgWinStart() override;
  void ActivatePage(CDlgManager& manager) override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;

 private:
  CListBox m_list;
  HFONT m_font = nullptr;
};

class CDlgBrief : public CWizardPage {
 public:
  CDlgBrief();
  ~CDlgBrief() override;
  void ActivatePage(CDlgManager& manager) override;
  // Replaces the whole text, so it can be called repeatedly, but m_summary must be attached first.
  void WriteInstallSummary();

 protected:
  BOOL OnInitDialog() override;

 private:
  CEdit m_summary;
  HFONT m_font = nullptr;
};

}  // namespace kn::setup
