#pragma once
// Posting WM_USER+100 to registered dialogs.
#include <windows.h>

#include "console/core/window_registry.h"

namespace kn {

// The window of a registered dialog object; given by whoever owns the dialog class.
using DialogWindowFn = HWND (*)(void* dialog);

class WindowPostSink : public NotifySink {
 public:
  explicit WindowPostSink(DialogWindowFn windowOf) : windowOf_(windowOf) {}
  void* WindowOf(void* dialog) override { return windowOf_ ? windowOf_(dialog) : nullptr; }
  int Post(void* window, int code, uint8_t* copy) override;

 private:
  DialogWindowFn windowOf_;
};

}  // namespace kn
