#pragma once
// The 68-byte point list: its modes, its menu, and replies applied to what their command sent.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "legacy/console/unit_state.h"
#include "legacy/qlp_protocol/builders.h"

namespace konsol {

enum PointListMode : uint16_t {
  kPointsNone = 0,
  kPointsReading = 1,
  kPointsReady = 2,
  kPointsAdding = 3,
  kPointsEditing = 4,
  kPointsWriting = 5,
  kPointsLoading = 6,
};

// Menu items 32796 to 32803 as bits 0 to 7.
enum PointMenuItem : uint8_t {
  kMenuNew = 1 << 0,
  kMenuEdit = 1 << 1,
  kMenuDelete = 1 << 2,
  kMenuDeleteAll = 1 << 3,
  kMenuPriority = 1 << 4,
  kMenuGroup = 1 << 5,
  kMenuOpen = 1 << 6,
  kMenuSaveAs = 1 << 7,
};
// The enabled items; a load greys them all, as a write does.
uint8_t PointMenuState(uint16_t mode, uint16_t count);

// "%d.%06d" of the magnitude, '-' first for negative values.
std::u16string FormatPointCoordinate(int32_t value);
// A list row: id, group and the four corners.
std::array<std::u16string, 6> PointRowTexts(const qlp::WaypointEntry& entry);

// One command for the unit: its number and its argument words.
struct PointCommand {
  int32_t command;  // 14 to 18
  int32_t first;    // point number, 0 for a new one / all
  int32_t second;   // target position
  uint16_t group;
};

// What a reply did: the message to show (0 none), whether the list is filled again and the
// menu updated, and whether a file load goes on.
struct PointReplyOutcome {
  bool applied = false;
  uint32_t message = 0;
  bool fill = false;
  bool menu = false;
  bool nextFilePoint = false;
};

// The list dialog's state. One command is outstanding at a time: its reply acts on what that
// command sent, whatever was clicked meanwhile; other replies are ignored.
class PointList {
 public:
  uint16_t mode() const { return mode_; }
  uint16_t selected() const { return selected_; }
  bool Busy() const { return pending_.kind != PendingNone || mode_ == kPointsLoading; }
  const qlp::WaypointEntry& WorkingPoint() const { return working_; }
  qlp::WaypointEntry& WorkingPoint() { return working_; }

  // Opening: everything zero, then the read.
  PointCommand Start();
  // A click on row index (0-based); ignored past the list.
  void Select(const WaypointTable& table, int row);

  // The editor: opening (new / edit), its result.
  bool BeginEditor(bool edit);
  void EditorCancelled(const WaypointTable& table);
  // Salvar: the editor filled WorkingPoint; mode 5 and the command.
  PointCommand EditorSaved();

  // Commands from the menu; none when busy or nothing to act on.
  std::optional<PointCommand> Delete(const WaypointTable& table);
  std::optional<PointCommand> DeleteAll(const WaypointTable& table);
  // Priority and group: none also when nothing changes (the message is shown, nothing sent).
  std::optional<PointCommand> Priority(const WaypointTable& table, int32_t target);
  std::optional<PointCommand> Group(const WaypointTable& table, uint16_t group);

  // A .wp load: StartLoad, then after each added point the next record (or none: the end).
  void StartLoad();
  PointCommand LoadPoint(const qlp::WaypointEntry& entry);
  // The load ended (end of file, short read, 2000 points): mode 2, message 849.
  PointReplyOutcome EndLoad();

  // The library refused a command at once: no answer comes, back to the state before it.
  void Refused();
  // A failed send or a time-out (1130, 1148): no answer comes any more.
  void Failed();
  // Notifications 1138 to 1144.
  PointReplyOutcome OnReply(WaypointTable& table, uint32_t notification);

 private:
  enum PendingKind : uint8_t {
    PendingNone,
    PendingRead,
    PendingAdd,
    PendingChange,
    PendingDelete,
    PendingDeleteAll,
    PendingPriority,
    PendingGroup
  };
  struct Pending {
    PendingKind kind = PendingNone;
    uint16_t number = 0;
    uint16_t target = 0;
    uint16_t group = 0;
    uint16_t priorMode = 0;
    qlp::WaypointEntry point{};
  };
  PointCommand Send(PendingKind kind, int32_t command, int32_t first, int32_t second);

  uint16_t mode_ = kPointsNone;
  uint16_t selected_ = 0;
  uint16_t targetPriority_ = 0;
  uint16_t pendingGroup_ = 0;
  qlp::WaypointEntry working_{};
  Pending pending_;
};

}  // namespace konsol
