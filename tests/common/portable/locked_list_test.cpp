/*
 * Tests a doubly linked list that copies its elements, carries one shared cursor and guards itself
 * with a mutex. Tables of steps run through RunStep, and after each step the result, the whole
 * contents and the cursor are compared, so a broken link shows at the step that caused it.
 * Separate tests cover refused arguments, entries of differing size and locking by the thread that
 * already holds the lock. The last test lets writers and readers share one list. A list goes
 * through ListInit first, then needs elementSize set before ListAppend or ListInsertAt, and ends
 * with ListFree.
 */
#include "common/locked_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace kn;

namespace {

// Copies the bytes out, so the payload need not be aligned for an int32_t. The payload must hold
// at least four bytes.
int32_t Value(const void* payload) {
  int32_t v;
  std::memcpy(&v, payload, sizeof v);
  return v;
}

// Contents front to back, checking links, ends, count and both size words on the way.
std::string Contents(LockedList& list) {
  std::string out;
  // Starting from null also demands that the head has no predecessor and that an empty list has a
  // null tail.
  ListNode* prev = nullptr;
  int n = 0;
  for (ListNode* node = list.head; node; node = node->next) {
    EXPECT_EQ(node->prev, prev);
    EXPECT_EQ(node->size, node->sizeAgain);
    if (!out.empty()) out += ' ';
    out += std::to_string(Value(ListPayload(node)));
    prev = node;
    ++n;
  }
  EXPECT_EQ(list.tail, prev);
  EXPECT_EQ(list.count, n);
  return out;
}

// Since -1 means no cursor, the sequences use only positive element values.
int CursorValue(const LockedList& list) { return list.cursor ? Value(ListPayload(list.cursor)) : -1; }

// Gives null past the end, which lets UnlinkAt 5 on a one-node list test the refusal of a null
// node. A negative index gives the head.
ListNode* NodeAt(LockedList& list, int index) {
  ListNode* node = list.head;
  while (node && index-- > 0) node = node->next;
  return node;
}

enum class Op { Append, InsertAt, First, Next, GetAt, UnlinkCursor, UnlinkAt, Clear };

// One operation and the state it must leave behind. Fields that the operation does not use are 0.
struct Step {
  Op op;
  int arg;     // index for InsertAt/GetAt/UnlinkAt
  int value;   // element for Append/InsertAt
  int result;  // operation result; for First/Next/GetAt the payload's value, -1 for null
  const char* contents;
  int cursor;  // value under the cursor, -1 for none
};

int RunStep(LockedList& list, const Step& s) {
  // This local is gone when the function returns, so the later contents checks also prove that the
  // list took a copy.
  int32_t v = s.value;
  switch (s.op) {
    case Op::Append:
      return ListAppend(&list, &v);
    case Op::InsertAt:
      return ListInsertAt(&list, s.arg, &v);
    case Op::First: {
      void* p = ListFirst(&list);
      return p ? Value(p) : -1;
    }
    case Op::Next: {
      void* p = ListNext(&list);
      return p ? Value(p) : -1;
    }
    case Op::GetAt: {
      void* p = ListGetAt(&list, s.arg);
      return p ? Value(p) : -1;
    }
    case Op::UnlinkCursor:
      // With no cursor this passes null, and the list must answer -1 and stay unchanged.
      return ListUnlink(list.cursor, &list);
    case Op::UnlinkAt:
      return ListUnlink(NodeAt(list, s.arg), &list);
    case Op::Clear:
      return ListClear(&list);
  }
  // Reached only for a value outside Op; no step expects -2, so it would fail the test.
  return -2;
}

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

// Each sequence starts on an empty list. In the cursor unlink case the list is 1 2 3 with the
// cursor on 2: unlinking moves it to the next node, 3; unlinking 3, now the last, falls back to 1;
// unlinking 1 leaves no cursor. An insert index beyond the count appends, so index 5 on a list of
// one puts 20 at the end, while -1 is refused.
const Sequence kSequences[] = {
    {"InsertAtZeroOnEmptyThenBeyondCount",
     {{Op::InsertAt, 0, 10, 0, "10", 10},
      {Op::InsertAt, 5, 20, 0, "10 20", 20},
      {Op::InsertAt, 1, 15, 0, "10 15 20", 15},
      {Op::InsertAt, 0, 5, 0, "5 10 15 20", 5},
      {Op::InsertAt, 4, 25, 0, "5 10 15 20 25", 25}}},
    {"NextAtEndKeepsCursorOnLast",
     {{Op::Append, 0, 1, 0, "1", 1},
      {Op::Append, 0, 2, 0, "1 2", 2},
      {Op::First, 0, 0, 1, "1 2", 1},
      {Op::Next, 0, 0, 2, "1 2", 2},
      {Op::Next, 0, 0, -1, "1 2", 2},
      {Op::Next, 0, 0, -1, "1 2", 2},
      {Op::First, 0, 0, 1, "1 2", 1}}},
    {"FirstOnEmptyLeavesCursor",
     {{Op::First, 0, 0, -1, "", -1}, {Op::Next, 0, 0, -1, "", -1}, {Op::GetAt, 0, 0, -1, "", -1}}},
    {"UnlinkCursorMovesToNextThenPrev",
     {{Op::Append, 0, 1, 0, "1", 1},
      {Op::Append, 0, 2, 0, "1 2", 2},
      {Op::Append, 0, 3, 0, "1 2 3", 3},
      {Op::GetAt, 1, 0, 2, "1 2 3", 2},
      {Op::UnlinkCursor, 0, 0, 0, "1 3", 3},
      {Op::UnlinkCursor, 0, 0, 0, "1", 1},
      {Op::UnlinkCursor, 0, 0, 0, "", -1}}},
    {"UnlinkOtherNodeKeepsCursor",
     {{Op::Append, 0, 1, 0, "1", 1},
      {Op::Append, 0, 2, 0, "1 2", 2},
      {Op::Append, 0, 3, 0, "1 2 3", 3},
      {Op::UnlinkAt, 0, 0, 0, "2 3", 3},
      {Op::UnlinkAt, 1, 0, 0, "2", 2},
      {Op::UnlinkAt, 5, 0, -1, "2", 2}}},
    {"GetAtMovesCursorAndStopsAtEnd",
     {{Op::Append, 0, 1, 0, "1", 1},
      {Op::Append, 0, 2, 0, "1 2", 2},
      {Op::Append, 0, 3, 0, "1 2 3", 3},
      {Op::GetAt, 0, 0, 1, "1 2 3", 1},
      {Op::Next, 0, 0, 2, "1 2 3", 2},
      {Op::GetAt, 2, 0, 3, "1 2 3", 3},
      {Op::GetAt, 3, 0, -1, "1 2 3", 3},
      {Op::GetAt, 9, 0, -1, "1 2 3", 3},
      {Op::GetAt, -1, 0, -1, "1 2 3", 3}}},
    {"ClearThenRefill",
     {{Op::Append, 0, 1, 0, "1", 1},
      {Op::Append, 0, 2, 0, "1 2", 2},
      {Op::Clear, 0, 0, 0, "", -1},
      {Op::Next, 0, 0, -1, "", -1},
      {Op::Append, 0, 7, 0, "7", 7},
      {Op::InsertAt, 0, 6, 0, "6 7", 6}}},
    {"RefusalsLeaveListAsItWas",
     {{Op::Append, 0, 1, 0, "1", 1},
      {Op::InsertAt, -1, 2, -1, "1", 1},
      {Op::UnlinkCursor, 0, 0, 0, "", -1},
      {Op::UnlinkCursor, 0, 0, -1, "", -1}}},
};

class LockedListSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(LockedListSequence, StepsGiveContentsAndCursor) {
  LockedList list;
  ListInit(&list);
  // ListInit leaves this at 0, and ListAppend and ListInsertAt would refuse every element. Four
  // matches the int32_t that RunStep passes.
  list.elementSize = 4;
  int i = 0;
  for (const Step& s : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(i++));
    EXPECT_EQ(RunStep(list, s), s.result);
    EXPECT_EQ(Contents(list), s.contents);
    EXPECT_EQ(CursorValue(list), s.cursor);
  }
  // Freeing gives up the mutex as well as the nodes, whereas ListClear keeps the mutex.
  ListFree(&list);
  EXPECT_EQ(list.mutex, nullptr);
  EXPECT_EQ(list.head, nullptr);
}

