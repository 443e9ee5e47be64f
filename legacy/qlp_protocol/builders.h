#pragma once
// The command builders: one frame per command number, built from the host's argument
// record, and the answers and chained requests the reply handling sends.
#include <cstddef>
#include <cstdint>

#include "legacy/qlp_protocol/link_types.h"

namespace qlp {

// Runs command `command` with its argument record: 0 or a result code.
int32_t DispatchCommand(LinkServices& link, int32_t command, void* argument);

// Answers to a received frame (the CRC is the frame just received).
void SendAck(LinkServices& link);
void SendNak(LinkServices& link, uint8_t reason);
void SendStarAnswer(LinkServices& link);

// Chained requests.
void RequestParameterGroup(LinkServices& link);                   // '2' [current group]
void SendParameterApply(LinkServices& link);                      // '3' [0xFF]
void RequestWaypoint(LinkServices& link, uint16_t index);         // '8' [2] {index - 1}
void RequestLogPart(LinkServices& link);                          // '<' [2]
void SendLogStop(LinkServices& link);                             // '<' [3]
void RequestWaypointsExBlock(LinkServices& link, uint16_t next);  // '/' [0] {next}
void RequestAccessoryText(LinkServices& link, uint8_t group);     // '=' [11] {group, 0}
// The DVR step of Markers().dvrStep from the kept record; false when no step is due.
bool SendDvrStep(LinkServices& link);

// Host form and unit form of a way point.
constexpr size_t kWaypointEntrySize = 68;  // 17 i32
constexpr size_t kWaypointRuleSize = 28;
struct WaypointEntry {
  int32_t field[17];
};
static_assert(sizeof(WaypointEntry) == kWaypointEntrySize, "way-point entry layout");
void PackWaypointRule(const WaypointEntry& entry, uint8_t rule[kWaypointRuleSize]);
void UnpackWaypointRule(const uint8_t rule[kWaypointRuleSize], WaypointEntry& entry);

// Wide text to the unit's 8-bit characters, one byte per character.
void FoldToUnitCharset(uint8_t* out, size_t count, const char16_t* text);

// Accessory-text time stamp: 8 bytes from a local time.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
void PutTextTimeStamp(uint8_t out[8], const LocalTime& t);
// The PC's local time; tests may put a fixed clock in its place.
typedef LocalTime (*LocalClock)();
void SetLocalClock(LocalClock clock);

// One wide character to the system code page (one byte; '?' when it has none). The portable
// default keeps ASCII; the Windows shell installs the real code page.
typedef uint8_t (*AnsiConverter)(char16_t c);
void SetAnsiConverter(AnsiConverter converter);

// Commands carried out by parts of the library built apart: the parameter write (both
// image pointers of command 5) and the file download (command 3 with a request). Without
// them those commands answer LERR_UNKNOWN_COMMAND.
struct CommandHooks {
  int32_t (*writeParameters)(LinkServices& link, const void* oldImage, const void* newImage) = nullptr;
  int32_t (*startDownload)(LinkServices& link, const void* request) = nullptr;
};
void SetCommandHooks(const CommandHooks& hooks);

// Argument record layouts the builders read (offsets of the 32-bit build; a pointer slot is
// as wide as a pointer, so only the host build's tests see other offsets after one).
constexpr size_t kPtr = sizeof(void*);
constexpr size_t kPinTextChars = 9;  // each PIN text field: 18 bytes
constexpr size_t kPinText2Offset = 19;
constexpr size_t kDvrRecordSize = 1172;
constexpr size_t kMaxAnsiText = 255;          // texts with a u8 length
constexpr size_t kMaxPasswordCheckText = 15;  // command 45: the length shares its byte with 0xF0

}  // namespace qlp
