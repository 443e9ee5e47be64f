#include "legacy/console/points/point_list.h"

#include <algorithm>
#include <cstdio>

#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {

std::u16string Widen(const char* s) {
  std::u16string out;
  while (*s) out += char16_t(static_cast<unsigned char>(*s++));
  return out;
}

std::u16string Decimal(int32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(v));
  return Widen(text);
}

}  // namespace

uint8_t PointMenuState(uint16_t mode, uint16_t count) {
  switch (mode) {
    case kPointsNone:
      return kMenuNew | kMenuGroup | kMenuOpen;
    case kPointsReady: {
      uint8_t items = kMenuEdit | kMenuDelete | kMenuDeleteAll | kMenuGroup | kMenuOpen | kMenuSaveAs;
      if (count < kMaxWaypointEntries) items |= kMenuNew;
      if (count != 1) items |= kMenuPriority;
      return items;
    }
    default:
      return 0;
  }
}

std::u16string FormatPointCoordinate(int32_t value) {
  const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%06lld", value < 0 ? "-" : "", static_cast<long long>(magnitude / 1000000),
                static_cast<long long>(magnitude % 1000000));
  return Widen(text);
}

std::array<std::u16string, 6> PointRowTexts(const qlp::WaypointEntry& e) {
  return {Decimal(e.field[0]),
          Decimal(e.field[1]),
          FormatPointCoordinate(e.field[2]),
          FormatPointCoordinate(e.field[3]),
          FormatPointCoordinate(e.field[4]),
          FormatPointCoordinate(e.field[5])};
}

PointCommand PointList::Send(PendingKind kind, int32_t command, int32_t first, int32_t second) {
  pending_.kind = kind;
  pending_.number = uint16_t(first);
  pending_.target = uint16_t(second);
  return {command, first, second, pending_.group};
}

PointCommand PointList::Start() {
  *this = PointList();
  mode_ = kPointsReading;
  pending_.priorMode = kPointsNone;
  return Send(PendingRead, 14, 0, 0);
}

void PointList::Select(const WaypointTable& table, int row) {
  if (row >= 0 && row < table.count) selected_ = uint16_t(row + 1);
}

bool PointList::BeginEditor(bool edit) {
  if (Busy() || mode_ == kPointsReading || mode_ == kPointsWriting) return false;
  if (edit && selected_ == 0) return false;
  mode_ = edit ? kPointsEditing : kPointsAdding;
  return true;
}

void PointList::EditorCancelled(const WaypointTable& table) { mode_ = table.count ? kPointsReady : kPointsNone; }

PointCommand PointList::EditorSaved() {
  const bool edit = mode_ == kPointsEditing;
  pending_.priorMode = uint16_t(edit || selected_ ? kPointsReady : kPointsNone);
  pending_.point = working_;
  mode_ = kPointsWriting;
  return Send(edit ? PendingChange : PendingAdd, 15, edit ? selected_ : 0, 0);
}

std::optional<PointCommand> PointList::Delete(const WaypointTable& table) {
  if (Busy() || mode_ != kPointsReady || selected_ == 0 || selected_ > table.count) return std::nullopt;
  pending_.priorMode = mode_;
  return Send(PendingDelete, 16, selected_, 0);
}

std::optional<PointCommand> PointList::DeleteAll(const WaypointTable& table) {
  if (Busy() || mode_ != kPointsReady || table.count == 0) return std::nullopt;
  pending_.priorMode = mode_;
  return Send(PendingDeleteAll, 16, 0, 0);
}

std::optional<PointCommand> PointList::Priority(const WaypointTable& table, int32_t target) {
  if (Busy() || mode_ != kPointsReady || selected_ == 0 || target < 1 || target > table.count) return std::nullopt;
  if (target == selected_) return std::nullopt;
  targetPriority_ = uint16_t(target);
  pending_.priorMode = mode_;
  return Send(PendingPriority, 17, selected_, target);
}

