// An online page's write and the unit's confirmations: what is sent, and that 1137 and event
// 41 apply what that write sent, not what the working copy holds by then.
#include "legacy/console/config/page_write.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/bytes.h"
#include "legacy/console/binding.h"
#include "legacy/console/config/config_file.h"
#include "legacy/console/routing.h"
#include "legacy/qlp_protocol/param_write.h"

namespace konsol {
namespace {

// Page writes, event masks and the defaults reset are sent into a recorder that stands in for the
// protocol library, and the unit's answer is then played by calling the confirmation code
// directly. The recorder copies each argument and returns g_result, so one variable decides
// whether a send is accepted or refused. The checks compare what was recorded with the shared unit
// state, which is reached through UnitStateGuard. The tests release that guard before they call a
// function that sends.
struct Sent {
  int32_t command = 0;
  bool noImages = false;
  qlp::ConfigImage oldImage{}, newImage{};
  std::vector<uint8_t> mask;
};
std::vector<Sent> g_sent;
int32_t g_result = 0;

// Copies the images themselves, not the record's pointers, so the checks can run after the sender
// has returned. An image pointer may be null; its copy then stays zero-filled, and noImages is
// true only when both are null.
int32_t QLP_STDCALL Record(int32_t command, void* argument) {
  Sent s;
  s.command = command;
  if (command == kCommandWriteConfig) {
    const auto* r = static_cast<const qlp::ConfigWriteRecord*>(argument);
    s.noImages = !r->oldImage && !r->newImage;
    if (r->oldImage) s.oldImage = *r->oldImage;
    if (r->newImage) s.newImage = *r->newImage;
  } else if (command == kCommandEventMask) {
    const uint8_t* p = static_cast<const uint8_t*>(argument);
    s.mask.assign(p, p + kEventMaskBytes);
  }
  g_sent.push_back(s);
  return g_result;
}

// The fields touch without overlapping: byte 684, bytes 685 to 686, bytes 687 to 688.
constexpr size_t kAck = 684, kCheck = 685, kReread = 687;  // a u8 and two u16 fields

class PageWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    g_result = 0;
    ProtocolExports e;
    e.sendCommand = Record;
    SetBoundExports(e);
    UnitStateGuard s;
    ResetUnitState(*s);
    s->mainWindow = &g_sent;  // any window: the routing posts only to one
    s->unitConfigImage.bytes[kAck] = 4;
    // Copied after byte 684 is set, so both copies start out equal.
    s->workingConfigImage = s->unitConfigImage;
  }
  void TearDown() override { SetBoundExports({}); }
};

TEST_F(PageWrite, TheConfirmationAppliesThePagesOwnChangesOnly) {
  qlp::ConfigImage opened, edited;
  {
    UnitStateGuard s;
    opened = s->unitConfigImage;
  }
  edited = opened;
  edited.bytes[kAck] = 7;
  const PageWriteResult r = WriteConfigurationPage(opened, edited);
  EXPECT_FALSE(r.Refused());
  EXPECT_FALSE(r.maskSent);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].oldImage.bytes[kAck], 4);
  EXPECT_EQ(g_sent[0].newImage.bytes[kAck], 7);
  UnitStateGuard s;
  kn::Put16(s->workingConfigImage.bytes + kCheck, 30);  // a later page's unsent edit
  kn::Put16(s->unitConfigImage.bytes + kReread, 99);    // a re-read meanwhile
  // Only byte 684 differs between the two images sent (4 to 7), so only its item is applied.
  // Copying the whole sent image would turn the 99 back to 0, and copying the working image would
  // bring in the unsent 30.
  ConfirmConfigWrite(*s);
  EXPECT_EQ(s->unitConfigImage.bytes[kAck], 7);
  EXPECT_EQ(kn::Get16(s->unitConfigImage.bytes + kCheck), 0);
  EXPECT_EQ(kn::Get16(s->unitConfigImage.bytes + kReread), 99);
  EXPECT_EQ(s->configWritePending, 0);
  s->unitConfigImage.bytes[kAck] = 1;
  ConfirmConfigWrite(*s);  // a second confirmation has nothing to apply
  EXPECT_EQ(s->unitConfigImage.bytes[kAck], 1);
}

