#include "console/core/win/notify_win.h"

#include "framework/notify.h"

namespace kn {

int WindowPostSink::Post(void* window, int code, uint8_t* copy) {
  return fw::PostNotify(static_cast<HWND>(window), WPARAM(code), copy);
}

}  // namespace kn