std::optional<PointCommand> PointList::Group(const WaypointTable& table, uint16_t group) {
  if (Busy() || (mode_ != kPointsReady && mode_ != kPointsNone) || group == table.second) return std::nullopt;
  pendingGroup_ = group;
  pending_.group = group;
  pending_.priorMode = mode_;
  return Send(PendingGroup, 18, 0, 0);
}

void PointList::StartLoad() {
  pending_.priorMode = mode_;
  mode_ = kPointsLoading;
}

PointCommand PointList::LoadPoint(const qlp::WaypointEntry& entry) {
  working_ = entry;
  pending_.point = entry;
  return Send(PendingAdd, 15, 0, 0);
}

PointReplyOutcome PointList::EndLoad() {
  pending_ = Pending();
  mode_ = kPointsReady;
  PointReplyOutcome out;
  out.applied = true;
  out.message = IDS_POINT_FILE_LOADED;
  out.fill = out.menu = true;
  return out;
}

void PointList::Refused() {
  mode_ = pending_.priorMode;
  pending_ = Pending();
}

void PointList::Failed() {
  // The mode stays: a write that never completed keeps the menu greyed; a load stops.
  pending_ = Pending();
}

PointReplyOutcome PointList::OnReply(WaypointTable& t, uint32_t notification) {
  PointReplyOutcome out;
  const Pending p = pending_;
  const bool loading = mode_ == kPointsLoading;
  auto expect = [&](PendingKind kind) { return p.kind == kind; };
  if (t.count > kMaxWaypointEntries) t.count = uint16_t(kMaxWaypointEntries);
  switch (notification) {
    case 1138:
      if (!expect(PendingRead)) return out;
      selected_ = t.count ? 1 : 0;
      mode_ = t.count ? kPointsReady : kPointsNone;
      break;
    case 1139:
      if (!expect(PendingAdd)) return out;
      if (t.count < kMaxWaypointEntries) {
        t.entries[t.count++] = p.point;
        selected_ = t.count;
      }
      if (loading) {
        pending_ = Pending();
        pending_.priorMode = kPointsReady;
        out.applied = out.fill = out.nextFilePoint = true;
        return out;
      }
      mode_ = kPointsReady;
      out.message = IDS_POINT_ADDED;
      break;
    case 1140:
      if (!expect(PendingChange)) return out;
      if (p.number >= 1 && p.number <= t.count) t.entries[p.number - 1] = p.point;
      selected_ = p.number;
      mode_ = kPointsReady;
      out.message = IDS_POINT_CHANGED;
      break;
    case 1141:
      if (!expect(PendingDelete)) return out;
      if (p.number >= 1 && p.number <= t.count) {
        std::copy(t.entries + p.number, t.entries + t.count, t.entries + p.number - 1);
        --t.count;
      }
      selected_ = p.number;
      if (t.count == 0) {
        mode_ = kPointsNone;
        selected_ = 0;
      } else if (selected_ > t.count) {
        selected_ = t.count;
      }
      out.message = IDS_GROUP_DELETED;
      break;
    case 1142:
      if (!expect(PendingDeleteAll)) return out;
      t.count = 0;
      mode_ = kPointsNone;
      selected_ = 0;
      out.message = IDS_GROUP_DELETED;
      break;
    case 1143: {
      if (!expect(PendingPriority)) return out;
      const uint16_t from = p.number, to = p.target;
      if (from >= 1 && from <= t.count && to >= 1 && to <= t.count) {
        qlp::WaypointEntry* e = t.entries;
        if (from < to)
          std::rotate(e + from - 1, e + from, e + to);
        else
          std::rotate(e + to - 1, e + from - 1, e + from);
        selected_ = to;
      }
      pending_ = Pending();
      out.applied = out.fill = true;
      out.message = IDS_PRIORITY_SET;
      return out;
    }
    case 1144:
      if (!expect(PendingGroup)) return out;
      t.second = p.group;
      pending_ = Pending();
      out.applied = true;
      out.message = IDS_POINT_GROUP_SET;
      return out;
    default:
      return out;
  }
  pending_ = Pending();
  out.applied = out.fill = out.menu = true;
  return out;
}

}  // namespace konsol