TEST_F(PageWrite, TheConfirmationTakesTheWholeWriteItemAsTheUnitDoes) {
  qlp::ConfigImage opened{}, edited{};
  edited.bytes[kAck] = 7;  // 684 and 685 go in one item
  kn::Put16(edited.bytes + kCheck, 12);
  opened = edited;
  opened.bytes[kAck] = 4;
  UnitStateGuard s;
  // The pending write is set up by hand. Bytes 685 to 686 hold 12 in both images, so a
  // confirmation that applied only differing bytes would leave the unit's copy at 40.
  s->configWriteOpened = opened;
  s->configWriteSent = edited;
  s->configWritePending = 1;
  kn::Put16(s->unitConfigImage.bytes + kCheck, 40);  // an earlier write's value
  ConfirmConfigWrite(*s);
  EXPECT_EQ(s->unitConfigImage.bytes[kAck], 7);
  EXPECT_EQ(kn::Get16(s->unitConfigImage.bytes + kCheck), 12) << "sent with the item";
}

TEST_F(PageWrite, TheMaskFollowsOnlyAChangedMaskAndARefusedWriteSendsNothingMore) {
  qlp::ConfigImage opened{}, edited{};
  SetEventDisabled(edited, 9, true);
  g_result = qlp::LERR_WRITE_PENDING;
  PageWriteResult r = WriteConfigurationPage(opened, edited);
  EXPECT_TRUE(r.Refused());
  EXPECT_FALSE(r.maskSent);
  // The recorder stores refused sends too, so a count of 1 proves that the mask was not even tried
  // after the refusal.
  EXPECT_EQ(g_sent.size(), 1u);
  {
    UnitStateGuard s;
    EXPECT_EQ(s->configWritePending, 0);
  }
  g_result = 0;
  g_sent.clear();
  r = WriteConfigurationPage(opened, edited);
  EXPECT_FALSE(r.Refused());
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[1].command, kCommandEventMask);
  EXPECT_EQ(g_sent[1].mask[1], 0x01);  // event 9: byte 1, bit 0
  UnitStateGuard s;
  EXPECT_EQ(s->eventMaskAsked, 0);
  // Event 41 (no data from the library) confirms the mask sent, whatever the working
  // copy holds by now.
  SetEventDisabled(s->workingConfigImage, 2, true);
  const RoutedEvent routed = RouteLinkEvent(*s, 41, nullptr);
  EXPECT_EQ(routed.count, 0) << "416 only for the event selection";
  EXPECT_TRUE(IsEventDisabled(s->unitConfigImage, 9));
  EXPECT_FALSE(IsEventDisabled(s->unitConfigImage, 2));
}

TEST_F(PageWrite, TheEventSelectionAsksForItsMessageAndARefusalLeavesNothingPending) {
  qlp::ConfigImage image{};
  SetEventDisabled(image, 31, true);
  // The true argument sets eventMaskAsked, and event 41 then yields one routed message; the mask
  // sent along with a page leaves it 0 and yields none.
  EXPECT_EQ(SendEventMask(image, true), 0);
  {
    UnitStateGuard s;
    EXPECT_EQ(s->eventMaskAsked, 1);
    EXPECT_EQ(RouteLinkEvent(*s, 41, nullptr).count, 1);
    EXPECT_TRUE(IsEventDisabled(s->unitConfigImage, 31));
  }
  g_result = qlp::LERR_NOT_OPEN;
  EXPECT_TRUE(IsCommandRefused(SendEventMask(image, true)));
  UnitStateGuard s;
  EXPECT_EQ(s->eventMaskPending, 0);
}

TEST_F(PageWrite, DefaultsResetSendsARecordWithoutImages) {
  EXPECT_EQ(ResetToDefaults(), 0);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].command, kCommandWriteConfig);
  EXPECT_TRUE(g_sent[0].noImages);
}

}  // namespace
}  // namespace konsol
