/*
 * Sends page writes and event masks to the library and records each in the unit state for its
 * later confirmation. The record is made before the send, so a confirmation that arrives during
 * the call finds it, and a refusal withdraws the pending flag. The lock is taken in short scopes
 * that end before the library is called.
 */
#include "legacy/console/config/page_write.h"

#include <cstring>

#include "legacy/console/binding.h"
#include "legacy/console/config/config_file.h"
#include "legacy/qlp_protocol/param_write.h"

namespace konsol {
namespace {

static_assert(sizeof(UnitState::eventMaskSent) == kEventMaskBytes);

int32_t Send(int32_t command, void* argument) {
  const ProtocolExports& e = BoundExports();
  return e.sendCommand ? e.sendCommand(command, argument) : qlp::LERR_NOT_OPEN;
}

}  // namespace

PageWriteResult WriteConfigurationPage(const qlp::ConfigImage& opened, const qlp::ConfigImage& edited) {
  PageWriteResult r;
  {
    UnitStateGuard s;
    s->configWriteOpened = opened;
    s->configWriteSent = edited;
    s->configWritePending = 1;
  }
  r.config = WriteConfiguration(&opened, &edited);
  // Returns before the mask is sent, so a refused page changes nothing on the unit.
  if (IsCommandRefused(r.config)) {
    UnitStateGuard s;
    s->configWritePending = 0;
    return r;
  }
  if (EventMasksDiffer(opened, edited)) {
    r.maskSent = true;
    r.mask = SendEventMask(edited, false);
  }
  return r;
}

int32_t SendEventMask(const qlp::ConfigImage& image, bool asked) {
  uint8_t mask[kEventMaskBytes];
  std::memcpy(mask, image.bytes + kEventMaskOffset, sizeof mask);
  {
    UnitStateGuard s;
    s->eventMaskAsked = asked ? 1 : 0;
    std::memcpy(s->eventMaskSent, mask, sizeof mask);
    s->eventMaskPending = 1;
  }
  const int32_t result = Send(kCommandEventMask, mask);
  if (IsCommandRefused(result)) {
    UnitStateGuard s;
    s->eventMaskPending = 0;
  }
  return result;
}

// Records no pending write, so there is no page of its own for ConfirmConfigWrite to apply.
int32_t ResetToDefaults() {
  qlp::ConfigWriteRecord record{};
  return Send(kCommandWriteConfig, &record);
}

void ConfirmConfigWrite(UnitState& s) {
  if (!s.configWritePending) return;
  // Compares opened with sent and leaves other fields of the current image alone. Clearing the
  // flag afterwards makes a second confirmation do nothing.
  ApplyWrittenFields(s.configWriteOpened, s.configWriteSent, s.unitConfigImage);
  s.configWritePending = 0;
}

}  // namespace konsol
