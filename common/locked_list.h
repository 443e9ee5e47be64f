#pragma once
// A doubly linked list of copied elements guarded by one mutex. The console keeps its
// sessions, registered dialogs, send queues, position records and list-control styles in
// it; each transport plug-in keeps its open links in one.
//
// Operations marked "locked" take and release the list's mutex themselves; the others
// expect the caller to hold it (ListLock/ListRelease or ListGuard) or to be the only user.
// The mutex is re-entrant, so a caller that holds it may still use the locked operations.
//
// The list has one shared cursor, moved by ListFirst, ListNext, ListGetAt and the inserts.
// A walk that must not be disturbed by other threads holds the lock and follows the nodes
// itself (ListGuard, then head / node->next / ListPayload).
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace kn {

using ListMutex = std::recursive_mutex;

// Header of one node; the element's copy follows it in the same block.
struct ListNode {
  int32_t size;
  int32_t sizeAgain;  // written with the same value as size
  ListNode* prev;
  ListNode* next;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ListNode) == 16, "node header is 16 bytes in the 32-bit build");
#endif

struct LockedList {
  ListNode* head = nullptr;
  ListNode* tail = nullptr;
  ListNode* cursor = nullptr;  // node last returned by a positioning call, or last inserted
  int32_t count = 0;
  int32_t elementSize = 0;  // bytes copied by ListAppend/ListInsertAt; 0 for sized entries
  ListMutex* mutex = nullptr;
};

inline void* ListPayload(ListNode* node) { return reinterpret_cast<uint8_t*>(node) + sizeof(ListNode); }
inline const void* ListPayload(const ListNode* node) {
  return reinterpret_cast<const uint8_t*>(node) + sizeof(ListNode);
}
// The node that holds a payload handed out by this list.
inline ListNode* ListNodeOf(void* payload) {
  return reinterpret_cast<ListNode*>(static_cast<uint8_t*>(payload) - sizeof(ListNode));
}

// Zeroes the record and creates its mutex.
void ListInit(LockedList* list);
// ListClear, then destroys the mutex.
void ListFree(LockedList* list);
// Frees every node; element size and mutex stay. Result 0.
int ListClear(LockedList* list);
// Inserts a copy of n bytes between prev and next (either may be null: the list's ends).
// Result 0, or -1 when n is not positive or data is null.
int ListLinkAfter(LockedList* list, int32_t n, ListNode* prev, ListNode* next, const void* data);
// Unlinks and frees node. A cursor on it moves to its next, else to its prev. -1 for null.
int ListUnlink(ListNode* node, LockedList* list);

// Locked.
int ListAppend(LockedList* list, const void* data);
int ListAppendSized(LockedList* list, int32_t n, const void* data);
int ListInsertAt(LockedList* list, int32_t index, const void* data);
void* ListFirst(LockedList* list);
void* ListNext(LockedList* list);
void* ListGetAt(LockedList* list, int32_t index);

// Holding the list's mutex for a sequence of unlocked operations or a private walk.
void ListLock(LockedList* list);
void ListRelease(LockedList* list);

class ListGuard {
 public:
  explicit ListGuard(LockedList* list) : list_(list) { ListLock(list_); }
  ~ListGuard() { ListRelease(list_); }
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;

 private:
  LockedList* list_;
};

}  // namespace kn
