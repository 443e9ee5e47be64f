#pragma once
// What an online configuration page or event selection sends, and what the unit's
// confirmations then apply: only what that write sent, so a page opened before an earlier
// write was confirmed (or a re-read, a reset) neither loses nor takes over other changes.
// Callers must not hold the unit-state lock: the library is called outside it.
#include <cstdint>

#include "legacy/console/unit_state.h"
#include "legacy/qlp_protocol/config_image.h"

namespace konsol {

constexpr int32_t kCommandWriteConfig = 5;
constexpr int32_t kCommandEventMask = 31;

// A result the library refused (not open, busy, bad argument): nothing was sent.
constexpr bool IsCommandRefused(int32_t result) { return result < 0; }

struct PageWriteResult {
  int32_t config = 0;
  bool maskSent = false;
  int32_t mask = 0;
  bool Refused() const { return IsCommandRefused(config) || (maskSent && IsCommandRefused(mask)); }
};
// Command 5 with the page's opening copy as the old image (the library sends the fields that
// differ), then command 31 when the two event masks differ. A refused command 5 sends no 31.
PageWriteResult WriteConfigurationPage(const qlp::ConfigImage& opened, const qlp::ConfigImage& edited);

// Command 31 with the mask of image; asked: the event selection's (confirmed with 416).
int32_t SendEventMask(const qlp::ConfigImage& image, bool asked);

// The defaults reset: command 5 with no images.
int32_t ResetToDefaults();

// On 1137, with the lock held: the pending page write's changed fields go into
// UnitConfigImage. Without one nothing is applied.
void ConfirmConfigWrite(UnitState& state);

}  // namespace konsol
