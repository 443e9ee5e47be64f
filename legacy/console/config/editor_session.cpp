/*
 * Holds the current tab, row and open editor, and sends every way out of an in-place editor
 * through FinishEditing, which commits to the image or discards. A refused value leaves the editor
 * open and the row and tab where they are, so the caller must stop its own action too. The context
 * is copied, but the image is held by reference and must outlive the session.
 */
#include "legacy/console/config/editor_session.h"

namespace konsol {

EditorSession::EditorSession(const ConfigContext& ctx, qlp::ConfigImage& image, int startTab)
    : ctx_(ctx), image_(image), tab_(startTab) {}

bool EditorSession::FinishEditing(bool discard, std::u16string_view text, int position, bool edited,
                                  uint32_t* message) {
  if (message) *message = 0;
  if (active_ == ActiveEditor::kNone) return true;
  const ConfigRowSpec* row = spec();
  if (!discard && row) {
    const CommitResult r = active_ == ActiveEditor::kText ? CommitEditValue(*row, ctx_, image_, text, edited)
                                                          : CommitComboValue(*row, ctx_, image_, position, edited);
    if (!r.accepted) {
      if (message) *message = r.message;
      return false;
    }
    // A discard skips this, so shown_ still holds the value of an earlier commit and is meaningful
    // only after a commit.
    shown_ = r.shown;
  }
  changed_ = true;
  active_ = ActiveEditor::kNone;
  return true;
}

EditorSession::Click EditorSession::ClickRow(int hit, std::u16string_view text, int position, bool edited) {
  Click out;
  if (hit < 0) {
    if (!FinishEditing(false, text, position, edited, &out.message)) out.opened = Opened::kRefused;
    return out;
  }
  // A click on the row being edited must not commit it or open it again.
  if (hit == row_ && active_ != ActiveEditor::kNone) return out;
  if (!FinishEditing(false, text, position, edited, &out.message)) {
    out.opened = Opened::kRefused;
    return out;
  }
  const ConfigRowSpec* row = FindConfigRow(tab_, hit);
  if (!row || !IsConfigRowAvailable(ctx_, tab_, hit)) return out;
  // Moves only after the old editor is finished and the new row is known to be available; until
  // then spec() must name the row being committed.
  row_ = hit;
  switch (row->editor) {
    case EditorKind::kText:
      active_ = ActiveEditor::kText;
      out.opened = Opened::kText;
      break;
    case EditorKind::kList:
      active_ = ActiveEditor::kList;
      out.opened = Opened::kList;
      break;
    case EditorKind::kDialog:
      // active_ stays kNone: the dialog is no in-place editor, and its byte comes back through
      // DialogResult.
      out.opened = Opened::kDialog;
      break;
  }
  return out;
}

bool EditorSession::ChangeTab(int tab, std::u16string_view text, int position, bool edited, uint32_t* message) {
  if (!FinishEditing(false, text, position, edited, message)) return false;
  if (tab >= 0 && size_t(tab) < kConfigTabCount) tab_ = tab;
  // Row 0 becomes current even when the tab number was out of range and the tab stayed.
  row_ = 0;
  return true;
}

bool EditorSession::DialogResult(uint8_t value, ShownValue* shown) {
  const ConfigRowSpec* row = spec();
  if (!row || !CommitDialogValue(*row, image_, value, shown)) return false;
  changed_ = true;
  return true;
}

}  // namespace konsol
