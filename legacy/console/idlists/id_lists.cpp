/*
 * Keeps several lists of accessory IDs in one array, each with its own start, capacity and total,
 * and moves them to and from a unit block by block. A transfer is a state machine: a start
 * function returns the first step, and each reply or acknowledgement is passed to its handler,
 * which returns the next block to send or Done. Reads and writes share one activity field, so only
 * one can be under way and replies for the other are ignored. The same lists can be edited by row
 * and saved to or loaded from a tab-separated text file.
 */
#include "legacy/console/idlists/id_lists.h"

#include <algorithm>
#include <cstdio>

#include "common/decimal_text.h"

namespace konsol {
namespace {

// Counts within the list's total only, as slots beyond it may hold old IDs.
uint16_t ListExpanders(const AccessoryIdLists& lists, uint8_t type) {
  uint16_t n = 0;
  const uint32_t* ids = lists.ids + kAccessoryListStart[type];
  for (uint16_t i = 0; i < lists.totals[type]; ++i) n += IsExpanderId(ids[i]) ? 1 : 0;
  return n;
}

IdListStep WriteBlock(AccessoryIdLists& lists) {
  const uint8_t t = lists.writeType;
  // The last block of a list is shortened to what remains. The size is stored because OnIdWriteAck
  // advances by it. An empty list gives a block of 0 IDs, which is still sent.
  lists.writeBlock = uint16_t(std::min<int>(kIdBlock, lists.totals[t] - lists.writePosition));
  return {IdListStep::Send, t, lists.writePosition, lists.writeBlock};
}

std::u16string Widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

IdListStep StartIdRead(AccessoryIdLists& lists) {
  // Only the totals are cleared. The old IDs stay in the array but no longer belong to any list.
  for (uint16_t& t : lists.totals) t = 0;
  lists.expanderCount = 0;
  lists.readType = 0;
  lists.readPosition = 0;
  lists.activity = IdListsReading;
  return {IdListStep::Send, 0, 0, kIdBlock};
}

IdListStep OnIdReadBlock(AccessoryIdLists& lists, const AccessoryIdReply& reply) {
  // A reply that arrives when no read is running changes nothing.
  if (lists.activity != IdListsReading || lists.readType >= kIdReadDone) return {IdListStep::Ignored, 0, 0, 0};
  const uint8_t t = lists.readType;
  // The count comes from the reply, so it is held to the size of its array before any ID is read.
  const uint16_t count = std::min<uint16_t>(reply.count, uint16_t(kMaxReplyIds));
  for (uint16_t i = 0; i < count; ++i) {
    const uint32_t at = uint32_t(lists.readPosition) + i;
    // IDs beyond the capacity are dropped, yet the position still advances, so a list too long for
    // the array is read to its end.
    if (at < kAccessoryListCapacity[t]) lists.ids[kAccessoryListStart[t] + at] = reply.ids[i];
  }
  // Added in 32 bits and held at 65535, since a wrapped 16-bit position would start the list over:
  // 65530 + 10 gives 65535 and ends it. Normally the reply's total ends a list: with a total of 25
  // and replies of 10, 10 and 5 IDs, the position reaches 25 and the next list begins.
  const uint32_t position = std::min<uint32_t>(uint32_t(lists.readPosition) + count, 0xFFFFu);
  lists.readPosition = uint16_t(position);
  lists.totals[t] = uint16_t(std::min<uint32_t>(position, kAccessoryListCapacity[t]));
  // An empty block would be asked again for ever: it ends the list.
  if (count > 0 && position < reply.total && position < 0xFFFFu)
    return {IdListStep::Send, t, lists.readPosition, kIdBlock};
  lists.readType = uint8_t(t + 1);
  lists.readPosition = 0;
  if (lists.readType < kIdReadDone) return {IdListStep::Send, lists.readType, 0, kIdBlock};
  // Only list 2 is counted after a read, whereas AppendId counts expanders in whichever list they
  // are added to.
  lists.expanderCount = ListExpanders(lists, 2);
  lists.activity = IdListsIdle;
  return {IdListStep::Done, 0, 0, 0};
}

IdListStep StartIdWrite(AccessoryIdLists& lists) {
  lists.writeType = 0;
  lists.writePosition = 0;
  lists.activity = IdListsWriting;
  return WriteBlock(lists);
}

IdListStep OnIdWriteAck(AccessoryIdLists& lists) {
  if (lists.activity != IdListsWriting || lists.writeType >= kAccessoryListTypes) return {IdListStep::Ignored, 0, 0, 0};
  lists.writePosition = uint16_t(lists.writePosition + lists.writeBlock);
  // Also moves past empty lists: their block of 0 leaves the position at 0, which is not below a
  // total of 0.
  if (lists.writePosition < lists.totals[lists.writeType]) return WriteBlock(lists);
  lists.writePosition = 0;
  // The type is advanced before the test, so after the last list it equals kAccessoryListTypes and
  // a stray acknowledgement is ignored.
  if (++lists.writeType < kAccessoryListTypes) return WriteBlock(lists);
  lists.activity = IdListsIdle;
  return {IdListStep::Done, 0, 0, 0};
}

bool AnyIds(const AccessoryIdLists& lists) {
  for (uint16_t t : lists.totals)
    if (t) return true;
  return false;
}

IdAppendResult AppendId(AccessoryIdLists& lists, uint8_t type, uint32_t id) {
  // An unknown type is reported as a full list. All the checks come before any change to the list,
  // so a refused ID leaves it as it was.
  if (type >= kAccessoryListTypes || lists.totals[type] >= kAccessoryListCapacity[type]) return IdListFull;
  if (IsExpanderId(id)) {
    // The limit covers the lists together, not each one separately.
    if (lists.expanderCount >= kMaxExpanders) return IdTooManyExpanders;
    ++lists.expanderCount;
  }
  lists.ids[kAccessoryListStart[type] + lists.totals[type]++] = id;
  return IdAppended;
}

bool DeleteId(AccessoryIdLists& lists, uint8_t type, uint16_t row) {
  if (type >= kAccessoryListTypes || row >= lists.totals[type]) return false;
  uint32_t* ids = lists.ids + kAccessoryListStart[type];
  // Expanders were counted only in list 2 after a read: the count stops at 0.
  if (IsExpanderId(ids[row]) && lists.expanderCount > 0) --lists.expanderCount;
  // Closes the gap by moving later rows down one place. The ranges overlap, which std::copy allows
  // because the destination starts before the source; for the last row nothing is copied.
  std::copy(ids + row + 1, ids + lists.totals[type], ids + row);
  --lists.totals[type];
  return true;
}

bool ModifyId(AccessoryIdLists& lists, uint8_t type, uint16_t row, uint32_t id) {
  // Only an existing row can be replaced; adding one is left to AppendId.
  if (type >= kAccessoryListTypes || row >= lists.totals[type]) return false;
  lists.ids[kAccessoryListStart[type] + row] = id;
  return true;
}

std::string FormatIdFile(const AccessoryIdLists& lists) {
  std::string out;
  // Large enough for the longest line: a type of three digits, a tab, an ID of ten digits, the
  // line end and the terminator make 17 bytes.
  char line[32];
  for (uint8_t t = 0; t < kAccessoryListTypes; ++t) {
    const uint16_t n = std::min(lists.totals[t], kAccessoryListCapacity[t]);
    for (uint16_t i = 0; i < n; ++i) {
      // One ID per line, type first, in the form LoadIdFile reads back; order within each list is
      // kept.
      const int len = std::snprintf(line, sizeof line, "%d\t%lu\r\n", int(t),
                                    static_cast<unsigned long>(lists.ids[kAccessoryListStart[t] + i]));
      out.append(line, size_t(len));
    }
  }
  return out;
}

size_t LoadIdFile(AccessoryIdLists& lists, std::string_view text) {
  // The lists are emptied before the first line is read, so a text with no usable line leaves them
  // empty.
  for (uint16_t& t : lists.totals) t = 0;
  lists.expanderCount = 0;
  size_t taken = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // A last line without a line feed is still taken, since `end` is then npos and substr returns
    // all that is left. Trim removes the CR of a CRLF ending.
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t gap = line.find_first_of(" \t");
    if (gap == std::string_view::npos) continue;
    const size_t idAt = line.find_first_not_of(" \t", gap);
    if (idAt == std::string_view::npos) continue;
    std::optional<int64_t> type = kn::ParseBoundedDecimal(Widen(line.substr(0, gap)), 0, 3);
    std::optional<int64_t> id = kn::ParseBoundedDecimal(Widen(line.substr(idAt)), 0, 0xFFFFFFFFll);
    // A line with a bad type or ID is skipped and the rest of the text is still read.
    if (!type || !id) continue;
    const uint8_t t = uint8_t(*type);
    // IDs for a full list are passed over and not included in the returned number.
    if (lists.totals[t] >= kAccessoryListCapacity[t]) continue;
    lists.ids[kAccessoryListStart[t] + lists.totals[t]++] = uint32_t(*id);
    ++taken;
  }
  lists.expanderCount = ListExpanders(lists, 2);
  return taken;
}

bool ReadsIdListsFromUnit(uint8_t modelIndex, int32_t linkKind) {
  if (linkKind == kLinkOffline || linkKind == kLinkNone) return false;
  // A fixed set of model indexes; any other gives false on every link.
  for (uint8_t m : {6, 9, 10, 12, 14, 16, 20})
    if (m == modelIndex) return true;
  return false;
}

std::optional<uint8_t> CheckAlertInterval(std::u16string_view text) {
  // The lower bound refuses 0 and the upper one makes the cast to a byte lossless.
  const std::optional<int64_t> v = kn::ParseBoundedDecimal(text, 1, 255);
  if (!v) return std::nullopt;
  return uint8_t(*v);
}

std::string DefaultIdFileName(std::string_view moduleId, int year, int month, int day, int hour, int minute,
                              int second) {
  std::string name;
  for (char c : moduleId) {
    // The view may run on past a terminator, and nothing after it belongs in the name.
    if (c == '\0') break;
    // Where char is signed, bytes from 0x80 up would be negative and look like control characters,
    // so the test uses the unsigned value and keeps them.
    const unsigned char u = static_cast<unsigned char>(c);
    // Control characters and those Windows forbids in file names become underscores: "AB:1" gives
    // "AB_1".
    const bool bad = u < 0x20 || u == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
    name += bad ? '_' : c;
  }
  char stamp[48];
  // Zero padding keeps the parts at a fixed width, so month 3 and day 5 give 0305 and names for
  // one module sort by time. No extension is added.
  std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d_%02d%02d%02d", year, month, day, hour, minute, second);
  return name + stamp;
}

}  // namespace konsol