// The sequence name becomes part of the test name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cursor, LockedListSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LockedList, RefusesMissingDataSizeAndElementSize) {
  LockedList list;
  ListInit(&list);
  int32_t v = 1;
  EXPECT_EQ(ListAppend(&list, &v), -1);  // element size still 0
  EXPECT_EQ(ListInsertAt(&list, 0, &v), -1);
  EXPECT_EQ(ListAppendSized(&list, 0, &v), -1);
  EXPECT_EQ(ListAppendSized(&list, 4, nullptr), -1);
  EXPECT_EQ(ListLinkAfter(&list, 0, nullptr, nullptr, &v), -1);
  EXPECT_EQ(ListLinkAfter(&list, 4, nullptr, nullptr, nullptr), -1);
  list.elementSize = 4;
  EXPECT_EQ(ListAppend(&list, nullptr), -1);
  EXPECT_EQ(ListInsertAt(&list, 0, nullptr), -1);
  EXPECT_EQ(Contents(list), "");
  EXPECT_EQ(list.cursor, nullptr);
  // Clearing keeps the element size and the mutex.
  ASSERT_EQ(ListAppend(&list, &v), 0);
  ListClear(&list);
  EXPECT_EQ(list.elementSize, 4);
  EXPECT_NE(list.mutex, nullptr);
  EXPECT_EQ(ListAppend(&list, &v), 0);
  ListFree(&list);
}

