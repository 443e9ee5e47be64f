#pragma once
// The wizard frame, its page manager and banner. The pages are modeless child dialogs of
// the frame; one is shown at a time.
#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/dialog.h"

namespace kn::setup {

class CDlgManager;

// Posted by the install worker to the frame when it has ended (wParam: InstallOutcome).
inline constexpr UINT kMsgWorkerEnd = WM_APP + 1;
enum class InstallOutcome : int { Done = 0, Failed = 1, Cancelled = 2 };

class CWizardPage : public CDialog {
 public:
  CWizardPage(UINT templateId, int index) : CDialog(templateId), m_index(index) {}
  int Index() const { return m_index; }
  // The page's own part of being shown: the manager has set banner and captions.
  virtual void ActivatePage(CDlgManager& manager) { (void)manager; }

 protected:
  // Enter and Escape belong to the frame; a page never ends itself.
  void OnOK() override {}
  void OnCancel() override {}
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  int m_index;
};

class CDlgTopTitle : public CDialog {
 public:
  CDlgTopTitle();
  ~CDlgTopTitle() override;
  void SetTexts(const std::wstring& title, const std::wstring& description);

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  HBRUSH m_brush;
  HFONT m_bold = nullptr, m_normal = nullptr;
};

class CDlgMain;

class CDlgManager {
 public:
  CDlgManager(CDlgMain& frame, const RECT& area);
  ~CDlgManager();
  void CreateWizardPages();
  void SwitchWizardPage(int page);
  void SetBannerTexts(UINT titleId, UINT descriptionId);
  CWizardPage* Page(int index) const { return m_pages[size_t(index)].get(); }
  CDlgTopTitle& Banner() { return m_banner; }
  CDlgMain& Frame() { return m_frame; }

  std::wstring m_back, m_next, m_cancel;

 private:
  CDlgMain& m_frame;
  RECT m_area;
  CDlgTopTitle m_banner;
  std::array<std::unique_ptr<CWizardPage>, 7> m_pages;
};

class CDlgMain : public CDialog {
 public:
  CDlgMain();
  ~CDlgMain() override;
  int CurrentPage() const { return m_page; }
  CDlgManager* Manager() const { return m_manager.get(); }
  // The outcome of the last installation, for the Finish page.
  InstallOutcome Outcome() const { return m_outcome; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnOK() override;
  void OnCancel() override;
  void OnDestroy() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  void OnBack();
  void OnNext();
  void Finish();
  bool ButtonShown(int id) const;

  HICON m_icon = nullptr, m_smallIcon = nullptr;
  int m_page = 0;
  bool m_cancelling = false;
  InstallOutcome m_outcome = InstallOutcome::Done;
  std::unique_ptr<CDlgManager> m_manager;
};

// The delete option of the end of the wizard.
void ReadDeleteOption();
// Removes the entries listed at start from the folder; those that are left (in use) are
// returned: files, and folders deepest first with the folder itself last.
void DeleteFolderTree(const std::wstring& folder, const std::vector<std::wstring>& entries,
                      std::vector<std::wstring>* leftFiles, std::vector<std::wstring>* leftFolders);
// Writes the clean-up script for what is left into a new temp file and starts it; its path.
std::wstring WriteSelfDeleteBatch(const std::vector<std::wstring>& files, const std::vector<std::wstring>& folders);

}  // namespace kn::setup
