// The editor's ways in and out of its in-place editors, and when it counts as changed.
#include "legacy/console/config/editor_session.h"

#include <gtest/gtest.h>

#include "common/bytes.h"

namespace konsol {
namespace {

using Opened = EditorSession::Opened;

// A click or tab change first commits the open editor, and goes on only if the value is accepted.
// On refusal row, tab, image and changed mark all stay.
TEST(EditorSession, ARefusedValueKeepsTheEditorOpenAndTheRowsClosed) {
  qlp::ConfigImage img{};
  img.bytes[684] = 4;
  // The session works on the caller's image, so the checks on img below see its writes directly.
  EditorSession s(ConfigContext{}, img, 1);
  EXPECT_EQ(s.ClickRow(4, u"", -1, false).opened, Opened::kText);
  EXPECT_EQ(s.active(), ActiveEditor::kText);
  // A click on the open row commits nothing, so even 99 brings no refusal here.
  EXPECT_EQ(s.ClickRow(4, u"99", -1, true).opened, Opened::kNothing);  // the open row itself
  const EditorSession::Click refused = s.ClickRow(5, u"99", -1, true);
  EXPECT_EQ(refused.opened, Opened::kRefused);
  EXPECT_EQ(refused.message, 319u);
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.active(), ActiveEditor::kText);
  EXPECT_FALSE(s.changed());
  uint32_t message = 0;
  EXPECT_FALSE(s.ChangeTab(2, u"99", -1, true, &message));
  EXPECT_EQ(message, 319u);
  EXPECT_EQ(s.tab(), 1);
  EXPECT_EQ(img.bytes[684], 4);
  // Row -1 is a click outside the rows: it commits the 7 and opens nothing.
  EXPECT_EQ(s.ClickRow(-1, u"7", -1, true).opened, Opened::kNothing);
  EXPECT_EQ(img.bytes[684], 7);
  EXPECT_EQ(s.shown().text, u"7");
  EXPECT_TRUE(s.changed());
  EXPECT_EQ(s.active(), ActiveEditor::kNone);
  EXPECT_TRUE(s.ChangeTab(2, u"", -1, false, &message));
  EXPECT_EQ(s.tab(), 2);
  // A new tab starts at row 0.
  EXPECT_EQ(s.row(), 0);
}

TEST(EditorSession, EscDiscardsButMarksChangedAndSaveClearsOnlyWhenWritten) {
  qlp::ConfigImage img{};
  EditorSession s(ConfigContext{}, img, 14);
  EXPECT_EQ(s.ClickRow(2, u"", -1, false).opened, Opened::kList);
  // The first argument discards the edit, so position 3 is not stored, yet the session still
  // counts as changed and asks before closing.
  EXPECT_TRUE(s.FinishEditing(true, u"", 3, true, nullptr));
  EXPECT_EQ(img.bytes[899], 0);
  EXPECT_TRUE(s.NeedsCloseQuestion());
  s.Saved(false);  // a failed write keeps the edits marked
  EXPECT_TRUE(s.changed());
  s.Saved(true);
  EXPECT_FALSE(s.changed());
  // With no editor open there is nothing to discard, so the mark stays clear.
  EXPECT_TRUE(s.FinishEditing(false, u"", -1, false, nullptr));  // nothing open
  EXPECT_FALSE(s.changed());
}

TEST(EditorSession, AnUntouchedMaskedRowKeepsItsPassword) {
  qlp::ConfigImage img{};
  kn::Put16(img.bytes + 346, u'x');
  EditorSession s(ConfigContext{}, img, 0);
  EXPECT_EQ(s.ClickRow(3, u"", -1, false).opened, Opened::kText);
  // The untouched password editor closes on the way to row 1, and shown() then holds the mask for
  // the row just left.
  EXPECT_EQ(s.ClickRow(1, u"", -1, false).opened, Opened::kText);
  EXPECT_EQ(img.bytes[346], 'x');
  EXPECT_EQ(s.shown().text, u"****");
  EXPECT_EQ(s.row(), 1);
}

TEST(EditorSession, UnavailableRowsDialogRowsAndLoadedFiles) {
  qlp::ConfigImage img{};
  img.bytes[906] = 0x21;
  EditorSession online(ConfigContext{true, 0, 0}, img, 1);
  EXPECT_EQ(online.ClickRow(7, u"", -1, false).opened, Opened::kNothing);  // not for model 0
  // A click on an unavailable row does not move the selection.
  EXPECT_EQ(online.row(), 0);
  EXPECT_EQ(online.ClickRow(6, u"", -1, false).opened, Opened::kDialog);
  // A dialog is not an in-place editor, so nothing waits for a commit; its result arrives through
  // DialogResult for the selected row.
  EXPECT_EQ(online.active(), ActiveEditor::kNone);
  ShownValue shown;
  // Returning the stored byte is no change and sets no mark.
  EXPECT_FALSE(online.DialogResult(0x21, &shown));
  EXPECT_FALSE(online.changed());
  EXPECT_TRUE(online.DialogResult(0x23, &shown));
  EXPECT_EQ(shown.text, u"23");
  EXPECT_TRUE(online.changed());

  EditorSession offline(ConfigContext{}, img, 0);
  // A loaded file marks the session as changed only in the online context.
  offline.FileLoaded();
  EXPECT_FALSE(offline.changed());
  EditorSession page(ConfigContext{true, 9, 0}, img, 0);
  page.FileLoaded();
  EXPECT_TRUE(page.changed());
}

}  // namespace
}  // namespace konsol
