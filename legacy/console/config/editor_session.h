#pragma once
// The configuration editor's state between clicks, keys and buttons: which row is open in
// which in-place editor, whether anything changed, and what each way out of an editor does.
// The dialog shows what this decides.
#include <cstdint>
#include <string>

#include "legacy/console/config/config_rules.h"

namespace konsol {

enum class ActiveEditor : uint8_t { kNone, kText, kList };

class EditorSession {
 public:
  EditorSession(const ConfigContext& ctx, qlp::ConfigImage& image, int startTab);

  // What a click on a row's value opens.
  enum class Opened : uint8_t { kNothing, kText, kList, kDialog, kRefused };
  struct Click {
    Opened opened = Opened::kNothing;
    uint32_t message = 0;  // kRefused: the open editor's value was not accepted
  };
  // hit: the row under the click (-1 for none; disabled rows are never hit). text and
  // position: the open editor's content, edited: the user changed it since it opened.
  Click ClickRow(int hit, std::u16string_view text, int position, bool edited);

  // Finishes the open editor (commit or discard). False when the value is refused; the
  // editor then stays open. Any finished editor marks the session changed.
  bool FinishEditing(bool discard, std::u16string_view text, int position, bool edited, uint32_t* message);

  // A tab change commits first; false (stay on the current tab) when refused.
  bool ChangeTab(int tab, std::u16string_view text, int position, bool edited, uint32_t* message);

  // The close box: ask the save question when something changed, else close.
  bool NeedsCloseQuestion() const { return changed_; }
  // An offline save: changed is cleared only when the file was written.
  void Saved(bool written) {
    if (written) changed_ = false;
  }
  // A dialog row's byte came back (not cancelled).
  bool DialogResult(uint8_t value, ShownValue* shown);
  void FileLoaded() {
    if (ctx_.online) changed_ = true;
  }

  int tab() const { return tab_; }
  int row() const { return row_; }
  ActiveEditor active() const { return active_; }
  bool changed() const { return changed_; }
  const ConfigRowSpec* spec() const { return FindConfigRow(tab_, row_); }
  // The grid's text for the current row after the last finished editor.
  const ShownValue& shown() const { return shown_; }

 private:
  ConfigContext ctx_;
  qlp::ConfigImage& image_;
  int tab_;
  int row_ = 0;
  ActiveEditor active_ = ActiveEditor::kNone;
  bool changed_ = false;
  ShownValue shown_;
};

}  // namespace konsol
