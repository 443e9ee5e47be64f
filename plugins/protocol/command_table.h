#pragma once
// ProtocolCommandTable: command id -> reply time-out and builder.
#include <cstdint>

#include "plugins/protocol/commands.h"
#include "plugins/protocol/protocol.h"

namespace kn {

// Returns the encoded length, 0 when the builder refuses.
typedef int (*CommandBuilder)(ProtocolContext* context, const void* param);

struct CommandRow {
  int32_t id;
  int32_t timeout;  // ms; 0 = no reply awaited
  CommandBuilder build;
};

// The row of a command id, or null for an id outside the table.
const CommandRow* FindCommand(int id);

}  // namespace kn
