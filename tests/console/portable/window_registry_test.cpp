/*
 * Checks the list that maps dialog ids to open dialogs and the notifications sent through it. A
 * dialog is registered under an id, NotifyWindowIn picks the first entry with that id, asks the
 * sink for its window and posts a heap copy of the data. BroadcastNotifyIn posts to every entry
 * instead. RecordingSink plays the receiving side: it stores what arrives and frees the copy. The
 * list needs its elementSize set before anything can be registered.
 */
#include "console/core/window_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "console/core/notify_codes.h"

using namespace kn;

namespace {

// Windows are the dialog objects' addresses plus one; posts are recorded with their copy,
// which the test, as the receiver, frees.
struct Posted {
  void* window;
  int code;
  std::vector<uint8_t> bytes;
  bool isNull;
  std::chrono::steady_clock::time_point at;
};

class RecordingSink : public NotifySink {
 public:
  std::vector<Posted> posts;
  void* WindowOf(void* dialog) override { return static_cast<char*>(dialog) + 1; }
  // Post is not told the length of the copy, so a test that sends data must set lastLength first.
  // NotifyWindowIn hands back the 1 returned here, and 0 when nobody has the id.
  int Post(void* window, int code, uint8_t* copy) override {
    Posted p{window, code, {}, copy == nullptr, std::chrono::steady_clock::now()};
    if (copy) {
      p.bytes.assign(copy, copy + lastLength);
      lastCopy = copy;
      delete[] copy;  // the receiver owns it; ASan checks new[] / delete[] pairing
    }
    posts.push_back(p);
    return 1;
  }
  size_t lastLength = 0;
  // The memory is already freed when a test looks at this, so it serves only as an address to
  // compare and must not be read through.
  const uint8_t* lastCopy = nullptr;
};

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    ListInit(&list);
    list.elementSize = sizeof(WindowEntry);
  }
  void TearDown() override { ListFree(&list); }
  LockedList list;
  RecordingSink sink;
  // Only the addresses of these matter: they stand in for dialog objects.
  char dialogA = 0, dialogB = 0, dialogC = 0;
  void* Win(char& d) { return &d + 1; }
};

TEST_F(Registry, FirstRegisteredDialogOfAnIdReceives) {
  RegisterWindowIn(list, &dialogC, 133);
  RegisterWindowIn(list, &dialogA, 102);
  RegisterWindowIn(list, &dialogB, 102);
  // On a little-endian machine the low byte comes first, so the bytes arrive as 4, 3, 2, 1.
  const int32_t linkId = 0x01020304;
  sink.lastLength = 4;
  EXPECT_EQ(NotifyWindowIn(list, sink, 102, NotifyDeviceInfo, &linkId, 4), 1);
  ASSERT_EQ(sink.posts.size(), 1u);
  EXPECT_EQ(sink.posts[0].window, Win(dialogA));
  EXPECT_EQ(sink.posts[0].code, NotifyDeviceInfo);
  EXPECT_EQ(sink.posts[0].bytes, (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_NE(sink.lastCopy, reinterpret_cast<const uint8_t*>(&linkId));  // a copy, not the data

  // After the first one leaves, the second one receives.
  EXPECT_EQ(UnregisterWindowIn(list, &dialogA, 102), 0);
  NotifyWindowIn(list, sink, 102, NotifyDeviceInfo, &linkId, 4);
  ASSERT_EQ(sink.posts.size(), 2u);
  EXPECT_EQ(sink.posts[1].window, Win(dialogB));
}

TEST_F(Registry, UnregisterRemovesTheClosingDialogNotTheFirstWithItsId) {
  RegisterWindowIn(list, &dialogA, 102);
  RegisterWindowIn(list, &dialogB, 102);
  // The later dialog closes first: the earlier one must stay registered.
  EXPECT_EQ(UnregisterWindowIn(list, &dialogB, 102), 0);
  // Removal has to match both the dialog and the id. Matching the id alone would have taken out
  // dialogA, which was registered first.
  EXPECT_EQ(list.count, 1);
  NotifyWindowIn(list, sink, 102, NotifyLinkLost, nullptr, 0);
  ASSERT_EQ(sink.posts.size(), 1u);
  EXPECT_EQ(sink.posts[0].window, Win(dialogA));
  // Not registered (or under another id): nothing removed.
  EXPECT_EQ(UnregisterWindowIn(list, &dialogB, 102), -1);
  EXPECT_EQ(UnregisterWindowIn(list, &dialogA, 133), -1);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(UnregisterWindowIn(list, &dialogA, 102), 0);
  EXPECT_EQ(list.count, 0);
}

TEST_F(Registry, NoDialogWithTheIdMeansNoPostAndNoCopy) {
  RegisterWindowIn(list, &dialogA, 102);
  uint8_t data[8] = {1};
  EXPECT_EQ(NotifyWindowIn(list, sink, 159, NotifyBenchDone, data, 8), 0);
  EXPECT_TRUE(sink.posts.empty());
  EXPECT_EQ(sink.lastCopy, nullptr);
}

TEST_F(Registry, LengthZeroGivesNullData) {
  RegisterWindowIn(list, &dialogA, 160);
  // The pointer is valid here, so it is the length of 0 alone that turns the posted data into
  // null.
  uint8_t data[4] = {9, 9, 9, 9};
  NotifyWindowIn(list, sink, 160, NotifyScanDone, data, 0);
  NotifyWindowIn(list, sink, 160, NotifyScanDone, nullptr, 0);
  ASSERT_EQ(sink.posts.size(), 2u);
  EXPECT_TRUE(sink.posts[0].isNull);
  EXPECT_TRUE(sink.posts[1].isNull);
}

TEST_F(Registry, RegisteringNeedsTheElementSize) {
  list.elementSize = 0;  // before start-up sets it
  EXPECT_EQ(RegisterWindowIn(list, &dialogA, 102), -1);
  EXPECT_EQ(list.count, 0);
}

TEST_F(Registry, BroadcastReachesEveryDialogSpacedOut) {
  RegisterWindowIn(list, &dialogA, 102);
  RegisterWindowIn(list, &dialogB, 102);
  RegisterWindowIn(list, &dialogC, 133);
  // Two dialogs share id 102, and both must be reached, in the order of registration.
  BroadcastNotifyIn(list, sink);
  ASSERT_EQ(sink.posts.size(), 3u);
  const void* expected[] = {Win(dialogA), Win(dialogB), Win(dialogC)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sink.posts[i].window, expected[i]);
    EXPECT_EQ(sink.posts[i].code, NotifyLinkGone);
    EXPECT_TRUE(sink.posts[i].isNull);
  }
  // Three posts have two gaps between them, which must add up to at least 19 ms.
  EXPECT_GE(sink.posts[2].at - sink.posts[0].at, std::chrono::milliseconds(19));
}

}  // namespace
