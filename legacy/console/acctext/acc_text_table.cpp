/*
 * Keeps the accessory texts in one table for the process and holds the rules around it, without
 * touching windows or the unit. Reading is a step machine: BeginTableRead gives the first request,
 * and each notification passed to OnTableReadNotification updates the table and returns a ReadStep
 * telling the caller what to send and show. currentGroup and the caller's index together are the
 * read position. The modified marks link editing and file loading to NextModified, which finds
 * what still has to be saved. The remaining functions check input and convert group files and hex
 * reports.
 */
#include "legacy/console/acctext/acc_text_table.h"

#include <cstdio>
#include <cstring>

#include "legacy/console/prompts/prompt_rules.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {

// The unit's n is capped to the array size: 300 counts as 256, so loops up to this value stay
// inside a group.
uint32_t GroupSize(const GroupInfo& info) {
  return info.n < static_cast<uint32_t>(kTextsPerGroup) ? info.n : static_cast<uint32_t>(kTextsPerGroup);
}

// Goes by the string's length, whereas CopyBounded stops at a terminator. The slot needs room + 1
// characters, as the terminator may land at slot[room].
void SetSlot(char16_t* slot, size_t room, const std::u16string& text) {
  size_t n = text.size() < room ? text.size() : room;
  std::memcpy(slot, text.data(), n * sizeof(char16_t));
  slot[n] = 0;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

std::u16string Widen(const char* text) {
  std::u16string out;
  // The cast keeps bytes above 127 from being sign-extended into large character values.
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

}  // namespace

AccessoryTextTable& ProcessAccessoryTexts() {
  // Large: made once on first use, never freed before exit.
  static AccessoryTextTable* table = new AccessoryTextTable{};
  return *table;
}

void CopyBounded(char16_t* slot, size_t room, const char16_t* text) {
  size_t n = 0;
  while (n < room && text[n] != 0) {
    slot[n] = text[n];
    ++n;
  }
  slot[n] = 0;
}

ReadStep BeginTableRead(AccessoryTextTable& table, uint8_t index) {
  // Position 0/0 means nothing has been read yet; on a resume the texts already read must survive.
  if (table.currentGroup == 0 && index == 0) {
    std::memset(table.texts, 0, sizeof(table.texts));
    std::memset(table.groupNames, 0, sizeof(table.groupNames));
  }
  ReadStep s;
  s.send = true;
  s.group = static_cast<uint8_t>(table.currentGroup);
  s.index = index;
  return s;
}

ReadStep OnTableReadNotification(AccessoryTextTable& table, const GroupInfo& info, uint8_t& index,
                                 uint32_t notification, const char16_t* displayText) {
  ReadStep s;
  // Once the table is complete, a late notification yields an empty step and writes nothing past
  // the last group.
  if (table.currentGroup < 0 || table.currentGroup >= kTextGroups) return s;
  const uint32_t n = GroupSize(info);
  const int g = table.currentGroup;
  switch (notification) {
    case 1163:
      if (g == 0) {
        // With n = 100 the range is 300, one position for each text of the three groups.
        s.progressRange = static_cast<int32_t>(kTextGroups * n);
        s.progressPosition = static_cast<int32_t>(index + n * g);
      }
      CopyBounded(table.groupNames[g], kGroupNameChars, displayText);
      s.groupNameChanged = true;
      s.group = static_cast<uint8_t>(g);
      return s;
    case 1166:
      s.noAccessories = true;
      return s;
    case 1159:
      break;
    default:
      return s;
  }
  // An index beyond the group stores nothing but still moves the read on below.
  if (index < n) {
    CopyBounded(table.texts[g][index].text, kTextChars, displayText);
    table.texts[g][index].modified = 0;
    s.shownIndex = index;
  }
  ++index;
  // With n = 100, storing index 99 makes it 100, which switches to the next group at index 0;
  // after the last group the read ends without another request.
  if (index >= n) {
    table.currentGroup = g + 1;
    index = 0;
    s.listCleared = true;
    if (table.currentGroup >= kTextGroups) {
      s.ended = true;
      return s;
    }
  }
  // Texts in the finished groups count too: with n = 100, group 1 and index 5 give 105.
  s.progressPosition = static_cast<int32_t>(index + n * table.currentGroup);
  s.send = true;
  s.group = static_cast<uint8_t>(table.currentGroup);
  s.index = index;
  return s;
}

std::optional<TextPosition> NextModified(const AccessoryTextTable& table, const GroupInfo& info, TextPosition from) {
  const int n = static_cast<int>(GroupSize(info));
  for (int g = from.group < 0 ? 0 : from.group; g < kTextGroups; ++g) {
    // The starting index applies to the first group alone. From 1/5 the search covers group 1 from
    // 5 on, then group 2 from 0.
    for (int i = g == from.group && from.index > 0 ? from.index : 0; i < n; ++i) {
      if (table.texts[g][i].modified) return TextPosition{g, i};
    }
  }
  return std::nullopt;
}

std::u16string FormatGroupFile(const AccessoryTextTable& table, int group, const GroupInfo& info) {
  std::u16string out = TextOf(table.groupNames[group]) + u"\r\n\r\n";
  const uint32_t n = GroupSize(info);
  // An empty text still gets its line, so the line's position keeps telling the index.
  for (uint32_t i = 0; i < n; ++i) out += TextOf(table.texts[group][i].text) + u"\r\n";
  return out;
}

// Splits at LF and drops a CR before it, so both line endings load. A last line without an ending
// counts, and an ending at the very end adds no extra line.
LoadedGroup ParseGroupFile(const std::u16string& content, const GroupInfo& info) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find(u'\n', start);
    size_t stop = end == std::u16string::npos ? content.size() : end;
    std::u16string line = content.substr(start, stop - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(line);
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  LoadedGroup loaded;
  size_t first = 0;
  // The empty second line is what tells a name from a text: "A", "", "B" gives name A and text B,
  // while "A", "B" gives two texts and no name.
  if (lines.size() >= 2 && lines[1].empty()) {
    loaded.name = lines[0].substr(0, kGroupNameChars);
    first = 2;
  }
  const uint32_t n = GroupSize(info);
  for (size_t i = first; i < lines.size() && loaded.texts.size() < n; ++i) {
    size_t m = info.m < kTextChars ? info.m : kTextChars;
    loaded.texts.push_back(lines[i].substr(0, m));
  }
  return loaded;
}

// Entries beyond the loaded texts keep their content and marks, so a short file replaces just the
// start of the group.
void ApplyLoadedGroup(AccessoryTextTable& table, int group, const LoadedGroup& loaded) {
  if (group < 0 || group >= kTextGroups) return;
  if (loaded.name) SetSlot(table.groupNames[group], kGroupNameChars, *loaded.name);
  for (size_t i = 0; i < loaded.texts.size() && i < static_cast<size_t>(kTextsPerGroup); ++i) {
    SetSlot(table.texts[group][i].text, kTextChars, loaded.texts[i]);
    table.texts[group][i].modified = 1;
  }
}

std::u16string DefaultGroupFileName(const std::u16string& moduleId, const LocalStamp& t) {
  std::u16string name;
  for (char16_t c : moduleId) {
    // Control characters and those Windows forbids in file names are replaced: "A/1" becomes
    // "A_1".
    bool bad = c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos;
    name.push_back(bad ? u'_' : c);
  }
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return name + Widen(stamp);
}

EditVerdict CheckGroupName(const std::u16string& name) {
  // An empty name is refused without a message; the caller just puts the focus back.
  if (name.empty()) return {0, true};
  if (name.size() > kGroupNameChars) return {IDS_GROUP_NAME_TOO_LONG};
  return {};
}

EditVerdict CheckStoredText(const std::u16string& text, uint32_t m) {
  if (text.size() > m || text.size() > kTextChars) return {IDS_TOO_MANY_CHARACTERS};
  return {};
}

EditVerdict CheckFreeText(const std::u16string& messageId, const std::u16string& text, uint32_t f) {
  // The saturating read keeps a very long number large instead of wrapping it into the valid range
  // 0 to 255. The index is judged before the text.
  if (ReadDecimalSaturating(messageId) >= 256) return {IDS_BAD_TEXT_INDEX};
  if (text.empty()) return {0, true};
  if (text.size() > f || text.size() > kTextChars) return {IDS_TOO_MANY_CHARACTERS};
  return {};
}

std::u16string HexReportView(const uint8_t* bytes, size_t size) {
  if (size > kReportBytes) size = kReportBytes;
  static const char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out;
  // Room is checked for a whole step of three characters: 999 bytes fill 2997, and a further one
  // would need 3000, so the view ends before the 1024-byte limit is reached.
  for (size_t i = 0; i < size && out.size() + 3 <= kReportViewChars; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
    out.push_back(u' ');
  }
  return out;
}

std::u16string ReportCaption(int32_t count, int32_t size) {
  if (size < 1) return u"No Data Received";
  char text[96];
  std::snprintf(text, sizeof text, "Position Count: %d                Size: %d", count, size);
  return Widen(text);
}

std::optional<std::string> ParseHexSendText(const std::u16string& text) {
  std::string out;
  // Walks in steps of three: "41 42" reads 41, a blank, then 42 and gives "AB". "41 4" is refused
  // for its missing digit, a single blank at the end is accepted, and an empty text gives an empty
  // result.
  for (size_t i = 0; i < text.size(); i += 3) {
    if (i + 1 >= text.size()) return std::nullopt;
    int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    if (i + 2 < text.size() && text[i + 2] != u' ') return std::nullopt;
    if (hi == 0 && lo == 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

}  // namespace konsol
