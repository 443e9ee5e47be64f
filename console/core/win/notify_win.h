#pragma once
// Posting WM_USER+100 to registered dialogs.
#include <windows.h>

#include "console/core/window_registry.h"

class CWnd;

namespace kn {

// Posts to the window of a registered CWnd; a failed post frees the copy.
class WindowPostSink : public NotifySink {
 public:
  void* WindowOf(void* dialog) override;
  int Post(void* window, int code, uint8_t* copy) override;
};

// Dialogs register themselves as CWnd objects: their window is read when posting.
int RegisterWindow(CWnd* dialog, int32_t id);
int UnregisterWindow(CWnd* dialog, int32_t id);

// Once at program start: NotifyWindow and BroadcastNotify post WM_USER+100 (the receiving
// dialogs free the data).
void InstallWindowNotifications();

}  // namespace kn