TEST(LockedList, SizedEntriesKeepTheirOwnSizeAndCopies) {
  LockedList list;
  ListInit(&list);
  const char a[] = "abc";
  char b[] = "defghij";
  // The size is given per entry, so elementSize can stay 0. sizeof counts the terminator, 4 bytes
  // here and 8 for b, which is what lets the payloads be compared as C strings.
  ASSERT_EQ(ListAppendSized(&list, sizeof a, a), 0);
  ASSERT_EQ(ListAppendSized(&list, sizeof b, b), 0);
  b[0] = 'X';  // the list holds its own copy
  auto* first = static_cast<const char*>(ListFirst(&list));
  EXPECT_STREQ(first, "abc");
  // ListNodeOf goes from a payload pointer back to the node that holds it.
  EXPECT_EQ(ListNodeOf(const_cast<char*>(first))->size, int32_t(sizeof a));
  auto* second = static_cast<const char*>(ListNext(&list));
  EXPECT_STREQ(second, "defghij");
  EXPECT_EQ(list.cursor->size, int32_t(sizeof b));
  EXPECT_EQ(list.cursor->sizeAgain, int32_t(sizeof b));
  ListFree(&list);
}

TEST(LockedList, LockIsReentrantForItsHolder) {
  LockedList list;
  ListInit(&list);
  list.elementSize = 4;
  int32_t v = 3;
  {
    // The calls in this block must get through while their own thread holds the lock; a lock that
    // is not reentrant would hang here.
    ListGuard hold(&list);
    EXPECT_EQ(ListAppend(&list, &v), 0);
    EXPECT_EQ(Value(ListFirst(&list)), 3);
  }
  ListFree(&list);
}

// Writers append and remove their own entries, walkers walk privately under the lock and
// with the shared cursor, at once. The list must stay consistent and every writer's last
// entries must be there at the end.
TEST(LockedList, StressManyThreads) {
  LockedList list;
  ListInit(&list);
  // Must match the two int32_t of an entry, the writer's id and its counter.
  list.elementSize = 8;
  constexpr int kWriters = 4, kPerWriter = 2000;
  std::atomic<bool> stop{false};
  std::atomic<long> walked{0};

  auto writer = [&](int id) {
    for (int i = 0; i < kPerWriter; ++i) {
      int32_t entry[2] = {id, i};
      if (i % 3 == 2) {
        // An index past the end still appends, so no insert is lost and the final count stays
        // exact. A writer running alone has one entry left at i = 2 and asks for index 2.
        ListInsertAt(&list, i % 7, entry);
      } else {
        ListAppend(&list, entry);
      }
      if (i % 2 == 1) {  // remove one of our own entries, as owners do
        // Held over the whole search, because the nodes passed on the way may belong to other
        // writers, who could free them.
        ListGuard hold(&list);
        for (ListNode* node = list.head; node; node = node->next) {
          int32_t e[2];
          std::memcpy(e, ListPayload(node), sizeof e);
          if (e[0] == id) {
            ListUnlink(node, &list);
            // The node is freed by the unlink, so the loop must not go on to read its next
            // pointer.
            break;
          }
        }
      }
    }
  };
  auto privateWalker = [&] {
    while (!stop) {
      ListGuard hold(&list);
      int n = 0;
      ListNode* prev = nullptr;
      for (ListNode* node = list.head; node; node = node->next) {
        // A failed ASSERT in a lambda returns from the lambda only: this reader ends and its guard
        // releases the lock, while the other threads run on.
        ASSERT_EQ(node->prev, prev);
        int32_t e[2];
        std::memcpy(e, ListPayload(node), sizeof e);
        ASSERT_TRUE(e[0] >= 0 && e[0] < kWriters);
        prev = node;
        ++n;
      }
      ASSERT_EQ(n, list.count);
      ASSERT_EQ(list.tail, prev);
      walked += n;
    }
  };
  // The shared cursor must survive other threads' unlinks; payloads are read only under
  // the lock here, since writers free their entries while the walk goes on.
  auto cursorWalker = [&] {
    while (!stop) {
      long n = 0;
      // The pointer is only tested for null. Another walker can send the shared cursor back to the
      // front at any moment, so the cap keeps one walk from running on without end.
      for (void* p = ListFirst(&list); p && n < 100000; p = ListNext(&list)) ++n;
      ListGetAt(&list, 5);
      walked += n;
    }
  };
  std::vector<std::thread> readers;
  readers.emplace_back(privateWalker);
  readers.emplace_back(cursorWalker);
  readers.emplace_back(cursorWalker);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) writers.emplace_back(writer, w);
  // Writers are joined before stop is set, so the readers keep walking during all the changes.
  // Once the readers are joined too, the list can be read without the lock.
  for (auto& t : writers) t.join();
  stop = true;
  for (auto& t : readers) t.join();

  // Each writer adds 2000 entries and removes one on every odd i, 1000 in all, which leaves 4 *
  // 1000 = 4000.
  EXPECT_EQ(list.count, kWriters * kPerWriter / 2);
  std::vector<int> perWriter(kWriters, 0);
  for (ListNode* node = list.head; node; node = node->next) {
    int32_t e[2];
    std::memcpy(e, ListPayload(node), sizeof e);
    ++perWriter[e[0]];
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(perWriter[w], kPerWriter / 2);
  EXPECT_GT(walked.load(), 0);
  ListFree(&list);
}

}  // namespace
