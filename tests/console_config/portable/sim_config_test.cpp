// The simulated unit's configuration store against the protocol plug-in's codec: what the
// console writes the unit takes with its own parser, and what the unit answers the console
// decodes, field for field.
#include "tests/sim/sim_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "console/config/config_rules.h"
#include "plugins/protocol/commands.h"
#include "plugins/protocol/parameter_image.h"
#include "plugins/protocol/protocol.h"

namespace {

using namespace kn;
using Bytes = std::vector<uint8_t>;

// The payload of the frame the plug-in built (no key: not encrypted).
Bytes Payload(const FrameDescriptor* d) {
  Bytes m;
  for (int i = 1; i < d->length - 1; ++i)
    m.push_back(d->bytes[i] == 0x10 ? uint8_t(d->bytes[++i] - 0x20) : d->bytes[i]);
  return m.size() >= 8 ? Bytes(m.begin() + 6, m.end() - 2) : Bytes();
}

// Every console parameter set to a value of its own (texts short of their limits).
Bytes RichImage() {
  Bytes image(kConfigImageSize, 0);
  for (int id = 0; id < kConfigParameterCount; ++id) {
    image[size_t(id / 8)] = uint8_t(image[size_t(id / 8)] | (1u << (id % 8)));
    const ConfigField& f = ConfigFieldOf(id);
    switch (f.type) {
      case FieldType::None:
        break;
      case FieldType::Text: {
        std::string t = "t" + std::to_string(id);
        std::memcpy(image.data() + f.offset, t.data(), std::min<size_t>(t.size(), f.width / 2));
        break;
      }
      case FieldType::Bit208:
      case FieldType::Bit64:
        if (id % 2) image[f.offset + f.bit / 8] = uint8_t(image[f.offset + f.bit / 8] | (1u << (f.bit % 8)));
        break;
      default:
        for (int i = 0; i < f.width; ++i) image[size_t(f.offset + i)] = uint8_t(id + 3 * i + 1);
        // On/off elements and the rows a unit keeps as 0 or 1.
        if ((f.offset >= 212 && f.offset <= 313) || f.store == StoreRule::OneOrZero) image[f.offset] = uint8_t(id % 2);
        break;
    }
  }
  image[211] = 102;
  image[192] = 0xA5;  // a key
  return image;
}

TEST(SimConfig, TakesTheConsolesWriteAndAnswersWhatTheConsoleDecodes) {
  std::unique_ptr<ProtocolContext, void (*)(ProtocolContext*)> context(ProtocolCreate(nullptr, nullptr, nullptr, nullptr),
                                                                     [](ProtocolContext* p) { ProtocolDestroy(p); });
  ProtocolContext* c = context.get();
  c->capability[5] = 1;  // a unit whose parameter 60 is reported
  const Bytes image = RichImage();
  const FrameDescriptor* d = ProtocolBuildCommand(c, CmdWriteParameters, image.data());
  ASSERT_GT(d->length, 0);
  kn_sim::SimConfig sim{kn_sim::UnitConfig()};
  ASSERT_TRUE(sim.TakeWrite(Payload(d)));
  Bytes store = sim.Store();

  kn_test::TestImages t;
  t.edit = image;
  t.read = store;
  for (int id = 0; id < kConfigParameterCount; ++id)
    EXPECT_FALSE(ConfigParameterDiffers(t.View(), id)) << "written parameter " << id;

  Bytes reply = sim.ReadPayload();
  Bytes decoded(kConfigImageSize, 0);
  DecodeParameterSet(c, reply.data(), int(reply.size()), decoded.data());
  t.edit = decoded;
  for (int id = 0; id < kConfigParameterCount; ++id) {
    if (id == 0 || id == 3) continue;  // read back as set-or-not flags
    EXPECT_FALSE(ConfigParameterDiffers(t.View(), id)) << "read parameter " << id;
    EXPECT_TRUE(HasPresenceBit(decoded.data(), id) || id == 238) << "reported parameter " << id;
  }
  EXPECT_EQ(decoded[160], 1);  // a password is set: the flag

  // A write cut short, or of an id the unit does not know, changes nothing.
  Bytes cut = Payload(d);
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(sim.TakeWrite(cut));
  EXPECT_FALSE(sim.TakeWrite({99, 1}));
  EXPECT_EQ(sim.Store(), store);
}

}  // namespace
