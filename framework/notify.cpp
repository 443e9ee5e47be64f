#include "framework/notify.h"

namespace fw {

BOOL PostNotify(HWND window, WPARAM code, uint8_t* copy) {
  BOOL ok = PostMessageW(window, kNotifyMessage, code, reinterpret_cast<LPARAM>(copy));
  if (!ok) delete[] copy;  // no receiver will free it
  return ok;
}

}  // namespace fw
