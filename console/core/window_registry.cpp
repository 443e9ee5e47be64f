/*
 * Keeps a locked list of dialogs by id and delivers notifications to their windows through a
 * replaceable sink. The functions ending in In work on any registry and sink, and the others apply
 * them to g_console and the installed sink. Windows are looked up under the list lock but posted
 * to after it is released, so posting never holds up registration.
 */
#include "console/core/window_registry.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "console/core/console_state.h"
#include "console/core/notify_codes.h"

namespace kn {

namespace {
NotifySink* g_sink = nullptr;

WindowEntry EntryOf(ListNode* node) {
  WindowEntry e;
  // Copied out by value, so callers do not depend on the node after it is unlinked.
  std::memcpy(&e, ListPayload(node), sizeof e);
  return e;
}
}  // namespace

int RegisterWindowIn(LockedList& registry, void* dialog, int32_t id) {
  WindowEntry e{dialog, id};
  return ListAppend(&registry, &e);
}

int UnregisterWindowIn(LockedList& registry, void* dialog, int32_t id) {
  ListGuard hold(&registry);
  for (ListNode* node = registry.head; node; node = node->next) {
    WindowEntry e = EntryOf(node);
    // Both id and dialog must match, so another dialog under the same id is left alone. Only the
    // first match goes: a pair registered twice needs two calls.
    if (e.id == id && e.dialog == dialog) return ListUnlink(node, &registry);
  }
  return -1;
}

int NotifyWindowIn(LockedList& registry, NotifySink& sink, int32_t id, int code, const void* data, int n) {
  void* window = nullptr;
  bool found = false;
  {
    // A walk of its own under the lock: the shared cursor belongs to nobody in particular.
    ListGuard hold(&registry);
    for (ListNode* node = registry.head; node; node = node->next) {
      WindowEntry e = EntryOf(node);
      if (e.id == id) {
        // Read while the lock is held, so the entry cannot be unregistered between finding it and
        // asking for its window. With several dialogs under one id, the first in the list receives
        // the message.
        window = sink.WindowOf(e.dialog);
        found = true;
        break;
      }
    }
  }
  if (!found) return 0;
  uint8_t* copy = nullptr;
  if (n > 0 && data) {
    // The receiver may handle the message after the caller's data is gone, so it gets a copy of
    // its own. Ownership passes on with Post.
    copy = new uint8_t[size_t(n)];
    std::memcpy(copy, data, size_t(n));
  }
  return sink.Post(window, code, copy);
}

void BroadcastNotifyIn(LockedList& registry, NotifySink& sink) {
  std::vector<void*> windows;
  {
    ListGuard hold(&registry);
    for (ListNode* node = registry.head; node; node = node->next)
      windows.push_back(sink.WindowOf(EntryOf(node).dialog));
  }
  for (size_t i = 0; i < windows.size(); ++i) {
    // The pause falls between posts, not before the first: three windows take about 20 ms in all.
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sink.Post(windows[i], NotifyLinkGone, nullptr);
  }
}

// The pointer is kept, not owned, so the sink must outlive its use. Until one is set, NotifyWindow
// returns 0 and BroadcastNotify does nothing.
void SetNotifySink(NotifySink* sink) { g_sink = sink; }

int RegisterWindow(void* dialog, int32_t id) { return RegisterWindowIn(g_console.WindowRegistry, dialog, id); }
int UnregisterWindow(void* dialog, int32_t id) { return UnregisterWindowIn(g_console.WindowRegistry, dialog, id); }

int NotifyWindow(int32_t id, int code, const void* data, int n) {
  if (!g_sink) return 0;
  return NotifyWindowIn(g_console.WindowRegistry, *g_sink, id, code, data, n);
}

void BroadcastNotify() {
  if (g_sink) BroadcastNotifyIn(g_console.WindowRegistry, *g_sink);
}

}  // namespace kn
