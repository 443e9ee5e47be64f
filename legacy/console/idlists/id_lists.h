#pragma once
// The accessory id lists: reading and writing them in blocks, editing them, their text file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "legacy/console/unit_state.h"

namespace konsol {

enum IdListActivity : uint8_t { IdListsIdle = 0, IdListsReading = 1, IdListsWriting = 2 };
constexpr uint16_t kIdBlock = 20;
constexpr uint8_t kIdReadDone = 4;

// Ids that count as expanders; at most four of them may be added.
inline bool IsExpanderId(uint32_t id) { return id >= 100000 && id <= 199998; }
constexpr uint16_t kMaxExpanders = 4;

// What to send next: a block request or write, or nothing.
struct IdListStep {
  enum Kind { Ignored, Send, Done } kind;
  uint8_t type;
  uint16_t first;
  uint16_t count;  // asked for (read) or sent (write)
};

// Reading: starts at list 0 with empty lists. Each reply stores what fits, and the unit's
// total only decides whether to ask on; an empty block ends its list. After list 3 the
// expander count is that of list 2.
IdListStep StartIdRead(AccessoryIdLists& lists);
IdListStep OnIdReadBlock(AccessoryIdLists& lists, const AccessoryIdReply& reply);

// Writing: every list in blocks of at most 20 (an empty list as one block of 0). Done tells
// whether any list holds ids.
IdListStep StartIdWrite(AccessoryIdLists& lists);
IdListStep OnIdWriteAck(AccessoryIdLists& lists);
bool AnyIds(const AccessoryIdLists& lists);

// Editing by list and row.
enum IdAppendResult { IdAppended, IdListFull, IdTooManyExpanders };
IdAppendResult AppendId(AccessoryIdLists& lists, uint8_t type, uint32_t id);
bool DeleteId(AccessoryIdLists& lists, uint8_t type, uint16_t row);
bool ModifyId(AccessoryIdLists& lists, uint8_t type, uint16_t row, uint32_t id);

// The text file: "<type>\t<id>\r\n" for each id, list 0 first.
std::string FormatIdFile(const AccessoryIdLists& lists);
// Clears the lists and takes each line "<type 0-3><blanks><unsigned 32-bit id>" while its
// list has room; other lines are skipped. Returns the ids taken.
size_t LoadIdFile(AccessoryIdLists& lists, std::string_view text);

// The models whose lists are read from the unit (when the link is not offline).
bool ReadsIdListsFromUnit(uint8_t modelIndex, int32_t linkKind);

// The alert interval typed: 1 to 255, else none.
std::optional<uint8_t> CheckAlertInterval(std::u16string_view text);

// "<module id>_YYYYMMDD_hhmmss", characters no file name may hold as '_'.
std::string DefaultIdFileName(std::string_view moduleId, int year, int month, int day, int hour, int minute,
                              int second);

}  // namespace konsol
