#include "plugins/protocol/command_table.h"

#include "common/bytes.h"

namespace kn {
namespace {

int BuildAck(ProtocolContext* c, const void* param) {
  uint8_t* p = BeginMessage(c, MsgAck);
  Put16(p, param ? Load<uint16_t>(param, 0) : 0);
  return FinishMessage(c, 2);
}

constexpr int kEndId = 51;

const CommandRow kCommandTable[] = {
    {0, 0, BuildAck},
    {kEndId, 0, nullptr},
};

}  // namespace

const CommandRow* FindCommand(int id) {
  for (const CommandRow* row = kCommandTable; row->id != kEndId; ++row)
    if (row->id == id) return row;
  return nullptr;
}

}  // namespace kn
