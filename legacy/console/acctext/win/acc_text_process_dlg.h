#pragma once
// The accessory texts (dialog 166): reads the unit's table text by text once per run, edits
// texts and group names, saves changed texts back, sends texts to the accessories and loads
// or saves one group as a text file.
#include <string>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/acctext/acc_text_table.h"
#include "legacy/console/unit_state.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CAccTextProcess : public CDialog {
 public:
  CAccTextProcess();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;

 private:
  enum class Step { None, Reading, Saving, Deleting };

  GroupInfo Info() const;
  bool Offline() const;
  int SelectedGroup() const;
  void SetGroupName(int group);
  void StartRead();
  void OnRead(uint32_t code);
  void ShowTable();
  void ListGroup(int group);
  void ShowStatus(const std::wstring& text);
  void EnableControls(bool enable);
  // Ends a step the unit will not finish (a status, a refusal, no link): controls back on.
  void EndStep();
  void SaveNext(TextPosition from);
  void OnSaved();
  void EditText();
  void EditGroupName();
  void SendStored();
  void DeleteGroup();
  void SaveGroupFile();
  void LoadGroupFile();

  AccessoryTextTable& m_table;
  Step m_step = Step::None;
  CComboBox m_groups;
  CListCtrl m_list;
  CProgressCtrl m_progress;
  DialogSlotBinder m_slot{kSlotAccTextProcess};
};

}  // namespace konsol
