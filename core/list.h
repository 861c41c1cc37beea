#pragma once

#include <new>

#include "core/memory_management.h"

// Singly linked list with a cursor. Nodes are cut from the page pool and are
// never freed one by one.
template <class T>
class List {
 public:
  struct Node {
    T value;
    Node* next;
  };

  MemoryManagement pool{50};
  Node* head = nullptr;
  Node* tail = nullptr;
  Node* cursor = nullptr;
  int length = 0;

  List() = default;
  // Copies take their own nodes, so appending to one never changes the other.
  List(const List& other) : List() { AppendAll(other); }
  List& operator=(const List& other) {
    if (this != &other) {
      head = tail = cursor = nullptr;
      length = 0;
      AppendAll(other);
    }
    return *this;
  }
  ~List() {
    head = tail = cursor = nullptr;
    length = 0;
  }

  int Append(const T& v) {
    Node* node = new (pool.GetMemory(static_cast<int>(sizeof(Node)))) Node{v, nullptr};
    if (tail == nullptr) {
      head = node;
    } else {
      tail->next = node;
    }
    tail = node;
    ++length;
    return 0;
  }

  int GoToHead() {
    cursor = head;
    return 0;
  }

  int GetElement(T& out) const {
    if (cursor == nullptr) return 0;
    out = cursor->value;
    return 1;
  }

  int Move() {
    cursor = cursor->next;
    return cursor != nullptr ? 1 : 0;
  }

  void AppendAll(const List& other) {
    for (const Node* n = other.head; n != nullptr; n = n->next) Append(n->value);
  }

  int Length() const { return length; }
  int Delete() { return 0; }
};
