#include "legacy/console/unit_state.h"

#include <cstring>
#include <new>

namespace konsol {
namespace {
std::recursive_mutex g_lock;
UnitState* State() {
  // Lives to process exit; made once, before any thread can call.
  static UnitState* state = [] {
    auto* s = new UnitState;
    ResetUnitState(*s);
    return s;
  }();
  return state;
}
}  // namespace

void ResetUnitState(UnitState& state) {
  std::memset(&state, 0, sizeof state);
  std::memset(state.expanderMasks, 0xFF, sizeof state.expanderMasks);
  state.modelIndex = kUnknownModel;
}

void ClearForMainWindow(UnitState& state) {
  std::memset(&state.unitConfigImage, 0, sizeof state.unitConfigImage);
  std::memset(state.unitInfoCopy, 0, sizeof state.unitInfoCopy);
  std::memset(&state.positionTextCopy, 0, sizeof state.positionTextCopy);
  std::memset(&state.accessoryIdLists, 0, sizeof state.accessoryIdLists);
}

UnitStateGuard::UnitStateGuard() : hold_(g_lock), state_(State()) {}
std::recursive_mutex& UnitStateLock() { return g_lock; }
UnitState& UnitStateUnlocked() { return *State(); }

void DialogSlotBinder::Set(WindowHandle window) {
  UnitStateGuard s;
  s->dialogSlots[slot_] = window;
  window_ = window;
}

void DialogSlotBinder::Clear() {
  if (!window_) return;
  UnitStateGuard s;
  // Another window of the same dialog may have taken the slot since.
  if (s->dialogSlots[slot_] == window_) s->dialogSlots[slot_] = nullptr;
  window_ = nullptr;
}

}  // namespace konsol
