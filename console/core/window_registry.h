#pragma once
// Every open dialog of the console is entered in WindowRegistry under its template id;
// threads other than the user-interface thread reach a dialog only through NotifyWindow
// and BroadcastNotify, which post to it.
#include <cstdint>

#include "common/locked_list.h"

namespace kn {

struct WindowEntry {
  void* dialog;
  int32_t id;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(WindowEntry) == 8);
#endif

// How the registry reaches windows: the window of a dialog object (read under the
// registry lock) and the post itself (made without any list lock).
class NotifySink {
 public:
  virtual ~NotifySink() = default;
  virtual void* WindowOf(void* dialog) = 0;
  // Posts code with the copy (array new, or null); the receiver frees it. On failure
  // the sink frees the copy.
  virtual int Post(void* window, int code, uint8_t* copy) = 0;
};

int RegisterWindowIn(LockedList& registry, void* dialog, int32_t id);
// Removes the entry of this dialog under this id. -1 when it has none.
int UnregisterWindowIn(LockedList& registry, void* dialog, int32_t id);
// Posts to the first dialog registered under id; 0 without posting when there is none.
int NotifyWindowIn(LockedList& registry, NotifySink& sink, int32_t id, int code, const void* data, int n);
// Posts NotifyLinkGone to every registered dialog, 10 ms apart.
void BroadcastNotifyIn(LockedList& registry, NotifySink& sink);

// The same on g_console.WindowRegistry with the installed sink.
int RegisterWindow(void* dialog, int32_t id);
int UnregisterWindow(void* dialog, int32_t id);
int NotifyWindow(int32_t id, int code, const void* data, int n);
void BroadcastNotify();
// The Windows shell installs the sink that posts WM_USER+100.
void SetNotifySink(NotifySink* sink);

}  // namespace kn
