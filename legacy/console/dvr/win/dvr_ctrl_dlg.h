#pragma once
// The recorder dialog (171): switches the recorder, records, displays, captures, switches
// the camera, and reads, edits and writes its settings in a parameter grid.
#include "framework/controls.h"
#include "framework/dialog.h"
#include "legacy/console/dvr/dvr_rules.h"
#include "legacy/console/param_grid.h"
#include "legacy/console/unit_state.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

// The settings the console holds, process-wide; zeroed when the dialog opens.
DvrSettings& HeldDvrSettings();
// What the last "Save" handed to the library, which reads it until the unit answers; only
// the next "Save" rewrites it, so a reopened dialog zeroing the held settings never reaches
// a write in flight.
const DvrSettings& SentDvrSettings();

// Command 48's argument: {byte kind, pointer}, packed.
#pragma pack(push, 1)
struct DvrCommandArgument {
  uint8_t kind;
  const void* pointer;
};
#pragma pack(pop)
static_assert(sizeof(void*) != 4 || sizeof(DvrCommandArgument) == 5);
constexpr int32_t kDvrCommand = 48;

class CDvrCtrl : public CDialog {
 public:
  explicit CDvrCtrl(CWnd* parent = nullptr);

  int32_t State() const { return m_state; }
  const ParamGrid& Grid() const { return m_grid; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  bool PreTranslateMessage(MSG* msg) override;

 private:
  void UpdateDvrControls();
  void Run(DvrAction action);
  void Answer(uint16_t notify);
  void ReadSettings();
  void ShowCell(int row, const DvrCellText& value);
  void ReleasedAt(int x, int y);
  // Stores the open editor (when store) and hides it; false when storing was refused.
  bool CloseEditor(bool store);
  void OpenEditor(int row);
  void SelectRow(int row);

  ParamGrid m_grid;
  int32_t m_state = kDvrOpened, m_before = kDvrOpened;
  int32_t m_editRow = 0, m_editState = 0;  // 0 none, 1 text editor open, 2 choice open
  CEdit m_edit;
  CComboBox m_choice, m_camera;
  DialogSlotBinder m_slot{kSlotDvrCtrl};
};

}  // namespace konsol
