// The accessory id file, the typed id, the buttons and the selection after a delete.
#include "console/accessories/accessory_rules.h"

#include <gtest/gtest.h>

#include <string>

using namespace kn;

namespace {

// Chunk 0 feeds the text in one piece. An empty text does not enter the loop, so the step of 0 it
// would then have does no harm.
std::vector<uint32_t> Import(const std::string& text, size_t chunk = 0) {
  AccessoryImport im;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  if (chunk == 0) chunk = text.size();
  for (size_t at = 0; at < text.size(); at += chunk) im.Feed(p + at, std::min(chunk, text.size() - at));
  return im.Ids();
}

// A line counts when it starts with type 1 and an id, and what follows the id is ignored. That is
// why "1\t10\n1\t11\r\n" gives only 10: it is a single line whose first two numbers are 1 and 10.
TEST(AccessoryImport, TakesTypeOneLinesEndingInCrLf) {
  const struct {
    const char* text;
    std::vector<uint32_t> ids;
  } cases[] = {
      {"1\t100\r\n1\t200\r\n", {100, 200}},
      {"1\t100\r\n1\t200", {100}},                            // the last line has no CR LF
      {"2\t100\r\n1\t5\r\n", {5}},                            // another type
      {"1\r\n1\t\r\n1\t7\r\n", {7}},                          // one number only
      {"1\t-5\r\n1\t6\r\n", {6}},                             // a sign is no id
      {"1\t4294967296\r\n1\t4294967295\r\n", {4294967295u}},  // past 32 bits
      {"1\t99999999999999999999\r\n", {}},
      {"1 8\r\n 1\t9 trailing\r\n", {8, 9}},  // blanks as the scanner reads them
      {"1\t10\n1\t11\r\n", {10}},             // a bare LF does not end a line
      {"1\t12\r1\t13\r\n", {12}},             // nor a bare CR
      {"x\t14\r\n-1\t15\r\n+1\t16\r\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Import(c.text), c.ids) << c.text;
    // Single bytes split each CR LF over two Feed calls, so the importer has to carry an
    // unfinished line from one call to the next.
    EXPECT_EQ(Import(c.text, 1), c.ids) << "byte by byte: " << c.text;
  }
}

// Ids 0 to 5999 are offered and the first 5000 stay, so the last one kept is 4999. The 4096-byte
// pieces also cut through lines.
TEST(AccessoryImport, StopsAt5000IdsAndSkipsOverlongLines) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "1\t" + std::to_string(i) + "\r\n";
  const std::vector<uint32_t> ids = Import(text, 4096);
  ASSERT_EQ(ids.size(), 5000u);
  EXPECT_EQ(ids.front(), 0u);
  EXPECT_EQ(ids.back(), 4999u);
  // Three characters plus kMaxImportLine blanks exceed the limit by three. The whole line is
  // dropped, its id 7 included, and reading resumes with the next line.
  const std::string longLine = "1\t7" + std::string(kMaxImportLine, ' ') + "\r\n1\t8\r\n";
  EXPECT_EQ(Import(longLine), (std::vector<uint32_t>{8}));
}

TEST(AccessoryExport, WritesEachIdAndReadsBackTheSame) {
  const uint32_t ids[] = {7, 0, 4294967295u, 1000};
  const std::string text = AccessoryExportText(ids, 4, 1);
  EXPECT_EQ(text, "1\t7\r\n1\t0\r\n1\t4294967295\r\n1\t1000\r\n");
  // The round trip works because the export was given type 1, the type the import takes.
  EXPECT_EQ(Import(text), std::vector<uint32_t>(ids, ids + 4));
  EXPECT_EQ(AccessoryExportText(ids, 0, 1), "");
}

// Digits are read up to the first other character, so "12x" is 12, while "abc" and " 12" have no
// leading digits and give a valid 0. A sign or a value past 32 bits makes the entry invalid.
TEST(AccessoryEntry, ReadsTheTypedId) {
  const struct {
    const char16_t* text;
    bool valid;
    uint32_t id;
  } cases[] = {
      {u"007", true, 7},         {u"abc", true, 0}, {u"", true, 0},    {u" 12", true, 0},
      {u"12x", true, 12},        {u"-5", false, 0}, {u"+5", false, 0}, {u"4294967295", true, 4294967295u},
      {u"4294967296", false, 0},
  };
  for (const auto& c : cases) {
    const IdEntry e = ReadIdEntry(c.text);
    EXPECT_EQ(e.valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(e.id, c.id);
    }
  }
  // Only the first 100 characters count.
  EXPECT_EQ(ReadIdEntry(std::u16string(99, u'0') + u"5").id, 5u);
  // The 5 is now character 101 and is cut off, which leaves only zeros.
  EXPECT_EQ(ReadIdEntry(std::u16string(100, u'0') + u"5").id, 0u);
}

// Add stays on below 5000 rows and Clear needs at least one row. Write is on in the cases that
// have rows, a nonzero curFunc and a modified list.
TEST(AccessoryButtons, FollowRowsLinkAndModified) {
  const struct {
    int rows;
    int32_t curFunc;
    bool modified;
    AccessoryButtons b;
  } cases[] = {
      {0, 0, true, {true, false, false}},    {1, 4, true, {true, true, true}},     {1, 4, false, {true, true, false}},
      {4999, 1, false, {true, true, false}}, {5000, 1, true, {false, true, true}},
  };
  for (const auto& c : cases) {
    const AccessoryButtons b = AccessoryButtonStates(c.rows, c.curFunc, c.modified);
    EXPECT_EQ(b.add, c.b.add);
    EXPECT_EQ(b.clear, c.b.clear);
    EXPECT_EQ(b.write, c.b.write);
  }
  // The arguments are the deleted row and the number of rows left: with rows 0 and 1 left, row 2
  // no longer exists and the selection moves to 1.
  EXPECT_EQ(RowAfterDelete(2, 2), 1);  // the last row went
  EXPECT_EQ(RowAfterDelete(0, 2), 0);
  EXPECT_EQ(RowAfterDelete(0, 0), 0);
}

}  // namespace
