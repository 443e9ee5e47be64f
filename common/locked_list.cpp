/*
 * Keeps copies of caller data in a doubly linked chain of malloc blocks, each a header followed by
 * the element. Every insert goes through ListLinkAfter and single removals through ListUnlink,
 * which keep head, tail, count and the shared cursor in step. Returned payload pointers point into
 * the nodes, so they end with the node, and the lock is already released when a caller gets one.
 */
#include "common/locked_list.h"

#include <cstdlib>
#include <cstring>

namespace kn {

void ListLock(LockedList* list) {
  // A list without a mutex, before ListInit or after ListFree, is used unlocked.
  if (list->mutex) list->mutex->lock();
}

void ListRelease(LockedList* list) {
  if (list->mutex) list->mutex->unlock();
}

// Whatever the record held is overwritten, not freed. The element size is 0 afterwards and must be
// set before ListAppend or ListInsertAt, which otherwise return -1.
void ListInit(LockedList* list) {
  *list = LockedList{};
  list->mutex = new ListMutex;
}

void ListFree(LockedList* list) {
  // No lock is taken here, so no other thread may still use the list.
  ListClear(list);
  delete list->mutex;
  list->mutex = nullptr;
}

int ListClear(LockedList* list) {
  ListNode* node = list->head;
  while (node) {
    ListNode* next = node->next;
    std::free(node);
    node = next;
  }
  list->head = list->tail = list->cursor = nullptr;
  list->count = 0;
  return 0;
}

int ListLinkAfter(LockedList* list, int32_t n, ListNode* prev, ListNode* next, const void* data) {
  if (n <= 0 || !data) return -1;
  auto* node = static_cast<ListNode*>(std::malloc(sizeof(ListNode) + size_t(n)));
  if (!node) std::abort();  // out of memory ends the program
  std::memcpy(ListPayload(node), data, size_t(n));
  // An insert during a ListFirst/ListNext walk moves the walk: after an append the cursor is on
  // the tail and ListNext returns null.
  list->cursor = node;
  node->size = n;
  node->sizeAgain = n;
  node->prev = prev;
  if (prev)
    prev->next = node;
  else
    list->head = node;
  node->next = next;
  if (next)
    next->prev = node;
  else
    list->tail = node;
  ++list->count;
  return 0;
}

int ListUnlink(ListNode* node, LockedList* list) {
  if (!node) return -1;
  // When the cursor lands on the successor, ListNext would step past it; a walk that removes nodes
  // should follow the node pointers.
  if (list->cursor == node) list->cursor = node->next ? node->next : node->prev;
  if (node->prev)
    node->prev->next = node->next;
  else
    list->head = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    list->tail = node->prev;
  --list->count;
  std::free(node);
  return 0;
}

int ListAppend(LockedList* list, const void* data) {
  ListGuard lock(list);
  // The tail is read under the lock, so two appends cannot link after the same node.
  return ListLinkAfter(list, list->elementSize, list->tail, nullptr, data);
}

int ListAppendSized(LockedList* list, int32_t n, const void* data) {
  ListGuard lock(list);
  return ListLinkAfter(list, n, list->tail, nullptr, data);
}

int ListInsertAt(LockedList* list, int32_t index, const void* data) {
  if (index < 0) return -1;
  ListGuard lock(list);
  ListNode* prev = nullptr;
  ListNode* at = list->head;
  // An index beyond the end stops with `at` null and the element is appended: index 5 in a list of
  // two makes it the third.
  for (int32_t i = 0; i < index && at; ++i) {
    prev = at;
    at = at->next;
  }
  return ListLinkAfter(list, list->elementSize, prev, at, data);
}

void* ListFirst(LockedList* list) {
  ListGuard lock(list);
  if (!list->head) return nullptr;
  list->cursor = list->head;
  return ListPayload(list->head);
}

void* ListNext(LockedList* list) {
  ListGuard lock(list);
  // At the end the cursor stays on the last node, so further calls keep returning null.
  if (!list->cursor || !list->cursor->next) return nullptr;
  list->cursor = list->cursor->next;
  return ListPayload(list->cursor);
}

void* ListGetAt(LockedList* list, int32_t index) {
  if (index < 0) return nullptr;
  ListGuard lock(list);
  ListNode* node = list->head;
  list->cursor = node;
  for (int32_t i = 0; i < index && node; ++i) {
    node = node->next;
    // Past the end the result is null, but the cursor is left on the last node.
    if (node) list->cursor = node;
  }
  return node ? ListPayload(node) : nullptr;
}

}  // namespace kn
