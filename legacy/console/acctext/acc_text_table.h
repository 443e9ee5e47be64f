#pragma once
// The unit's accessory texts as the console keeps them for the whole run: three groups of
// up to 256 texts with their names, read from the unit text by text; the group files; and
// the text report's ASCII/HEX views.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace konsol {

constexpr int kTextGroups = 3;
constexpr int kTextsPerGroup = 256;
constexpr size_t kTextChars = 255;      // a text: 256 wide characters with its terminator
constexpr size_t kGroupNameChars = 15;  // a name: 16 with its terminator
// The group the unit takes free texts for.
constexpr uint8_t kFreeTextGroup = 255;
constexpr uint32_t kNoAccessoriesFreeTextMax = 30;

struct AccessoryText {
  char16_t text[kTextChars + 1];
  uint8_t modified;  // 1 while it differs from the unit
};
struct TextPosition {
  int32_t group;
  int32_t index;
};

struct AccessoryTextTable {
  AccessoryText texts[kTextGroups][kTextsPerGroup];
  char16_t groupNames[kTextGroups][kGroupNameChars + 1];
  int32_t currentGroup;  // being read; kTextGroups when the table is read completely
  TextPosition savePosition;
};

// The console's one table, kept for the whole run (user-interface thread only; the group it
// reads is mirrored in the unit state for the library's events).
AccessoryTextTable& ProcessAccessoryTexts();

// Copies at most `room` characters of a terminated text into a slot of room + 1.
void CopyBounded(char16_t* slot, size_t room, const char16_t* text);
inline std::u16string TextOf(const char16_t* slot) { return std::u16string(slot); }

// The unit's group information: n texts per group, m characters per stored text, f per free text.
struct GroupInfo {
  uint32_t n, m, f;
};

// One step of reading the table.
struct ReadStep {
  bool send = false;  // type 3 for (group, index)
  uint8_t group = 0, index = 0;
  int32_t progressRange = -1;     // set the progress range 0..value
  int32_t progressPosition = -1;  // set the progress position
  bool groupNameChanged = false;  // the group list shows the new name of `group`
  int32_t shownIndex = -1;        // the text read, shown in the first list row
  bool listCleared = false;       // next group: empty list
  bool ended = false;             // select group 0 and show the table
  bool noAccessories = false;     // 981, free texts of at most 30 characters
};

// Starting (or resuming) the read: clears the whole table on a fresh start.
ReadStep BeginTableRead(AccessoryTextTable& table, uint8_t index);
// A notification while reading: 1163 (group information), 1166 (none), 1159 (a text);
// `index` is the unit state's text index, advanced here; `displayText` the text last read.
ReadStep OnTableReadNotification(AccessoryTextTable& table, const GroupInfo& info, uint8_t& index,
                                 uint32_t notification, const char16_t* displayText);

// The first modified entry from `from` on (group by group), if any.
std::optional<TextPosition> NextModified(const AccessoryTextTable& table, const GroupInfo& info, TextPosition from);

// Group files: the name, an empty line, the n texts, each line ended by CRLF.
std::u16string FormatGroupFile(const AccessoryTextTable& table, int group, const GroupInfo& info);
struct LoadedGroup {
  std::optional<std::u16string> name;  // the first line, when an empty line follows it
  std::vector<std::u16string> texts;   // cut to m, at most n
};
LoadedGroup ParseGroupFile(const std::u16string& content, const GroupInfo& info);
// Puts the loaded texts into the group from index 0 on, each marked modified; the name too.
void ApplyLoadedGroup(AccessoryTextTable& table, int group, const LoadedGroup& loaded);
// "<module id>_YYYYMMDD_hhmmss" with characters no file name may hold as '_'.
struct LocalStamp {
  int year, month, day, hour, minute, second;
};
std::u16string DefaultGroupFileName(const std::u16string& moduleId, const LocalStamp& t);

// Editing rules. A result of 0 accepts; else the string shown (warning icon); `focusOnly`
// only focuses the edit.
struct EditVerdict {
  uint32_t message = 0;
  bool focusOnly = false;
  bool ok() const { return message == 0 && !focusOnly; }
};
EditVerdict CheckGroupName(const std::u16string& name);
EditVerdict CheckStoredText(const std::u16string& text, uint32_t m);
EditVerdict CheckFreeText(const std::u16string& messageId, const std::u16string& text, uint32_t f);

// The text report. Bytes shown at most 1024; the view at most 2999 characters.
constexpr size_t kReportBytes = 1024;
constexpr size_t kReportViewChars = 2999;
// Each byte as "%02x " while it fits.
std::u16string HexReportView(const uint8_t* bytes, size_t size);
// "Position Count: %d                Size: %d", or "No Data Received" for no text.
std::u16string ReportCaption(int32_t count, int32_t size);
// HEX send text: two hex digits, then a blank or the end, a step; anything else, or a zero
// byte (which would end the text early), gives nothing.
std::optional<std::string> ParseHexSendText(const std::u16string& text);

}  // namespace konsol
